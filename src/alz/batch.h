// The batch runner of alz make: jobs on a pool of threads, each failure reported
// under its name, with the progress line followed on a thread of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "alz/io.h"
#include "alz/progress.h"

namespace alz {

/// Runs jobs 0 to count - 1 on up to `threads` threads, the calling one among them.
/// A job that fails, or ends with an exception (out of memory, or its text), is
/// reported as "alz: NAME: REASON" with `name(i)`. Returns the number that failed.
std::size_t run_batch(std::size_t count, std::size_t threads, Reporter& reporter,
                      const std::function<std::string(std::size_t)>& name,
                      const std::function<Outcome<Done>(std::size_t)>& job);

}  // namespace alz
