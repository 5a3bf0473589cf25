// The page's run: depth values from the input, the pattern store, the pass and the
// colour table, then the guides band.
#include "web/maker.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "engine/pcx/codec.h"
#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/random.h"
#include "engine/surface/surface.h"

namespace web {

namespace {

namespace pcx = engine::pcx;
namespace stereo = engine::stereo;

// The 16 standard colours of a VGA display, in index order.
constexpr Rgb kVgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

std::vector<Rgb> colours_of(const pcx::Header& header) {
  const auto map = header.colormap();
  std::vector<Rgb> colours(16);
  for (std::size_t i = 0; i < 16; ++i) colours[i] = {map[3 * i], map[3 * i + 1], map[3 * i + 2]};
  return colours;
}

std::vector<Rgb> random_colours(bool grey) {
  std::vector<Rgb> colours(16);
  for (std::size_t i = 0; i < 16; ++i) {
    const auto g = static_cast<std::uint8_t>(17 * i);
    colours[i] = grey ? Rgb{g, g, g} : kVgaColours[i];
  }
  return colours;
}

// A PCX picture as `alzura` reads one: onto a 640 x 480 picture.
bool decode_classic(const Input& input, engine::Surface& picture, pcx::Header& header, const char* what,
                    std::string& error) {
  const int result = pcx::decode(input.bytes, picture, header);
  if (result == pcx::kHeaderUsable) return true;
  error = std::string("The ") + what + " is not a usable PCX file.";
  return false;
}

// A 16-colour PCX picture at its own size, Xmax - Xmin + 1 by Ymax - Ymin + 1, its
// first line on row 0, as `alz` reads one. Empty on failure, with a message.
std::optional<engine::Surface> decode_pcx(const Input& input, pcx::Header& header, const char* what,
                                          std::string& error) {
  const std::string the = std::string("The ") + what;
  if (input.bytes.size() < pcx::kHeaderSize) {
    error = the + " is shorter than a PCX header.";
    return std::nullopt;
  }
  std::copy_n(input.bytes.begin(), pcx::kHeaderSize, header.bytes.begin());
  if (header.manufacturer() != pcx::kManufacturer || header.encoding() != pcx::kRleEncoding) {
    error = the + " is not a PCX file.";
    return std::nullopt;
  }
  if (header.nplanes() != pcx::kPlaneCount || header.bits_per_pixel() != pcx::kBitsPerPixel) {
    error = the + " is a PCX file of a kind that cannot be used: it must hold 16 colours in 4 planes of 1 bit.";
    return std::nullopt;
  }
  const int width = header.xmax() - header.xmin() + 1;
  const int height = header.ymax() - header.ymin() + 1;
  const int bytes_per_line = header.bytes_per_line();
  if (width <= 0 || height <= 0 || bytes_per_line < (width + 7) / 8 || bytes_per_line > pcx::kMaxBytesPerLine) {
    error = the + " is a PCX file whose size or lines cannot be used.";
    return std::nullopt;
  }
  if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
    error = the + " is too large for the page (" + std::to_string(width) + " x " + std::to_string(height) + ").";
    return std::nullopt;
  }
  engine::Surface picture(width, height);
  std::size_t at = pcx::kHeaderSize;
  auto next = [&]() -> std::uint8_t { return at < input.bytes.size() ? input.bytes[at++] : std::uint8_t{0}; };
  const int length = pcx::kPlaneCount * bytes_per_line;
  std::vector<std::uint8_t> scanline(static_cast<std::size_t>(length + picture.row_bytes()) + pcx::kLongestPiece);
  pcx::RleState rle;
  for (int y = 0; y < height; ++y) {
    pcx::decode_scanline(next, scanline, length, rle);
    pcx::place_scanline(picture, y, scanline, header);
  }
  return picture;
}

// Whether the file is one `alzura` reads: 640 x 480 from (0, 0).
bool classic_geometry(const Input& input) {
  if (!input.pcx || input.bytes.size() < pcx::kHeaderSize) return false;
  pcx::Header h;
  std::copy_n(input.bytes.begin(), pcx::kHeaderSize, h.bytes.begin());
  return pcx::test_header(h) == pcx::kHeaderUsable && h.xmin() == 0 && h.ymin() == 0 &&
         h.xmax() == pcx::kPictureWidth - 1 && h.ymax() == pcx::kPictureHeight - 1;
}

bool check_rgba(const Input& input, const char* what, std::string& error) {
  if (input.width == 0 || input.height == 0) {
    error = std::string("The ") + what + " has no pixels.";
    return false;
  }
  if (input.width > kMaxSide || input.height > kMaxSide ||
      std::uint64_t{input.width} * input.height > kMaxPixels) {
    error = std::string("The ") + what + " is too large for the page (at most " + std::to_string(kMaxSide) +
            " pixels a side and " + std::to_string(kMaxPixels) + " pixels in all).";
    return false;
  }
  if (input.bytes.size() < std::uint64_t{input.width} * input.height * 4) {
    error = std::string("The ") + what + " is incomplete.";
    return false;
  }
  return true;
}

// The grey value 0..65535 of an RGBA pixel: its luma on 16-bit samples (v x 257),
// composited over black.
std::uint32_t depth_value(const std::uint8_t* p) {
  const std::uint32_t r = p[0] * 257u, g = p[1] * 257u, b = p[2] * 257u;
  const std::uint32_t luma = (299 * r + 587 * g + 114 * b + 500) / 1000;
  return p[3] == 255 ? luma : (luma * p[3] + 127) / 255;
}

// A colour table of at most kMaxColours entries, numbered in order of first use.
class ColourTable {
 public:
  // The index of `c`, or -1 when the table is full.
  long index_of(Rgb c) {
    const std::uint32_t key = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    const auto found = numbers_.find(key);
    if (found != numbers_.end()) return found->second;
    if (colours_.size() >= kMaxColours) return -1;
    const auto n = static_cast<long>(colours_.size());
    numbers_.emplace(key, static_cast<std::uint16_t>(n));
    colours_.push_back(c);
    return n;
  }
  std::vector<Rgb> take() { return std::move(colours_); }

