// Speaker, wait and key read on a Unix terminal.
#include "alzura/app/console.h"
#include "alzura/app/platform.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace app {

namespace {

// The pitch is ignored because BEL carries none; the isatty check keeps that byte out of a
// redirected standard error.
void bell(unsigned /*hertz*/) {
  if (::isatty(STDERR_FILENO)) {
    const char bel = '\a';
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, &bel, 1);
  }
}

void wait_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void read_key() {
  char key = 0;
  termios saved{};
  const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    // Clearing ICANON lets read return on one key without Enter.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  [[maybe_unused]] const auto n = ::read(STDIN_FILENO, &key, 1);
  // Without this the shell would get the terminal back with echo and line editing off.
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

// The stop function is empty because a bell ends by itself.
Console system_console() { return Console{bell, [] {}, wait_ms, read_key}; }

Platform system_platform() {
  return Platform{system_console(), [] { return 0; }, [](std::size_t) { return true; }};
}

}  // namespace app
