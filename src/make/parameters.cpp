// Writing the parameters text of the classic method. The linked method's text and
// the reader, which write and read floating-point numbers, are in
// parameters_linked.cpp: the page, whose C++ library has no floating-point
// to_chars or from_chars, makes classic stereograms only and compiles this file alone.
#include "make/parameters.h"

#include <string>

#include "make/pattern.h"

namespace make_core {

std::string parameters_text(const Settings& s) {
  return "method=classic period=" + std::to_string(s.period) + " depth=" + std::to_string(s.depth) +
         " cross-eyed=" + (s.cross_eyed ? "1" : "0") + " seed=" + std::to_string(s.seed) + guides_text(s.guides ? guide_band_height(s.period) : 0);
}

std::string guides_text(unsigned band) { return band == 0 ? std::string() : " guides=" + std::to_string(band); }

}  // namespace make_core
