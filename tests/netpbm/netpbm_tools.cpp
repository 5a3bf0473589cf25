// Running the netpbm converters and reading their PPM output.
#include "netpbm/netpbm_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

namespace netpbm {

// The channels are widened to int because a stream would print 8-bit values as characters.
std::ostream& operator<<(std::ostream& os, const Rgb8& c) {
  return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

// Asks index_at once for each pixel, left to right and top to bottom. The index is not checked, so
// it must lie within the palette.
Picture paint(int width, int height, const std::vector<Rgb8>& palette,
              const std::function<int(int x, int y)>& index_at) {
  Picture picture{width, height, {}};
  picture.pixels.reserve(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.pixels.push_back(palette[static_cast<std::size_t>(index_at(x, y))]);
  return picture;
}

void write_ppm(const std::filesystem::path& path, const Picture& picture) {
  // Binary mode keeps the stream from translating pixel bytes that happen to equal a line end.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (const Rgb8& c : picture.pixels) {
    const char rgb[3] = {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    out.write(rgb, 3);
  }
}

namespace {

// The next header number of a PPM, skipping white space and # comments.
bool next_number(std::istream& in, int& value) {
  // Peeking leaves the first character of the number for the extraction below. At the end of the
  // input the loop stops too, and the extraction then fails, which gives false.
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string ignored;
      std::getline(in, ignored);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      in.get();
    } else {
      break;
    }
  }
  return static_cast<bool>(in >> value);
}

}  // namespace

// On failure `why` holds the reason, and the picture may already have a new width and height while
// its pixels are still the old ones.
bool read_ppm(const std::filesystem::path& path, Picture& picture, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '6') {
    why = "not a binary PPM";
    return false;
  }
  int maxval = 0;
  if (!next_number(in, picture.width) || !next_number(in, picture.height) || !next_number(in, maxval)) {
    why = "PPM header cut short";
    return false;
  }
  // A maxval of 255 means one byte a sample, which the raster size and the unpacking below rely
  // on.
  if (maxval != 255 || picture.width <= 0 || picture.height <= 0) {
    why = "PPM of maxval " + std::to_string(maxval) + ", " + std::to_string(picture.width) + "x" +
          std::to_string(picture.height);
    return false;
  }
  // Exactly one byte is dropped: skipping further white space would swallow leading samples of
  // value 10 or 32.
  in.get();  // the single white space byte before the raster
  const std::string raster{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // The size must match exactly, so trailing bytes are refused as well as a short raster; 640x480
  // needs 921600 bytes.
  if (raster.size() != 3 * count) {
    why = "PPM raster holds " + std::to_string(raster.size()) + " bytes, not " + std::to_string(3 * count);
    return false;
  }
  picture.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    picture.pixels[i] = Rgb8{static_cast<std::uint8_t>(raster[3 * i]), static_cast<std::uint8_t>(raster[3 * i + 1]),
                             static_cast<std::uint8_t>(raster[3 * i + 2])};
  }
  return true;
}

// Returns the first match in PATH order, or an empty string when there is none or PATH is not set.
std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory.
    if (dir.empty()) dir = std::string(".");
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

