/*
 * Supplies 16-bit depth maps and the pictures drawn from them, and carries both through files. A
 * sample loaded by name becomes a map, and that map with a geometry becomes a picture of colour
 * indices, drawn from a stored pattern or from seeded random colours. Maps can also be written as
 * binary PGM, and binary netpbm pictures read back as indices numbered afresh on each row. Sizes
 * travel with the pixels as plain ints, row after row, and a failed read or drawing throws.
 */
#include "depth_maps.h"

#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "image/png_reader.h"
#include "linked/picture.h"
#include "pcx16.h"
#include "stereograms.h"

namespace reveal_testing {

namespace {

// Numbers from 0 to n - 1, so n must not be 0. The generator is held by value and starts from the
// caller's seed, so equal seeds give equal draws.
struct Draw {
  std::mt19937 random;
  std::uint16_t operator()(std::uint16_t n) { return static_cast<std::uint16_t>(random() % n); }
};

// Settings not copied here keep the defaults of linked::Settings.
linked::Settings settings_of(const reveal::Geometry& geometry) {
  linked::Settings settings;
  settings.eye_px = geometry.eye_px;
  settings.mu = geometry.mu;
  settings.oversample = geometry.oversample;
  return settings;
}

// The next header word of a netpbm file: comments and white space skipped.
std::string word(std::istream& in) {
  std::string w;
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = in.get();
      continue;
    }
    if (std::isspace(c)) {
      // Exactly one white-space byte after the word is consumed. After the last header word the
      // stream therefore stands on the first pixel byte, even if that byte looks like a space.
      if (!w.empty()) return w;
      continue;
    }
    w.push_back(static_cast<char>(c));
  }
  return w;
}

}  // namespace

DepthMap16 load_depth_map(const std::string& name) {
  DepthMap16 map;
  map.name = name;
  const auto bytes = read_file(kSamples / name);
  if (name.ends_with(".pcx")) {
    const Indexed picture = decode_pcx(bytes);
    map.width = picture.width;
    map.height = picture.height;
    // Spreads indices 0 to 15 over the full 16-bit range: 1 becomes 4369 and 15 becomes 65535. An
    // index of 16 would no longer fit.
    for (const std::uint16_t i : picture.pixels) map.depths.push_back(static_cast<std::uint16_t>(i * 65535 / 15));
    return map;
  }
  auto png = image::read_png_depth(bytes);
  if (!png.ok()) throw std::runtime_error("cannot read " + name);
  map.width = static_cast<int>(png.value().width);
  map.height = static_cast<int>(png.value().height);
  map.depths = png.value().values;
  return map;
}

// The seed matters only for random colours; with the pattern it is ignored.
std::vector<std::uint16_t> linked_picture(const DepthMap16& map, const reveal::Geometry& geometry, bool pattern,
                                          std::uint32_t seed) {
  const auto w = static_cast<std::size_t>(map.width);
  const auto h = static_cast<std::size_t>(map.height);
  std::vector<std::uint16_t> out(map.depths.size());
  linked::Problem problem = linked::Problem::None;
  if (pattern) {
    // Decoded on the first call that wants the pattern, then kept for later ones.
    static const Indexed tile = decode_pcx(read_file(kSamples / "pattern.pcx"));
    const linked::Pattern colours(tile.pixels, static_cast<std::size_t>(tile.width),
                                  static_cast<std::size_t>(tile.height));
    problem = linked::make_picture(map.depths, w, h, settings_of(geometry), colours, std::span<std::uint16_t>(out));
  } else {
    Draw draw{std::mt19937(seed)};
    linked::RandomColours colours(draw);
    problem = linked::make_picture(map.depths, w, h, settings_of(geometry), colours, std::span<std::uint16_t>(out));
  }
  if (problem != linked::Problem::None) throw std::runtime_error(std::string(linked::describe(problem)));
  return out;
}

void write_pgm16(const std::filesystem::path& path, const DepthMap16& map) {
  std::vector<std::uint8_t> bytes;
  const std::string header = "P5\n" + std::to_string(map.width) + " " + std::to_string(map.height) + "\n65535\n";
  bytes.assign(header.begin(), header.end());
  for (const std::uint16_t v : map.depths) {
    // Netpbm stores two-byte samples high byte first: 0x1234 goes out as 0x12, 0x34.
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  write_file(path, bytes);
}

std::vector<std::uint16_t> read_netpbm_indices(const std::filesystem::path& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  const std::string magic = word(in);
  int depth = 0;
  long maxval = 0;
  if (magic == "P7") {
    for (std::string key = word(in); key != "ENDHDR"; key = word(in)) {
      // An empty word means the input has ended; without this check the loop would never stop.
      if (key.empty()) throw std::runtime_error("a PAM header without ENDHDR");
      if (key == "WIDTH") width = std::stoi(word(in));
      if (key == "HEIGHT") height = std::stoi(word(in));
      if (key == "DEPTH") depth = std::stoi(word(in));
      if (key == "MAXVAL") maxval = std::stol(word(in));
      // The value is read and dropped so that it is not taken for the next key.
      if (key == "TUPLTYPE") word(in);
    }
  } else if (magic == "P6" || magic == "P5") {
    width = std::stoi(word(in));
    height = std::stoi(word(in));
    maxval = std::stol(word(in));
    depth = magic == "P6" ? 3 : 1;
  } else {
    throw std::runtime_error("not a binary netpbm picture: " + path.string());
  }
  if (width <= 0 || height <= 0 || depth <= 0 || maxval <= 0 || maxval > 65535) {
    throw std::runtime_error("a bad netpbm header: " + path.string());
  }
  // Bytes per pixel: three channels take 3 bytes at maxval 255 and 6 at 65535.
  const std::size_t tuple = static_cast<std::size_t>(depth) * (maxval > 255 ? 2 : 1);
  std::vector<std::uint16_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::map<std::string, std::uint16_t> seen;
  std::string bytes(tuple, '\0');
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Numbering restarts on each row, so indices can be compared within a row but not between
    // rows.
    if (i % static_cast<std::size_t>(width) == 0) seen.clear();
    if (!in.read(bytes.data(), static_cast<std::streamsize>(tuple))) throw std::runtime_error("a short picture");
    // A colour already seen keeps its number, a new one gets the count so far: colours A B A C
    // become 0 1 0 2. Whole pixels are compared as raw bytes, so channel and byte order do not
    // matter.
    const auto [at, added] = seen.emplace(bytes, static_cast<std::uint16_t>(seen.size()));
    indices[i] = at->second;
  }
  return indices;
}

}  // namespace reveal_testing
