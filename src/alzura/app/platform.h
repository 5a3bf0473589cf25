// The machine a run works on, as run control sees it: the console, what the display
// adapter reports when graphics start, and whether memory for the pattern store can
// be had. A front end or a test passes its own.
#pragma once

#include <cstddef>
#include <functional>

#include "alzura/app/console.h"

namespace app {

struct Platform {
  Console console;
  /// What the adapter reports when graphics start: 0, or the negative graphics
  /// error code the start fails with.
  std::function<int()> graphics_start;
  /// Whether `bytes` of memory can be had for the pattern store.
  std::function<bool(std::size_t bytes)> store_allocation;
};

/// This process's machine: its console, an adapter that always starts, and memory
/// as the allocator gives it.
Platform system_platform();

}  // namespace app
