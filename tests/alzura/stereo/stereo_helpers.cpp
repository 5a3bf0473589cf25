// The stereogram test fixture's random store.
#include "stereo_helpers.h"

#include "alzura/stereo/pattern_store.h"

namespace stereo_testing {

// rep and paralelo are stored first because allocate_store receives nothing but gen; a refusal
// returns before the two calls that follow it.
testing::AssertionResult StereoTest::random_store(std::uint16_t rep, std::uint16_t paralelo) {
  gen.rep = rep;
  gen.paralelo = paralelo;
  if (!stereo::allocate_store(gen)) return testing::AssertionFailure() << "the store for rep " << rep << " was refused";
  stereo::sorteapatron(gen);
  stereo::line_generator(gen);
  return testing::AssertionSuccess();
}

}  // namespace stereo_testing
