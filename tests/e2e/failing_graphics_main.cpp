// alzura on a machine whose graphics never start: the first argument is the error
// code that the start fails with, the rest is the command line as alzura takes it.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "screen/graphics.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: alzura_failing_graphics CODE [ALZURA ARGUMENTS...]\n";
    return 2;
  }
  screen::force_start_failure(std::atoi(argv[1]));
  std::vector<std::string> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  return app::run(args, std::cout, app::system_console());
}
