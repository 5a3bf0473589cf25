// The services of the machine that a run needs besides the screen: the speaker, a
// wait, and one key read without echo.
#pragma once

#include <functional>

namespace app {

struct Console {
  /// Starts a tone of `hertz`; the speaker is a terminal bell on standard error when
  /// standard error is a terminal, and silent otherwise.
  std::function<void(unsigned hertz)> sound;
  /// Stops the tone.
  std::function<void()> nosound;
  /// Waits `ms` milliseconds.
  std::function<void(unsigned ms)> delay;
  /// Waits for one key and reads it without echo; end of input ends the wait at once.
  std::function<void()> getch;
};

/// The console of this process: its terminal, its standard input and the clock.
Console system_console();

}  // namespace app
