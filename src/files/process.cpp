// Process set-up for saving: the fatal-signal handlers that remove a named temporary
// file, and SIGXFSZ ignored so that an oversized write fails instead of killing.
#include <signal.h>

#include <cerrno>

#include "files/files.h"
#include "files/temporary.h"

namespace files {

namespace {

// Only async-signal-safe calls: unlinkat, sigaction, raise.
extern "C" void end_on_signal(int signal) {
  const int saved = errno;
  detail::remove_registered_temporaries();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // The signal is held while its handler runs; it ends the process as it returns.
  ::raise(signal);
  errno = saved;
}

}  // namespace

void prepare_process() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction handler {};
  handler.sa_handler = end_on_signal;
  sigemptyset(&handler.sa_mask);
  for (const int signal : detail::kFatalSignals) sigaddset(&handler.sa_mask, signal);
  handler.sa_flags = SA_RESTART;
  for (const int signal : detail::kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    // An ignored signal stays ignored (a program started under nohup); a handler that
    // someone installed before stays too.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    ::sigaction(signal, &handler, nullptr);
  }
}

}  // namespace files