 private:
  std::unordered_map<std::uint32_t, std::uint16_t> numbers_;
  std::vector<Rgb> colours_;
};

// Index of the lightest (or darkest) colour of the table, by luma.
std::uint16_t extreme_colour(const std::vector<Rgb>& colours, bool lightest) {
  std::size_t best = 0;
  std::uint32_t best_luma = 0;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint32_t l = 299u * colours[i].r + 587u * colours[i].g + 114u * colours[i].b;
    if (i == 0 || (lightest ? l > best_luma : l < best_luma)) {
      best = i;
      best_luma = l;
    }
  }
  return static_cast<std::uint16_t>(best);
}

void add_guides(Result& result, int period) {
  const auto size = static_cast<long>(guide_dot_size(period));
  const auto band = guide_band_height(period);
  const std::size_t w = result.width;
  const std::uint16_t background = extreme_colour(result.colours, true);
  const std::uint16_t dot = extreme_colour(result.colours, false);
  std::vector<std::uint16_t> rows(std::size_t{band} * w, background);
  // In half pixels: pixel centres at (2x + 1, 2y + 1), the dots' centres at
  // width -/+ period across and band down, their diameter `size` pixels.
  const long centres[2] = {static_cast<long>(w) - period, static_cast<long>(w) + period};
  for (std::size_t y = 0; y < band; ++y) {
    for (const long cx : centres) {
      for (std::size_t x = 0; x < w; ++x) {
        const long dx = 2 * static_cast<long>(x) + 1 - cx, dy = 2 * static_cast<long>(y) + 1 - static_cast<long>(band);
        if (dx * dx + dy * dy <= size * size) rows[y * w + x] = dot;
      }
    }
  }
  result.indices.insert(result.indices.begin(), rows.begin(), rows.end());
  result.band = band;
  result.height += band;
}

// alzura's run: the depth picture in place on a 640 x 480 surface, a store of 480
// rows, and the header it writes (the pattern picture's in a pattern run).
bool make_classic(const Request& q, Result& result, std::string& error) {
  engine::Surface picture(pcx::kPictureWidth, pcx::kPictureHeight);
  pcx::Header depth_header;
  if (!decode_classic(q.depth, picture, depth_header, "depth picture", error)) return false;

  stereo::PatternStore store;
  if (!store.allocate(pcx::kPictureHeight, static_cast<std::size_t>(q.period))) {
    error = "There is not enough memory for the pattern.";
    return false;
  }
  stereo::RandomSource random(q.seed);
  pcx::Header header = depth_header;
  if (q.pattern) {
    engine::Surface pattern(pcx::kPictureWidth, pcx::kPictureHeight);
    if (!decode_classic(*q.pattern, pattern, header, "pattern picture", error)) return false;
    store.fill_from(pattern);
  } else {
    store.fill_random(random, 16);
  }

  result.width = pcx::kPictureWidth;
  result.height = pcx::kPictureHeight;
  result.before.resize(std::size_t{result.width} * result.height);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      result.before[static_cast<std::size_t>(y) * result.width + static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(picture.get(x, y));
    }
  }
  result.before_colours = colours_of(depth_header);

  stereo::LineGenerator generator(
      stereo::Settings{static_cast<std::uint16_t>(q.period), q.cross_eyed, 1, 16});
  stereo::make_picture(generator, store, picture, random);

  result.indices.resize(result.before.size());
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      result.indices[static_cast<std::size_t>(y) * result.width + static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(picture.get(x, y));
    }
  }
  result.colours = colours_of(header);
  result.classic = true;
  result.header = pcx::written_header(header, picture);
  return true;
}

