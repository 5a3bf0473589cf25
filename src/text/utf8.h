// UTF-8 decoding, strict: overlong forms, surrogates, code points past U+10FFFF and
// cut sequences are errors.
#pragma once

#include <string>
#include <string_view>

namespace text_depth {

/// The code points of `text`; throws Error naming the first bad byte's offset.
std::u32string decode_utf8(std::string_view text);

}  // namespace text_depth
