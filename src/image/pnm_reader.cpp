// PNM headers and rasters.
//
//   P1 / P4   PBM plain / raw   width height, then bits (1 = black), raw rows
//                                padded to whole bytes, most significant bit first
//   P2 / P5   PGM plain / raw   width height maxval, then grey samples
//   P3 / P6   PPM plain / raw   width height maxval, then R G B samples
//   P7        PAM               "KEY value" lines up to ENDHDR, then raw tuples
//
// Header numbers are separated by white space and # comments (to the end of the
// line); one white space byte ends a raw header. A header comment "# KEY VALUE" (the
// first word after "#" and one blank, then the rest of the line) is a text entry of
// the picture, as the PNM writer writes the picture's text. Raw samples are one byte when
// maxval is below 256, else two bytes, most significant first.
#include "image/pnm_reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/raster.h"

namespace image {

namespace {

constexpr std::uint64_t kNumberCap = std::uint64_t{1} << 40;  // larger header numbers are refused
constexpr std::uint32_t kMaxMaxval = 65535;

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

Error bad_header(const std::string& what) { return Error{Problem::corrupt, "bad PNM header (" + what + ")"}; }
Error truncated_header() { return Error{Problem::truncated, "truncated PNM header"}; }
Error truncated_data() { return Error{Problem::truncated, "truncated PNM data"}; }

struct Header {
  char kind = 0;               // '1' to '7'
  std::uint64_t width = 0, height = 0;
  std::uint32_t maxval = 1;
  unsigned channels = 1;
  bool plain = false;
  bool bits = false;           // PBM: one bit per pixel, 1 = black
};

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool at_end() const { return position_ >= bytes_.size(); }
  std::uint8_t peek() const { return bytes_[position_]; }
  std::uint8_t take() { return bytes_[position_++]; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  const std::uint8_t* here() const { return bytes_.data() + position_; }
  void skip(std::size_t n) { position_ += n; }

  void skip_comment() {
    const std::size_t start = position_;
    while (!at_end() && peek() != '\n' && peek() != '\r') ++position_;
    if (comments_ != nullptr) comment_entry(start + 1);
  }
  /// Header comments become text entries in `text` from here on; nullptr: no longer.
  void keep_comments(std::vector<TextEntry>* text) { comments_ = text; }
  void skip_space_and_comments() {
    while (!at_end()) {
      if (is_space(peek())) ++position_;
      else if (peek() == '#') skip_comment();
      else break;
    }
  }

  /// A decimal number after white space and comments. One past kNumberCap, far
  /// beyond every limit, is refused as too large, quoted as it is written.
  std::optional<Error> number(std::uint64_t& value, std::string_view what) {
    skip_space_and_comments();
    if (at_end()) return truncated_header();
    if (!is_digit(peek())) return bad_header(std::string(what) + " is not a number");
    const std::size_t start = position_;
    value = 0;
    bool past_cap = false;
    while (!at_end() && is_digit(peek())) {
      value = value * 10 + (take() - '0');
      if (value > kNumberCap) {
        past_cap = true;
        value = kNumberCap;
      }
    }
    if (!past_cap) return std::nullopt;
    constexpr std::size_t kQuoted = 40;  // digits quoted at most
    const std::size_t length = position_ - start;
    std::string digits(reinterpret_cast<const char*>(bytes_.data()) + start, std::min(length, kQuoted));
    if (length > kQuoted) digits += "... (" + std::to_string(length) + " digits)";
    const bool size = what == "width" || what == "height" || what == "WIDTH" || what == "HEIGHT";
    return Error{size ? Problem::too_large : Problem::corrupt,
                 "bad PNM header (" + std::string(what) + " " + digits + " is too large)"};
  }

  /// The next white-space separated word on the current line.
  std::string_view word() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++position_;
    const std::size_t start = position_;
    while (!at_end() && !is_space(peek())) ++position_;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + start, position_ - start);
  }
  /// The rest of the current line, without surrounding blanks; the line end stays.
  std::string_view rest_of_line() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++position_;
    const std::size_t start = position_;
    while (!at_end() && peek() != '\n' && peek() != '\r') ++position_;
    std::size_t end = position_;
    while (end > start && (bytes_[end - 1] == ' ' || bytes_[end - 1] == '\t')) --end;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + start, end - start);
  }

 private:
  // The comment from `start` to here, as "KEY VALUE" after one optional blank.
  void comment_entry(std::size_t start) {
    std::string_view line(reinterpret_cast<const char*>(bytes_.data()) + start, position_ - std::min(start, position_));
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::size_t blank = line.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return;
    comments_->push_back(TextEntry{std::string(line.substr(0, blank)), std::string(line.substr(blank + 1))});
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::vector<TextEntry>* comments_ = nullptr;
};