bool make_any(const Request& q, Result& result, std::string& error) {
  const auto d = static_cast<std::uint32_t>(q.depth_levels);
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint16_t> levels;
  std::vector<Rgb> depth_colours;  // a PCX depth picture's palette
  std::optional<pcx::Header> depth_header;
  if (q.depth.pcx) {
    pcx::Header header;
    const auto decoded = decode_pcx(q.depth, header, "depth picture", error);
    if (!decoded) return false;
    const engine::Surface& picture = *decoded;
    w = static_cast<std::uint32_t>(picture.width());
    h = static_cast<std::uint32_t>(picture.height());
    depth_colours = colours_of(header);
    depth_header = header;
    levels.resize(std::size_t{w} * h);
    result.before.resize(levels.size());
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const auto i = static_cast<std::uint32_t>(picture.get(static_cast<int>(x), static_cast<int>(y)));
        levels[std::size_t{y} * w + x] = static_cast<std::uint16_t>((2 * i * d + 15) / 30);
        result.before[std::size_t{y} * w + x] = static_cast<std::uint16_t>(i);
      }
    }
    result.before_colours = depth_colours;
  } else {
    if (!check_rgba(q.depth, "depth picture", error)) return false;
    w = q.depth.width;
    h = q.depth.height;
    levels.resize(std::size_t{w} * h);
    result.before.resize(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::uint32_t v = depth_value(q.depth.bytes.data() + 4 * i);
      // v x D stays below 2^28 (D is below 2048 for any period the page takes).
      levels[i] = static_cast<std::uint16_t>((v * d + 32767) / 65535);
      result.before[i] = static_cast<std::uint16_t>(v >> 8);
    }
    result.before_colours.resize(256);
    for (std::size_t i = 0; i < 256; ++i) {
      const auto g = static_cast<std::uint8_t>(i);
      result.before_colours[i] = {g, g, g};
    }
  }
  if (static_cast<std::uint32_t>(q.period) > w) {
    error = "The period (" + std::to_string(q.period) + " pixels) is wider than the depth picture (" +
            std::to_string(w) + " pixels).";
    return false;
  }

  const auto period = static_cast<std::size_t>(q.period);
  stereo::PatternStore store;
  if (!store.allocate(h, period)) {
    error = "There is not enough memory for the pattern.";
    return false;
  }
  stereo::RandomSource random(q.seed);
  // The output's header and palette: the pattern picture's for a PCX pattern, the
  // depth picture's for random dots over a PCX (without greys), as `alzura` has it.
  std::optional<pcx::Header> header_used;
  if (!q.pattern) {
    store.fill_random(random, 16);
    if (depth_header && !q.grey) {
      result.colours = depth_colours;
      header_used = depth_header;
    } else {
      result.colours = random_colours(q.grey);
    }
  } else if (q.pattern->pcx) {
    pcx::Header header;
    const auto decoded = decode_pcx(*q.pattern, header, "pattern picture", error);
    if (!decoded) return false;
    const engine::Surface& pattern = *decoded;
    if (period > static_cast<std::size_t>(pattern.width())) {
      error = "The pattern picture (" + std::to_string(pattern.width()) +
              " pixels wide) is narrower than the period (" + std::to_string(period) + " pixels).";
      return false;
    }
    header_used = header;
    for (std::size_t y = 0; y < h; ++y) {
      const int row = static_cast<int>(y % static_cast<std::size_t>(pattern.height()));
      for (std::size_t x = 0; x < period; ++x) {
        store.at(y, x) = static_cast<stereo::Colour>(pattern.get(static_cast<int>(x), row));
      }
    }
    result.colours = colours_of(header);
  } else {
    const Input& p = *q.pattern;
    if (!check_rgba(p, "pattern picture", error)) return false;
    if (p.width < period) {
      error = "The pattern picture (" + std::to_string(p.width) + " pixels wide) is narrower than the period (" +
              std::to_string(period) + " pixels).";
      return false;
    }
    ColourTable table;
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* row = p.bytes.data() + (y % p.height) * std::size_t{p.width} * 4;
      for (std::size_t x = 0; x < period; ++x) {
        const std::uint8_t* px = row + 4 * x;
        const std::uint32_t a = px[3];
        const Rgb c{static_cast<std::uint8_t>((px[0] * a + 127) / 255), static_cast<std::uint8_t>((px[1] * a + 127) / 255),
                    static_cast<std::uint8_t>((px[2] * a + 127) / 255)};
        const long n = table.index_of(c);
        if (n < 0) {
          error = "The pattern has more than 65536 colours.";
          return false;
        }
        store.at(y, x) = static_cast<stereo::Colour>(n);
      }
    }
    result.colours = table.take();
  }

  stereo::LineGenerator generator(stereo::Settings{static_cast<std::uint16_t>(q.period), q.cross_eyed, 1,
                                                   static_cast<std::uint16_t>(d + 1)});
  result.width = w;
  result.height = h;
  result.indices.resize(std::size_t{w} * h);
  stereo::for_each_line(static_cast<int>(h), [&](int y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    generator.make_line(store, static_cast<std::size_t>(y), std::span<const stereo::Depth>(levels).subspan(at, w),
                        std::span<stereo::Colour>(result.indices).subspan(at, w), random);
  });
  if (header_used) {
    result.header = *header_used;
    result.classic = true;  // the header is written as given
  } else {
    result.header = pcx::picture_header(static_cast<int>(w), static_cast<int>(h));
  }
  return true;
}

}  // namespace