void require_programs(std::initializer_list<const char*> programs) {
  for (const char* program : programs) {
    // A fatal assertion leaves only this function, at the first program not found. A caller has to
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop its own test.
    ASSERT_FALSE(find_on_path(program).empty())
        << program << " is not on PATH; these tests run netpbm's converters (Debian package netpbm)";
  }
}

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// `arguments` goes to the shell unquoted so that it can hold several options, or none; the caller
// quotes whatever needs it. Error output lands beside the result, as in depth.ppm.stderr, and is
// quoted in the failure message.
testing::AssertionResult convert(const std::string& program, const std::string& arguments,
                                 const std::filesystem::path& input, const std::filesystem::path& output) {
  const std::filesystem::path errors = output.string() + ".stderr";
  const std::string command = shell_quote(program) + " " + arguments + " < " + shell_quote(input.string()) +
                              " > " + shell_quote(output.string()) + " 2> " + shell_quote(errors.string());
  const int status = std::system(command.c_str());
  // The exit code means something only if the shell was started and ended normally, hence the
  // order of these tests.
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
  std::ifstream err(errors);
  const std::string text{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
  return testing::AssertionFailure() << "`" << command << "` ended with status " << status << ":\n" << text;
}

std::array<Rgb8, 16> colormap_of(const std::vector<std::uint8_t>& pcx_file) {
  std::array<Rgb8, 16> map{};
  // Entries lie 3 bytes apart from offset 16, the last at bytes 61 to 63. Those that a short file
  // does not hold in full stay black.
  for (std::size_t i = 0; i < 16 && 16 + 3 * i + 2 < pcx_file.size(); ++i) {
    map[i] = Rgb8{pcx_file[16 + 3 * i], pcx_file[16 + 3 * i + 1], pcx_file[16 + 3 * i + 2]};
  }
  return map;
}

int header_field(const std::vector<std::uint8_t>& pcx_file, std::size_t offset) {
  // Joins the low and high byte and reads them as a signed 16-bit number, so FF FF gives -1. A
  // file too short for the field makes at() throw.
  return static_cast<std::int16_t>(pcx_file.at(offset) | (pcx_file.at(offset + 1) << 8));
}

std::vector<Rgb8> scattered_colours() {
  std::vector<Rgb8> colours;
  for (int i = 0; i < 16; ++i) {
    // The odd factors give 16 different values in each channel, so a colour identifies its index.
    // The first two are (13, 200, 77) and (110, 253, 106).
    colours.push_back(Rgb8{static_cast<std::uint8_t>((i * 97 + 13) % 256), static_cast<std::uint8_t>((i * 53 + 200) % 256),
                           static_cast<std::uint8_t>((i * 29 + 77) % 256)});
  }
  return colours;
}

std::vector<Rgb8> depth_greys() {
  std::vector<Rgb8> greys;
  for (int i = 0; i < 16; ++i) {
    // Steps of 17 spread the 16 levels evenly from 0 to 255.
    const auto v = static_cast<std::uint8_t>(17 * i);
    greys.push_back(Rgb8{v, v, v});
  }
  return greys;
}

// Diagonal stripes 11 pixels wide, moved on by one index every 37 rows, with a letter F laid over
// them. Inside the F the index shifts by 8, which always differs from the stripe: (100, 50) has
// stripe 3 and gives 11.
int scattered_index(int x, int y) {
  const int stripe = ((x + 2 * y) / 11 + y / 37) % 16;
  const bool stem = x >= 50 && x < 63 && y >= 40 && y < 200;
  const bool top_bar = x >= 50 && x < 150 && y >= 40 && y < 53;
  const bool middle_bar = x >= 50 && x < 117 && y >= 110 && y < 121;
  return stem || top_bar || middle_bar ? (stripe + 8) % 16 : stripe;
}

// The regions are tested in order: dots, ramp, then dome, with level 0 elsewhere. The dots are
// single pixels from x = 180, level 1, to x = 460, level 15.
int depth_level(int x, int y) {
  // Dots of levels 1 to 15 on level 0: each rises and falls by its own level.
  if ((y == 420 || y == 451) && x >= 180 && x < 480 && (x - 180) % 20 == 0) return (x - 180) / 20 + 1;
  // Stepped ramp: up in the top half, down in the bottom half.
  if (x < 160) return y < 240 ? x / 10 : 15 - x / 10;
  // A half sphere of radius 150 centred on (403, 217); `inside` is the square of its height at
  // this pixel.
  const double dx = x - 403.0;
  const double dy = y - 217.0;
  const double radius = 150.0;
  const double inside = radius * radius - dx * dx - dy * dy;
  // Outside the circle the root would be of a negative number.
  if (inside <= 0) return 0;
  // Scales the height so that the centre is 15; 90 pixels to the side it is 120, which gives level
  // 12.
  return static_cast<int>(std::lround(15.0 * std::sqrt(inside) / radius));
}

}  // namespace netpbm