std::optional<Error> check_maxval(std::uint64_t maxval) {
  if (maxval == 0 || maxval > kMaxMaxval) return bad_header("maxval " + std::to_string(maxval) + " not 1-65535");
  return std::nullopt;
}

// The header of P1 to P6, up to and including the byte that ends a raw header.
std::optional<Error> read_classic_header(Cursor& in, Header& h) {
  h.plain = h.kind <= '3';
  h.bits = h.kind == '1' || h.kind == '4';
  h.channels = (h.kind == '3' || h.kind == '6') ? 3 : 1;
  if (auto e = in.number(h.width, "width")) return e;
  if (auto e = in.number(h.height, "height")) return e;
  if (!h.bits) {
    std::uint64_t maxval = 0;
    if (auto e = in.number(maxval, "maxval")) return e;
    if (auto e = check_maxval(maxval)) return e;
    h.maxval = static_cast<std::uint32_t>(maxval);
  }
  if (!h.plain) {
    if (in.at_end()) return truncated_header();
    if (!is_space(in.take())) return bad_header("no white space after the last number");
  }
  return std::nullopt;
}

// The PAM header, up to and including the line end after ENDHDR.
std::optional<Error> read_pam_header(Cursor& in, Header& h) {
  bool have_width = false, have_height = false, have_depth = false, have_maxval = false;
  std::uint64_t depth = 0, maxval = 0;
  std::string tuple_type;
  for (;;) {
    while (!in.at_end() && is_space(in.peek())) in.take();
    if (in.at_end()) return truncated_header();
    if (in.peek() == '#') {
      in.skip_comment();
      continue;
    }
    const std::string_view key = in.word();
    if (key == "ENDHDR") {
      // The raster starts after the line end that follows ENDHDR.
      while (!in.at_end() && (in.peek() == ' ' || in.peek() == '\t')) in.take();
      if (in.at_end()) return truncated_header();
      const std::uint8_t end = in.take();
      if (end == '\r' && !in.at_end() && in.peek() == '\n') in.take();
      else if (end != '\n' && end != '\r') return bad_header("text after ENDHDR");
      break;
    }
    if (key == "TUPLTYPE") {
      const std::string_view type = in.rest_of_line();
      if (!tuple_type.empty()) tuple_type += ' ';
      tuple_type += type;
      continue;
    }
    std::uint64_t* target = nullptr;
    if (key == "WIDTH") target = &h.width, have_width = true;
    else if (key == "HEIGHT") target = &h.height, have_height = true;
    else if (key == "DEPTH") target = &depth, have_depth = true;
    else if (key == "MAXVAL") target = &maxval, have_maxval = true;
    else return bad_header("unknown PAM header line " + std::string(key.substr(0, 20)));
    while (!in.at_end() && (in.peek() == ' ' || in.peek() == '\t')) in.take();
    if (in.at_end()) return truncated_header();
    if (!is_digit(in.peek())) return bad_header(std::string(key) + " is not a number");
    if (auto e = in.number(*target, key)) return e;
  }
  if (!have_width || !have_height || !have_depth || !have_maxval)
    return bad_header("PAM header without WIDTH, HEIGHT, DEPTH or MAXVAL");
  if (auto e = check_maxval(maxval)) return e;
  h.maxval = static_cast<std::uint32_t>(maxval);

  struct Known { std::string_view type; std::uint64_t depth; };
  static constexpr Known kKnown[] = {{"BLACKANDWHITE", 1}, {"GRAYSCALE", 1}, {"RGB", 3},
                                     {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4}};
  std::optional<std::uint64_t> wanted;
  for (const Known& k : kKnown)
    if (tuple_type == k.type) wanted = k.depth;
  if (wanted && *wanted != depth)
    return Error{Problem::unsupported, "PAM tuple type " + tuple_type + " with depth " + std::to_string(depth)};
  if (!wanted && (depth < 1 || depth > 4))
    return Error{Problem::unsupported,
                 "unsupported PAM tuple type " + (tuple_type.empty() ? std::string("(none)") : tuple_type.substr(0, 40)) +
                     " of depth " + std::to_string(depth)};
  h.channels = static_cast<unsigned>(depth);
  return std::nullopt;
}

