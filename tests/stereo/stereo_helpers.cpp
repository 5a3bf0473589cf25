/*
 * Gives tests access to the stereo library's global state. The random store is set up in a fixed
 * order: rep and paralelo first, then the allocation, then the fill.
 */
#include "stereo/stereo_helpers.h"

#include "stereo/pattern.h"
#include "stereo/state.h"

namespace stereo_testing {

std::uint16_t store_entry(std::size_t index) { return static_cast<std::uint16_t>(stereo::state.patron[index]); }

testing::AssertionResult random_store(std::uint16_t rep, std::uint16_t paralelo) {
  stereo::state.rep = rep;
  stereo::state.paralelo = paralelo;
  if (!stereo::allocate_store()) return testing::AssertionFailure() << "the store for rep " << rep << " was refused";
  stereo::sorteapatron();
  return testing::AssertionSuccess();
}

}  // namespace stereo_testing
