// Internal consistency checks of the engine. ALZURA_CHECK(condition) stops the
// process when the condition is false in builds that define ALZURA_CHECKS (the
// Debug build type and every sanitizer build); elsewhere it costs nothing and its
// condition is not evaluated. The checks guard table and buffer bounds inside the
// hot loops, where a fault would otherwise write past the end of memory unseen.
#pragma once

#include <cstdlib>

#if defined(ALZURA_CHECKS) && ALZURA_CHECKS
#define ALZURA_CHECK(condition) ((condition) ? static_cast<void>(0) : std::abort())
#else
#define ALZURA_CHECK(condition) static_cast<void>(0)
#endif
