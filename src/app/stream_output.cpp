// Run control and the usage path printing on a stream, through the stream sink.
#include "app/stream_output.h"

#include "app/run.h"
#include "app/usage.h"

namespace app {

int run(std::span<const std::string> args, std::ostream& out, const Platform& platform) {
  StreamOutput sink(out);
  return run(args, sink, platform);
}

int run(std::span<const std::string> args, std::ostream& out, const Platform& platform, Program& program) {
  StreamOutput sink(out);
  return run(args, sink, platform, program);
}

void muestrauso(std::ostream& out) {
  StreamOutput sink(out);
  muestrauso(sink);
}

void escribedoc(std::ostream& out) {
  StreamOutput sink(out);
  escribedoc(sink);
}

}  // namespace app