std::optional<Error> read_header(Cursor& in, Header& h) {
  if (in.remaining() < 2 || in.take() != 'P') return Error{Problem::unknown_format, "not a PNM picture"};
  h.kind = static_cast<char>(in.take());
  if (h.kind < '1' || h.kind > '7') return Error{Problem::unknown_format, "not a PNM picture"};
  if (!in.at_end() && !is_space(in.peek()) && in.peek() != '#')
    return Error{Problem::unknown_format, "not a PNM picture"};
  return h.kind == '7' ? read_pam_header(in, h) : read_classic_header(in, h);
}

// A cheap bound on the bytes the raster needs at least, to refuse short data
// before the picture is allocated.
std::uint64_t least_raster_bytes(const Header& h) {
  const std::uint64_t samples = h.width * h.height * h.channels;
  if (h.plain) return h.bits ? samples : 2 * samples - 1;  // a digit each, separated
  if (h.bits) return (h.width + 7) / 8 * h.height;
  return samples * (h.maxval > 255 ? 2 : 1);
}

Error sample_too_big(std::uint32_t sample, std::uint32_t maxval) {
  return Error{Problem::corrupt,
               "PNM sample " + std::to_string(sample) + " above maxval " + std::to_string(maxval)};
}

std::optional<Error> read_plain_row(Cursor& in, const Header& h, std::vector<std::uint16_t>& row) {
  for (std::uint16_t& sample : row) {
    in.skip_space_and_comments();
    if (in.at_end()) return truncated_data();
    if (h.bits) {
      const std::uint8_t c = in.take();
      if (c != '0' && c != '1') return Error{Problem::corrupt, "PBM pixel that is not 0 or 1"};
      sample = c == '0' ? 1 : 0;
      continue;
    }
    if (!is_digit(in.peek())) return Error{Problem::corrupt, "PNM sample that is not a number"};
    std::uint64_t value = 0;
    while (!in.at_end() && is_digit(in.peek())) value = std::min(kNumberCap, value * 10 + (in.take() - '0'));
    if (value > h.maxval) return sample_too_big(static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFF)), h.maxval);
    sample = static_cast<std::uint16_t>(value);
  }
  return std::nullopt;
}

std::optional<Error> read_raw_row(Cursor& in, const Header& h, std::vector<std::uint16_t>& row) {
  if (h.bits) {
    const std::size_t bytes = (row.size() + 7) / 8;
    if (in.remaining() < bytes) return truncated_data();
    const std::uint8_t* p = in.here();
    for (std::size_t x = 0; x < row.size(); ++x) row[x] = ((p[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
    in.skip(bytes);
    return std::nullopt;
  }
  const std::size_t width = h.maxval > 255 ? 2 : 1;
  if (in.remaining() < row.size() * width) return truncated_data();
  const std::uint8_t* p = in.here();
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::uint32_t v = width == 2 ? (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1] : p[i];
    if (v > h.maxval) return sample_too_big(v, h.maxval);
    row[i] = static_cast<std::uint16_t>(v);
  }
  in.skip(row.size() * width);
  return std::nullopt;
}

std::optional<Error> decode(std::span<const std::uint8_t> bytes, const ReadLimits& limits, detail::RowSink& sink,
                            std::vector<TextEntry>& text) {
  Cursor in(bytes);
  Header h;
  in.keep_comments(&text);
  if (auto e = read_header(in, h)) return e;
  in.keep_comments(nullptr);
  if (auto e = detail::check_size(h.width, h.height, limits)) return e;
  if (in.remaining() < least_raster_bytes(h)) return truncated_data();

  detail::SampleFormat format;
  format.channels = h.channels;
  format.maxval = h.maxval;
  const auto width = static_cast<std::uint32_t>(h.width);
  const auto height = static_cast<std::uint32_t>(h.height);
  std::vector<std::uint16_t> row(std::size_t{width} * h.channels);
  if (auto e = sink.begin(width, height, format, false)) return e;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (auto e = h.plain ? read_plain_row(in, h, row) : read_raw_row(in, h, row)) return e;
    if (auto e = sink.put(row, y, 0, 1)) return e;
  }
  return sink.finish();
}

}  // namespace

Result<DepthMap> read_pnm_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  DepthMap map;
  detail::DepthSink sink(map);
  std::vector<TextEntry> text;
  if (auto e = decode(bytes, limits, sink, text)) return *std::move(e);
  map.metadata.text = std::move(text);
  return map;
}

Result<ColourPicture> read_pnm_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  ColourPicture picture;
  detail::ColourSink sink(picture);
  std::vector<TextEntry> text;
  if (auto e = decode(bytes, limits, sink, text)) return *std::move(e);
  picture.metadata.text = std::move(text);
  return picture;
}

}  // namespace image
