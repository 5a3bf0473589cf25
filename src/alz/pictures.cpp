// Reading depth maps and colour pictures of every kind, and writing indexed pictures.
#include "alz/pictures.h"

#include <algorithm>
#include <cmath>

#include "engine/pcx/codec.h"
#include "image/decode.h"
#include "image/format.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"

namespace alz {

namespace {

std::string not_a_picture() { return "not a PNG, PNM or PCX picture"; }

std::vector<image::Rgb> palette_of(const engine::pcx::Header& header) {
  std::vector<image::Rgb> palette(16);
  const auto map = header.colormap();
  for (std::size_t i = 0; i < 16; ++i) palette[i] = {map[3 * i], map[3 * i + 1], map[3 * i + 2]};
  return palette;
}

/// round(value x top / full) for value 0..full.
unsigned scaled(std::uint64_t value, unsigned top, std::uint64_t full) {
  return static_cast<unsigned>((value * top + full / 2) / full);
}

}  // namespace

Outcome<PcxPicture> decode_pcx(std::span<const std::uint8_t> bytes) {
  namespace pcx = engine::pcx;
  pcx::Header header;
  if (bytes.size() < pcx::kHeaderSize) return std::string("a PCX file shorter than its header");
  std::copy_n(bytes.begin(), pcx::kHeaderSize, header.bytes.begin());
  if (header.manufacturer() != pcx::kManufacturer || header.encoding() != pcx::kRleEncoding) {
    return std::string("not an RLE PCX file");
  }
  if (header.nplanes() != pcx::kPlaneCount || header.bits_per_pixel() != pcx::kBitsPerPixel) {
    return std::string("a PCX file that is not 16 colours in 4 planes of 1 bit");
  }
  const int width = header.xmax() - header.xmin() + 1;
  const int height = header.ymax() - header.ymin() + 1;
  if (width <= 0 || height <= 0) return std::string("a PCX file of no pixels");
  const int bytes_per_line = header.bytes_per_line();
  if (bytes_per_line < (width + 7) / 8 || bytes_per_line > pcx::kMaxBytesPerLine) {
    return std::string("a PCX file whose lines do not hold its width");
  }
  PcxPicture picture{engine::Surface(width, height), header, palette_of(header)};
  std::size_t position = pcx::kHeaderSize;
  auto next = [&]() -> std::uint8_t { return position < bytes.size() ? bytes[position++] : std::uint8_t{0}; };
  const int length = pcx::kPlaneCount * bytes_per_line;
  std::vector<std::uint8_t> scanline(
      static_cast<std::size_t>(length + picture.surface.row_bytes()) + pcx::kLongestPiece);
  pcx::RleState rle;
  for (int y = 0; y < height; ++y) {
    pcx::decode_scanline(next, scanline, length, rle);
    pcx::place_scanline(picture.surface, y, scanline, header);
  }
  return picture;
}

Levels::Levels(std::uint32_t width, std::uint32_t height, unsigned top, bool wide)
    : width_(width), height_(height), top_(top) {
  const std::size_t n = std::size_t{width} * height;
  if (top < 256 && !wide) {
    narrow_.assign(n, 0);
  } else {
    wide_.assign(n, 0);
  }
}

void Levels::row(std::uint32_t y, std::span<std::uint16_t> out) const {
  const std::size_t first = std::size_t{y} * width_;
  if (narrow_.empty()) {
    std::copy_n(wide_.begin() + static_cast<std::ptrdiff_t>(first), width_, out.begin());
  } else {
    std::copy_n(narrow_.begin() + static_cast<std::ptrdiff_t>(first), width_, out.begin());
  }
}

Levels::Levels(std::uint32_t width, std::uint32_t height, unsigned top, std::vector<std::uint16_t>&& values)
    : width_(width), height_(height), top_(top), wide_(std::move(values)) {
  wide_.resize(std::size_t{width} * height);
  assign_scaled(wide_);
}

void Levels::assign_scaled(std::span<const std::uint16_t> values) {
  const std::size_t n = std::min(values.size(), std::size_t{width_} * height_);
  if (narrow_.empty()) {
    for (std::size_t i = 0; i < n; ++i) wide_[i] = static_cast<std::uint16_t>(scaled(values[i], top_, 65535));
  } else {
    for (std::size_t i = 0; i < n; ++i) narrow_[i] = static_cast<std::uint8_t>(scaled(values[i], top_, 65535));
  }
}

std::uint16_t pcx_index_depth(unsigned index) { return static_cast<std::uint16_t>(index * 65535u / 15u); }

Outcome<DepthInput> read_depth(std::span<const std::uint8_t> bytes, unsigned top, bool wide) {
  const image::Format format = image::detect_format(bytes);
  if (format == image::Format::unknown) return not_a_picture();
  if (format == image::Format::pcx) {
    auto decoded = decode_pcx(bytes);
    if (!decoded.ok()) return decoded.reason();
    const PcxPicture& pcx = decoded.value();
    const auto width = static_cast<std::uint32_t>(pcx.surface.width());
    const auto height = static_cast<std::uint32_t>(pcx.surface.height());
    DepthInput input{Levels(width, height, top, wide), pcx.header, pcx.palette};
    unsigned level_of[16];
    for (unsigned i = 0; i < 16; ++i) level_of[i] = scaled(i, top, 15);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        input.levels.set(std::size_t{y} * width + x,
                         level_of[pcx.surface.get(static_cast<int>(x), static_cast<int>(y))]);
      }
    }
    return input;
  }
  auto map = image::read_depth(bytes);
  if (!map.ok()) return map.error().reason;
  if (wide || top >= 256) {
    return DepthInput{Levels(map->width, map->height, top, std::move(map->values)), std::nullopt, {}};
  }
  DepthInput input{Levels(map->width, map->height, top), std::nullopt, {}};
  input.levels.assign_scaled(map->values);
  return input;
}

