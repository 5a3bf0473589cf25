// Conversions between PNG, PNM and PCX, and the depth picture the classic program
// accepts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "alz/cli.h"
#include "alz/pictures.h"

namespace CLI {
class App;
}

namespace alz {

/// The words of a convert command line, as parsed.
struct ConvertArguments {
  std::string input, output, format;
  bool for_alzura = false;
};

/// Adds the subcommand "convert" to `app`, filling `arguments` when parsed.
CLI::App* add_convert_command(CLI::App& app, ConvertArguments& arguments);

/// Runs a parsed convert command; returns the exit status.
int run_convert(const ConvertArguments& arguments, Streams io);

/// The picture in another format, colours kept (a PCX output needs 16 or fewer).
Outcome<std::vector<std::uint8_t>> convert_picture(std::span<const std::uint8_t> bytes, Format format);

/// The depth values of any depth map fitted into 640 x 480 with its aspect kept
/// (area average where it shrinks, bilinear where it grows), centred on level 0.
/// Each value is 0..65535; the result has 640 x 480 values, row-major.
Outcome<std::vector<std::uint16_t>> fit_for_alzura(std::span<const std::uint8_t> bytes);

/// The classic depth picture of any depth map: the fitted values quantised to 16
/// levels, round(v x 15 / 65535), as a 640 x 480 RLE PCX file (Version 5, 4 planes)
/// whose palette is the greys 17 x i.
Outcome<std::vector<std::uint8_t>> convert_for_alzura(std::span<const std::uint8_t> bytes);

}  // namespace alz
