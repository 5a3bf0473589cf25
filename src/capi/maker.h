// What the library's front ends (the C API and the Python module) share: a request
// of every alz make setting settled into the settings of one method, depth maps from
// values or from the bytes of a file, and the stereogram by either method. Values in,
// values out: no files, no console, no state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "linked/settings.h"
#include "make/parameters.h"
#include "make/pattern.h"
#include "make/pcx.h"
#include "make/picture.h"
#include "make/settings.h"

namespace alzura_lib {

using make_core::Method;

/// Every setting of alz make. Unset optionals take alz's defaults; a setting of the
/// other method is refused, as alz refuses it.
struct Request {
  Method method = make_core::kDefaultMethod;
  std::optional<long> period;            // both; linked: the eyes 2 x period pixels apart
  std::optional<long> depth;             // both; linked: sets the depth of field
  double dpi = make_core::kDefaultDpi;
  double eye_separation = make_core::kDefaultEyeSeparation;
  bool eyes_given = false;               // linked: dpi or eye separation given, which a period contradicts
  bool cross_eyed = false;
  std::uint32_t seed = 1;
  bool grey = false;
  bool guides = false;
  std::optional<double> depth_of_field;  // linked
  std::optional<int> oversample;         // linked
  unsigned threads = 1;                  // threads of the pass (either method); the picture is the same for any count
};

/// What a request or an input fails on.
enum class Fault {
  period,          // the period, given or from dpi and eye separation, out of range
  depth,           // the depth not below half the period
  dpi,             // out of make_core::kMinDpi..kMaxDpi
  eye_separation,  // out of make_core::kMinEyeSeparation..kMaxEyeSeparation
  depth_of_field,  // not strictly between 0 and 1
  oversample,      // not 1 to linked::kMaxOversample
  wrong_method,    // a setting of the other method
  conflict,        // linked: two settings that both set one thing (period and eyes, depth and depth of field)
  pattern,         // a pattern too narrow, of no pixels, or with an index past its colours
  picture,         // a depth map of no pixels, too large, or not a picture alz reads
  out_of_memory,
};

struct Refusal {
  Fault fault;
  std::string reason;  // alz's words: lower case, no full stop
};

template <typename T>
using Result = std::variant<T, Refusal>;

/// A request settled: the settings of its method.
struct Plan {
  Method method = Method::classic;
  make_core::Settings classic;  // seed, grey and guides for both methods
  linked::Settings geometry;    // linked
  double dpi = make_core::kDefaultDpi;
  unsigned threads = 1;
};

Result<Plan> settle(const Request& request);

/// The "alz:parameters" text alz make writes for the plan.
std::string parameters_text(const Plan& plan);

/// Depth values 0 (far) to 65535 (near), row-major.
struct DepthValues {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint16_t> values;
};

/// A depth map as alz make reads it: values, or a PCX picture whose colour indices
/// are the levels and whose colours the stereogram keeps.
using DepthSource = std::variant<DepthValues, make_core::PcxPicture>;

/// The stereogram of a depth map, as alz make makes it with the plan's settings.
/// `pattern` may be null (random dots).
Result<make_core::IndexedPicture> make(DepthSource&& depth, const make_core::Pattern* pattern, const Plan& plan);

/// The distance between the two pixels of the far plane by the linked method.
unsigned far_separation(const linked::Settings& geometry);

/// The pink noise pattern of a plan: a tile 256 rows high, as wide as the smallest
/// power of two that is at least 256 and at least the width the method needs (the
/// period, or the far separation), so that it repeats without a seam; in colour, or
/// in greys for a grey plan, from the plan's seed. Refused (Fault::pattern) for a
/// width past make_core::kMaxNoiseSide.
Result<make_core::Pattern> pink_pattern(const Plan& plan);

}  // namespace alzura_lib