Outcome<AnnotatedPicture> read_annotated(std::span<const std::uint8_t> bytes) {
  const image::Format format = image::detect_format(bytes);
  if (format == image::Format::unknown) return not_a_picture();
  if (format == image::Format::pcx) {
    auto decoded = decode_pcx(bytes);
    if (!decoded.ok()) return decoded.reason();
    const PcxPicture& pcx = decoded.value();
    IndexedPicture picture;
    picture.width = static_cast<std::uint32_t>(pcx.surface.width());
    picture.height = static_cast<std::uint32_t>(pcx.surface.height());
    picture.colours = pcx.palette;
    picture.pcx_header = pcx.header;
    picture.indices.resize(std::size_t{picture.width} * picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        picture.indices[std::size_t{y} * picture.width + x] =
            static_cast<std::uint16_t>(pcx.surface.get(static_cast<int>(x), static_cast<int>(y)));
      }
    }
    return AnnotatedPicture{std::move(picture), {}};
  }
  auto colour = image::read_colour(bytes);
  if (!colour.ok()) return colour.error().reason;
  IndexedPicture picture;
  picture.width = colour->width;
  picture.height = colour->height;
  picture.colours = std::move(colour->colours);
  picture.indices = std::move(colour->indices);
  return AnnotatedPicture{std::move(picture), std::move(colour->metadata.text)};
}

Outcome<IndexedPicture> read_indexed(std::span<const std::uint8_t> bytes) {
  auto read = read_annotated(bytes);
  if (!read.ok()) return read.reason();
  return std::move(read.value().picture);
}

std::optional<Format> format_named(const std::string& word) {
  if (word == "png") return Format::png;
  if (word == "pcx") return Format::pcx;
  if (word == "pgm") return Format::pgm;
  if (word == "ppm") return Format::ppm;
  return std::nullopt;
}

std::optional<Format> format_of_path(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "pnm") return Format::ppm;
  return format_named(ext);
}

