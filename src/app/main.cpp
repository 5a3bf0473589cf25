// The alzura program: forwards its command line to run control.
#include <iostream>
#include <string>
#include <vector>

#include "app/platform.h"
#include "app/run.h"
#include "files/files.h"

int main(int argc, char** argv) {
  files::prepare_process();
  const std::vector<std::string> args(argv, argv + argc);
  return app::run(args, std::cout, app::system_platform());
}
