// The page's build only, in place of src/make/parameters_linked.cpp (whose
// floating-point to_chars and from_chars the page's C++ library lacks): the linked
// parameters text the make core writes. The page reads no parameters text.
#include "make/parameters.h"
#include "web/linked_text.h"

namespace make_core {

std::string parameters_text(const LinkedParameters& parameters) { return web::linked_parameters_text(parameters); }

}  // namespace make_core
