// The linked method's parameters text for the page, whose C++ library has no
// floating-point std::to_chars: the same words as make_core::parameters_text, each
// number written as to_chars writes it, by a search over printf's precisions.
#pragma once

#include <string>

#include "make/parameters.h"

namespace web {

/// The shortest decimal that reads back as `value` (a finite double), fixed or
/// scientific, whichever is shorter (fixed on a tie): std::to_chars's form.
std::string shortest_number(double value);

/// make_core::parameters_text of the linked parameters, word for word.
std::string linked_parameters_text(const make_core::LinkedParameters& parameters);

}  // namespace web
