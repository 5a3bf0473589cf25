// Fuzzes the PNG and PNM writers with what alz writes beside the pixels: text chunks
// of any key and value, a pixel density (pHYs) and palettes of every size. What must
// hold: a refused picture has a reason, and a key is refused exactly when it breaks
// the rules of a PNG keyword; whatever is written reads back with the same size,
// pixels, palette, text and density, by the project's own readers; and the same
// input writes the same bytes on one thread or several.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/png_reader.h"
#include "image/png_writer.h"
#include "image/pnm_reader.h"
#include "image/pnm_writer.h"
#include "require.h"


namespace {


class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::string text(std::size_t most) {
    const std::size_t n = byte() % (most + 1);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(byte());
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

bool printable_latin1(unsigned char c) { return (c >= 32 && c <= 126) || c >= 161; }

bool good_key(const std::string& key) {
  if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ') return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (!printable_latin1(static_cast<unsigned char>(key[i]))) return false;
    if (key[i] == ' ' && i + 1 < key.size() && key[i + 1] == ' ') return false;
  }
  return true;
}

constexpr image::ReadLimits kLimits{.max_pixels = 1u << 16, .max_width = 1u << 10};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(std::span(data, size));
  const std::uint32_t width = 1 + in.byte() % 48;
  const std::uint32_t height = 1 + in.byte() % 24;
  const std::size_t count = 1 + (in.byte() | in.byte() << 8) % 320;  // past 256: an RGB PNG
  const std::uint8_t flags = in.byte();
  std::vector<image::Rgb> colours(count);
  for (auto& c : colours) c = {in.byte(), in.byte(), in.byte()};
  const std::size_t pixels = std::size_t{width} * height;
  std::vector<std::uint16_t> indices(pixels);
  for (auto& i : indices) i = static_cast<std::uint16_t>((in.byte() | in.byte() << 8) % count);
  std::vector<std::uint16_t> values(pixels);
  for (std::size_t p = 0; p < pixels; ++p) values[p] = static_cast<std::uint16_t>(indices[p] * 40503u);

  image::WriteOptions options;
  const std::size_t entries = in.byte() % 4;
  bool keys_good = true;
  for (std::size_t e = 0; e < entries; ++e) {
    std::string key = in.text(90), value = in.text(200);
    if ((flags & 4) == 0) {  // mostly keys and values that pass
      for (char& c : key) c = static_cast<char>('A' + static_cast<unsigned char>(c) % 26);
      if (key.empty()) key = "Comment";
      for (char& c : value) c = c == '\0' ? ' ' : c;
    }
    keys_good = keys_good && good_key(key) && value.find('\0') == std::string::npos;
    options.text.push_back({key, value});
  }
  if (flags & 8) options.dpi = 1.0 + in.byte() * 3.7 + in.byte() / 7.0;
  options.threads = 1 + (flags >> 4) % 4;

  const auto colour = image::write_png_colour(width, height, indices, colours, options);
  if (!colour.ok()) {
    require(!colour.error().reason.empty());
    require(!keys_good);  // the only thing here that may be refused
  } else {
    require(keys_good);
    image::WriteOptions one_thread = options;
    one_thread.threads = 1;
    const auto again = image::write_png_colour(width, height, indices, colours, one_thread);
    require(again.ok() && again.value() == colour.value());
    const auto back = image::read_png_colour(colour.value(), kLimits);
    require(back.ok() && back->width == width && back->height == height);
    if (count <= 256) require(back->colours == colours);  // the palette as given, in its order
    for (std::size_t p = 0; p < pixels; ++p) require(back->colours[back->indices[p]] == colours[indices[p]]);
    require(back->metadata.text == options.text);
    if (options.dpi) {
      const auto per_metre = static_cast<std::uint32_t>(std::lround(*options.dpi / 0.0254));
      require(back->metadata.density && back->metadata.density->x_per_metre == per_metre &&
              back->metadata.density->y_per_metre == per_metre);
    } else {
      require(!back->metadata.density);
    }
  }

  const image::GreyDepth depth = (flags & 1) ? image::GreyDepth::bits16 : image::GreyDepth::bits8;
  auto as_read = [&](std::uint16_t v) -> std::uint16_t {
    return depth == image::GreyDepth::bits16 ? v : static_cast<std::uint16_t>(((v * 255u + 32767u) / 65535u) * 257u);
  };
  const auto grey = image::write_png_grey(width, height, values, depth, options);
  require(grey.ok() == colour.ok());
  if (grey.ok()) {
    const auto back = image::read_png_depth(grey.value(), kLimits);
    require(back.ok() && back->width == width && back->height == height);
    for (std::size_t p = 0; p < pixels; ++p) require(back->values[p] == as_read(values[p]));
    require(back->metadata.text == options.text);
  }

  const auto pgm = image::write_pgm(width, height, values, depth);
  require(pgm.ok());
  const auto pgm_back = image::read_pnm_depth(pgm.value(), kLimits);
  require(pgm_back.ok());
  for (std::size_t p = 0; p < pixels; ++p) require(pgm_back->values[p] == as_read(values[p]));

  std::vector<std::uint8_t> greys(count);
  for (std::size_t c = 0; c < count; ++c) greys[c] = colours[c].g;
  const auto indexed = image::write_pgm_indexed(width, height, indices, greys);
  require(indexed.ok());
  const auto indexed_back = image::read_pnm_depth(indexed.value(), kLimits);
  require(indexed_back.ok());
  for (std::size_t p = 0; p < pixels; ++p) require(indexed_back->values[p] == greys[indices[p]] * 257u);

  const auto ppm = image::write_ppm(width, height, indices, colours);
  require(ppm.ok());
  const auto ppm_back = image::read_pnm_colour(ppm.value(), kLimits);
  require(ppm_back.ok());
  for (std::size_t p = 0; p < pixels; ++p) require(ppm_back->colours[ppm_back->indices[p]] == colours[indices[p]]);

  // An index past the table is refused by every writer of a table.
  if (pixels > 0 && count < 65535) {
    indices[pixels - 1] = static_cast<std::uint16_t>(count);
    require(!image::write_png_colour(width, height, indices, colours).ok());
    require(!image::write_ppm(width, height, indices, colours).ok());
    require(!image::write_pgm_indexed(width, height, indices, greys).ok());
  }
  return 0;
}