std::uint32_t guide_dot_size(int period) {
  return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(period) / 16u, 4u, 24u);
}
std::uint32_t guide_band_height(int period) { return 3 * guide_dot_size(period); }

bool make(const Request& q, Result& result, std::string& error) {
  result = Result{};
  if (q.period < 1 || q.period > 4096) {
    error = "The period must be a whole number of pixels from 1 to 4096.";
    return false;
  }
  if (q.depth_levels < 0 || 2 * q.depth_levels >= q.period) {
    error = "The depth must be at least 0 and below half the period (below " +
            std::to_string((q.period + 1) / 2) + " for a period of " + std::to_string(q.period) + ").";
    return false;
  }
  if (!q.depth.pcx && !check_rgba(q.depth, "depth picture", error)) return false;
  // alzura's own run: its picture, its pattern store and its header.
  const bool classic = classic_geometry(q.depth) && q.depth_levels == 15 && !(q.grey && !q.pattern) &&
                       (!q.pattern || classic_geometry(*q.pattern));
  if (classic && q.period > static_cast<int>(pcx::kPictureWidth)) {
    error = "The period (" + std::to_string(q.period) + " pixels) is wider than the depth picture (640 pixels).";
    return false;
  }
  const bool made = classic ? make_classic(q, result, error) : make_any(q, result, error);
  if (!made) {
    result = Result{};
    return false;
  }
  if (q.guides) add_guides(result, q.period);
  return true;
}

bool encode_pcx(const Result& result, std::vector<std::uint8_t>& file, std::string& error) {
  if (result.colours.size() > 16) {
    error = "A PCX file holds 16 colours at most; this picture has " + std::to_string(result.colours.size()) +
            ". Save it as PNG.";
    return false;
  }
  if (result.width > kMaxPcxWidth || result.height > 32767 || result.width == 0 || result.height == 0) {
    error = "A PCX file holds pictures up to " + std::to_string(kMaxPcxWidth) +
            " pixels wide; save this one as PNG.";
    return false;
  }
  const engine::Surface picture =
      engine::surface_of(result.indices, static_cast<int>(result.width), static_cast<int>(result.height));
  pcx::Header header = result.header;
  if (!result.classic) {
    header.set_colours(result.colours);
    header.set_palette_info(1);
  }
  file = pcx::encode(picture, header);
  return true;
}

std::vector<std::int32_t> line_order(int height) {
  std::vector<std::int32_t> order;
  order.reserve(height > 0 ? static_cast<std::size_t>(height) : 0u);
  stereo::for_each_line(height, [&](int y) { order.push_back(y); });
  return order;
}

}  // namespace web