const char* extension_of(Format format) {
  switch (format) {
    case Format::png: return "png";
    case Format::pcx: return "pcx";
    case Format::pgm: return "pgm";
    case Format::ppm: return "ppm";
  }
  return "png";
}

Outcome<std::vector<std::uint8_t>> encode(const IndexedPicture& picture, Format format, const PngExtras& extras) {
  switch (format) {
    case Format::png: {
      image::WriteOptions options;
      options.text = extras.text;
      options.dpi = extras.dpi;
      options.threads = extras.threads;
      auto bytes = image::write_png_colour(picture.width, picture.height, picture.indices, picture.colours, options);
      if (!bytes.ok()) return bytes.error().reason;
      return std::move(bytes.value());
    }
    case Format::ppm: {
      auto bytes = image::write_ppm(picture.width, picture.height, picture.indices, picture.colours);
      if (!bytes.ok()) return bytes.error().reason;
      return std::move(bytes.value());
    }
    case Format::pgm: {
      // Each colour's luma, rounded to 8 bits.
      std::vector<std::uint8_t> grey_of(picture.colours.size());
      for (std::size_t i = 0; i < grey_of.size(); ++i) {
        const auto& c = picture.colours[i];
        const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        grey_of[i] = static_cast<std::uint8_t>(std::lround(luma));
      }
      if (!picture.indices.empty() &&
          *std::max_element(picture.indices.begin(), picture.indices.end()) >= grey_of.size()) {
        return std::string("a colour index past the colour table");
      }
      auto bytes = image::write_pgm_indexed(picture.width, picture.height, picture.indices, grey_of);
      if (!bytes.ok()) return bytes.error().reason;
      return std::move(bytes.value());
    }
    case Format::pcx: {
      namespace pcx = engine::pcx;
      if (picture.colours.size() > 16) {
        // A table of more entries fits when the picture uses 16 of them or fewer:
        // they are renumbered in the table's order.
        std::vector<int> renumbered(picture.colours.size(), -1);
        for (const auto index : picture.indices) {
          if (index < renumbered.size()) renumbered[index] = 0;
        }
        IndexedPicture compact;
        for (std::size_t i = 0; i < renumbered.size(); ++i) {
          if (renumbered[i] < 0) continue;
          renumbered[i] = static_cast<int>(compact.colours.size());
          compact.colours.push_back(picture.colours[i]);
        }
        if (compact.colours.size() > 16) {
          return "PCX output holds 16 colours at most; this picture has " + std::to_string(compact.colours.size());
        }
        compact.width = picture.width;
        compact.height = picture.height;
        compact.indices.resize(picture.indices.size());
        for (std::size_t i = 0; i < picture.indices.size(); ++i) {
          if (picture.indices[i] >= renumbered.size()) return std::string("a colour index past the colour table");
          compact.indices[i] = static_cast<std::uint16_t>(renumbered[picture.indices[i]]);
        }
        return encode(compact, format, extras);
      }
      if (picture.width == 0 || picture.height == 0) return std::string("a picture of no pixels");
      if (picture.width > kPcxMaxWidth || picture.height > kPcxMaxHeight) {
        return "PCX output holds at most " + std::to_string(kPcxMaxWidth) + " x " + std::to_string(kPcxMaxHeight) +
               " pixels (984 bytes a plane line); this picture is " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height);
      }
      pcx::Header header;
      if (picture.pcx_header) {
        header = *picture.pcx_header;
      } else {
        header = pcx::picture_header(static_cast<int>(picture.width), static_cast<int>(picture.height));
        header.set_palette_info(1);
        header.set_colours(picture.colours);
      }
      const engine::Surface surface =
          engine::surface_of(picture.indices, static_cast<int>(picture.width), static_cast<int>(picture.height));
      return pcx::encode(surface, header);
    }
  }
  return std::string("unknown output format");
}

}  // namespace alz
