// The version that alz's pictures and --version name.
#include "alz/cli.h"

#ifndef ALZ_VERSION
#error "ALZ_VERSION must name the project's version"
#endif

namespace alz {

std::string software() { return std::string("alz ") + ALZ_VERSION; }

}  // namespace alz
