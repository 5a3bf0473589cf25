#include "stereo/state.h"

namespace stereo {

State state;

}  // namespace stereo
