// UTF-8 to code page 437 for the program's own texts. Only the characters
// that Spanish text needs are mapped; anything else is a mistake in the text
// and is reported rather than written as a wrong byte.

#include "alzura/app/cp437.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace app {
namespace {

struct Mapping {
  char32_t code_point;
  std::uint8_t byte;
};

constexpr std::array<Mapping, 20> kTable = {{
    {U'ü', 0x81},
    {U'é', 0x82},
    {U'É', 0x90},
    {U'Ü', 0x9A},
    {U'á', 0xA0},
    {U'í', 0xA1},
    {U'ó', 0xA2},
    {U'ú', 0xA3},
    {U'ñ', 0xA4},
    {U'Ñ', 0xA5},
    {U'ª', 0xA6},
    {U'º', 0xA7},
    {U'¿', 0xA8},
    {U'¡', 0xAD},
    {U'«', 0xAE},
    {U'»', 0xAF},
    // Code page 437 has no accented A, I, O or U capitals; DOS text writes
    // them without the accent.
    {U'Á', 'A'},
    {U'Í', 'I'},
    {U'Ó', 'O'},
    {U'Ú', 'U'},
}};

[[noreturn]] void fail(const char* what, std::size_t offset) {
  throw std::invalid_argument(std::string(what) + " at byte " + std::to_string(offset));
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }  // 10xxxxxx

// Decodes the sequence starting at `pos` and advances `pos` past it.
char32_t decode(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t extra = 0;
  char32_t value = 0;
  char32_t smallest = 0;  // below this the sequence is overlong
  if (lead < 0x80) {  // 0xxxxxxx
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {  // 110xxxxx 10xxxxxx
    extra = 1, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {  // 1110xxxx 10xxxxxx 10xxxxxx
    extra = 2, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {  // 11110xxx and three continuation bytes
    extra = 3, value = lead & 0x07, smallest = 0x10000;
  } else {
    fail("invalid UTF-8 lead byte", start);
  }
  if (text.size() - start <= extra) fail("truncated UTF-8 sequence", start);
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto byte = static_cast<unsigned char>(text[start + i]);
    if (!is_continuation(byte)) fail("invalid UTF-8 continuation byte", start + i);
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    fail("invalid UTF-8 sequence", start);
  }
  pos = start + extra + 1;
  return value;
}

}  // namespace

std::string to_cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const char32_t c = decode(utf8, pos);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    bool found = false;
    for (const Mapping& m : kTable) {
      if (m.code_point == c) {
        out.push_back(static_cast<char>(m.byte));
        found = true;
        break;
      }
    }
    if (!found) fail("character without a code page 437 byte", start);
  }
  return out;
}

}  // namespace app
