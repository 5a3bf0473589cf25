// Header bytes through the codec's header setters, and whole files.
#include "support/pcx_bytes.h"

#include "engine/pcx/header.h"

namespace testing_support {

// Builds PCX input for tests from a set of header fields and a pixel function. The header goes
// through the engine's own setters; the scanlines are made as plane bytes, run-length encoded and
// appended.
std::vector<std::uint8_t> header_bytes(const HeaderFields& f) {
  engine::pcx::Header h;
  h.set_manufacturer(f.manufacturer);
  h.set_version(f.version);
  h.set_encoding(f.encoding);
  h.set_bits_per_pixel(f.bits_per_pixel);
  h.set_xmin(f.xmin);
  h.set_ymin(f.ymin);
  h.set_xmax(f.xmax);
  h.set_ymax(f.ymax);
  h.set_colormap(f.colormap);
  h.set_nplanes(f.nplanes);
  h.set_bytes_per_line(f.bytes_per_line);
  return {h.bytes.begin(), h.bytes.end()};
}

std::vector<std::uint8_t> pcx_file(const HeaderFields& fields,
                                   const std::function<int(int x, int y)>& colour_at) {
  std::vector<std::vector<std::uint8_t>> lines;
  // Both ends are included, so 0 to 479 gives 480 lines; a ymax below ymin leaves the header
  // alone.
  for (int y = fields.ymin; y <= fields.ymax; ++y) {
    lines.push_back(planes_of_row(fields.bytes_per_line, [&](int x) { return colour_at(x, y); }));
  }
  auto file = header_bytes(fields);
  const auto data = encode_lines(lines);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace testing_support
