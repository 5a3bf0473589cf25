// The alzura program: forwards its command line to run control. It prints through a
// write(2) sink rather than a standard stream: a whole run is a few milliseconds, and
// the streams' start-up (their objects and the locale) would be a good part of it.
#include <unistd.h>

#include <string>
#include <vector>

#include "alzura/app/output.h"
#include "alzura/app/platform.h"
#include "alzura/app/run.h"
#include "files/files.h"

int main(int argc, char** argv) {
  files::prepare_process();
  const std::vector<std::string> args(argv, argv + argc);
  app::DescriptorOutput out(STDOUT_FILENO);
  return app::run(args, out, app::system_platform());
}
