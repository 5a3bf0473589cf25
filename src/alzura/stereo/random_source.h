// The program's random source: the engine's recurrence, whose state is 1 when a run
// starts and is never reseeded, so the same inputs always give the same picture.
#pragma once

#include <cstdint>

#include "alzura/stereo/state.h"

namespace stereo {

/// One step: state = state x 22695477 + 1 (mod 2^32); the output is bits 16 to 30.
std::uint16_t next_output(State& s);

/// A draw from 0 to n - 1 (n at least 1): one output scaled as (v x n) / 32768 in 32 bits.
std::uint16_t random(State& s, std::uint16_t n);

}  // namespace stereo
