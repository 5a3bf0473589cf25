// The alz program: forwards its command line to the alz library.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "alz/cli.h"
#include "files/files.h"

int main(int argc, char** argv) {
  files::prepare_process();
  const std::vector<std::string> args(argv, argv + argc);
  return alz::run(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}
