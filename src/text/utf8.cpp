// Strict UTF-8 decoding.
#include "text/utf8.h"

#include "text/error.h"

namespace text_depth {

// Walks the bytes once, taking each sequence's length from its lead byte and folding in the
// continuation bytes, and throws at the first sequence that breaks a rule.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto bad = [&](std::size_t at) {
    return Error("the text is not valid UTF-8 (at byte " + std::to_string(at + 1) + ")");
  };
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;  // the smallest code point this length may carry
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, least = 0x10000;
    } else {
      throw bad(i);
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size()) throw bad(i);
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) throw bad(i + k);
      // Each continuation byte adds six low bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Only the whole value shows an overlong form: C0 80 decodes to 0, below the 0x80 that two
    // bytes may start at.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) throw bad(i);
    out.push_back(code);
    i += length;
  }
  return out;
}

}  // namespace text_depth
