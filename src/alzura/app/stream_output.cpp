// Run control and the usage path printing on a stream, through the stream sink.
#include "alzura/app/stream_output.h"

#include "alzura/app/run.h"
#include "alzura/app/usage.h"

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
