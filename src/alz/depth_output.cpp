// Depth rasters as PNG or PGM.
#include "alz/depth_output.h"

#include "alz/cli.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"

namespace alz {

// The name alone picks the encoder: "a.pgm" or "a.PGM" gives PGM, and other names, "-" for
// standard output among them, give PNG. `reason` is written only on refusal, so a caller must test
// the result before reading it.
std::optional<std::vector<std::uint8_t>> encode_depth(const std::string& output, std::uint32_t width,
                                                      std::uint32_t height, std::span<const std::uint16_t> values,
                                                      std::string& reason) {
  const bool pgm = output.size() > 4 && (output.ends_with(".pgm") || output.ends_with(".PGM"));
  image::WriteOptions options;
  options.text = {{"Software", software()}};
  auto bytes = pgm ? image::write_pgm(width, height, values, image::GreyDepth::bits16)
                   : image::write_png_grey(width, height, values, image::GreyDepth::bits16, options);
  if (!bytes.ok()) {
    reason = bytes.error().reason;
    return std::nullopt;
  }
  return std::move(bytes.value());
}

}  // namespace alz
