// The batch runner of alz make: jobs on a pool of threads, each failure reported
// under its name, with the progress line followed on a thread of its own, and no
// more pictures in flight than the machine's memory holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "alz/io.h"
#include "alz/progress.h"

namespace alz {

/// The memory one job needs and the memory the batch may use, in bytes. With no
/// `need` (or no budget) every thread takes the next job at once.
struct MemoryPlan {
  std::function<std::uint64_t(std::size_t)> need;
  std::uint64_t budget = 0;
};

/// Runs jobs 0 to count - 1 on up to `threads` threads, the calling one among them.
/// A job that fails, or ends with an exception (out of memory, or its text), is
/// reported as "alz: NAME: REASON" with `name(i)`. With a memory plan, a job starts
/// only when its need fits in the budget beside the needs of the jobs in flight; a
/// job that needs more than the whole budget runs alone. Returns the number that
/// failed.
std::size_t run_batch(std::size_t count, std::size_t threads, Reporter& reporter,
                      const std::function<std::string(std::size_t)>& name,
                      const std::function<Outcome<Done>(std::size_t)>& job, const MemoryPlan& memory = {});

/// The memory the machine has for new work, in bytes: MemAvailable of
/// /proc/meminfo, else the free physical pages; 0 when neither is known.
std::uint64_t available_memory();
/// The same from the text of a /proc/meminfo; nothing when it has no MemAvailable.
std::optional<std::uint64_t> mem_available_of(const std::string& meminfo);

/// Bytes a pixel that reading, making and encoding a stereogram hold at their peak,
/// and the fixed part beside them. Measured on 8192 x 8192 depth maps with -j 1
/// (peak resident size less the 33 MB of a run that reads nothing): 2.0 for a
/// classic PNG or PCX output, 4.8 for PPM, 3.9 and 5.8 for the linked method's PNG
/// and PPM from a 16-bit PGM, which itself is held while read; 8 leaves a margin.
constexpr std::uint64_t kPeakBytesPerPixel = 8;
constexpr std::uint64_t kPeakFixedBytes = std::uint64_t{64} << 20;

/// The pixels of a depth map as its header gives them, read from the first bytes
/// of the file (PNG, PNM, PCX, JPEG); nothing for other kinds, standard input or a
/// file that does not read.
std::optional<std::uint64_t> header_pixels(const Endpoint& input);

/// The peak memory making the stereogram of `input` takes: from its header's size
/// where it tells it, else from the largest picture alz reads (make core kMaxPixels).
std::uint64_t picture_need(const Endpoint& input);

/// The plan of a batch whose job i reads `input_of(i)`: each picture's need, read
/// when its job starts, within a budget of the available memory (`available`,
/// or available_memory() when not given) less a margin. No plan (every job at
/// once) when the memory is not known.
MemoryPlan memory_plan(std::function<Endpoint(std::size_t)> input_of,
                       std::optional<std::uint64_t> available = std::nullopt);

}  // namespace alz
