// The three paths (random-dot run, pattern run, usage) and the steps of a run.
#include "alzura/app/run.h"

#include <initializer_list>

#include "alzura/app/messages.h"
#include "alzura/app/usage.h"
#include "alzura/pcx/reader.h"
#include "alzura/pcx/writer.h"
#include "alzura/screen/graphics.h"
#include "alzura/stereo/generator.h"
#include "alzura/stereo/pattern_store.h"

namespace app {

namespace {

constexpr std::uint16_t kMinRep = 40;
constexpr std::uint16_t kMaxRep = 100;
constexpr unsigned kBeepHertz = 200;
constexpr unsigned kBeepMs = 200;

/// The words of a run, whichever its form.
struct RunWords {
  const std::string* pattern = nullptr;   // absent in the random-dot run
  // These point into the caller's args and own nothing. Both forms of the command set them, so
  // do_run dereferences them unchecked; only pattern may be null.
  const std::string* depth = nullptr;
  const std::string* output = nullptr;
  const std::string* repeticion = nullptr;
  const std::string* caso = nullptr;
};

// Only the first %s is replaced, and a line without one comes back unchanged.
std::string with_argument(std::string_view line, std::string_view argument) {
  std::string text(line);
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

// An empty list prints just the banner and credit, which is how a successful run reports.
void message_block(Output& out, std::initializer_list<std::string> lines) {
  out << kBanner;
  for (const auto& line : lines) out << line;
  out << kCredit;
  out.flush();
}

// A fixed set, so the result does not depend on the locale as std::isspace does.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int report_bad_picture(Output& out, const std::string& name) {
  message_block(out, {with_argument(kNotPcxLine, name), std::string(kPcxSizeLine)});
  return kExitFailure;
}

/// Starts graphics with the linked driver; false after printing the failure report.
bool start_graphics(screen::State& display, Output& out, const Platform& platform) {
  int code = screen::registerbgidriver(display, screen::EGAVGA);
  // A negative registration code skips initgraph and goes straight to the failure report below.
  if (code >= 0) {
    int driver = screen::kDetect;
    int mode = 0;
    screen::initgraph(display, &driver, &mode, "", platform.graphics_start());
    code = screen::graphresult(display);
    if (code == screen::grOk) return true;
  }
  out << with_argument(kGraphicsErrorLine, screen::grapherrormsg(code)) << kPressKey;
  // The prompt has no line feed and sits in the sink's buffer, so it must be flushed before getch
  // blocks.
  out.flush();
  platform.console.getch();
  return false;
}

bool allocate_store(stereo::State& generator, const Platform& platform) {
  // Widening rep first makes the whole product std::size_t. The size depends on rep, so do_run
  // must have set and checked it before this call.
  const std::size_t bytes = std::size_t{generator.rep} * stereo::kLines * sizeof(stereo::Colour);
  // The platform is asked first; if it refuses, the generator's own allocation is never tried.
  return platform.store_allocation(bytes) && stereo::allocate_store(generator);
}

int do_run(const RunWords& w, Output& out, const Platform& platform, Program& p) {
  // Validation, in its fixed order: the first failing check ends the run.
  for (const std::string* picture : {w.pattern, w.depth}) {
    // The pattern is checked before the depth picture, so when both are bad only the pattern is
    // named.
    if (picture != nullptr && pcx::compruebapcx(p.pcx, picture->c_str()) != pcx::kCheckPassed) {
      return report_bad_picture(out, *picture);
    }
  }
  p.stereo.rep = parse_setting(*w.repeticion);
  // The setting is unsigned, so a negative word fails the upper limit: "-5" arrives as 65531.
  if (p.stereo.rep < kMinRep || p.stereo.rep > kMaxRep) {
    message_block(out, {std::string(kRepeticionLine)});
    return kExitFailure;
  }
  p.stereo.paralelo = parse_setting(*w.caso);
  if (p.stereo.paralelo > 1) {
    message_block(out, {std::string(kCasoLine)});
    return kExitFailure;
  }
  // Graphics start only after every argument has passed, so the returns above have nothing to
  // close, while each later one must call closegraph.
  if (!start_graphics(p.screen, out, platform)) return kExitFailure;
  if (!allocate_store(p.stereo, platform)) {
    screen::closegraph(p.screen);
    message_block(out, {std::string(kMemoryLine)});
    return kExitFailure;
  }

  if (w.pattern != nullptr) {
    // The store takes the pattern picture's first rep columns before the screen is
    // cleared: no more of the picture is put on the screen.
    pcx::cargapcx(p.pcx, p.screen, w.pattern->c_str(), (p.stereo.rep + 7) / 8);
    // The load above rounds rep up to whole groups of eight columns: 50 gives (50 + 7) / 8 = 7,
    // enough for 56. The copy must come before clearviewport, which would wipe its source.
    stereo::copiapatron(p.stereo, p.screen.memory);
    screen::clearviewport(p.screen);
    pcx::cargapcx(p.pcx, p.screen, w.depth->c_str());
    // The palette comes from the pattern file, although the picture now on the screen is the depth
    // one.
    pcx::cargapaleta(p.pcx, p.screen, w.pattern->c_str());
  } else {
    pcx::cargapcx(p.pcx, p.screen, w.depth->c_str());
    stereo::sorteapatron(p.stereo);
  }
  // Both branches arrive here with the depth picture loaded and the store filled. The result is
  // saved from the same screen memory, so grabapcx has to follow.
  stereo::pantalla(p.stereo, p.screen.memory);
  // A failed save is only remembered here: the tone still sounds and graphics are closed before
  // the error is printed.
  const bool saved = pcx::grabapcx(p.pcx, p.screen.memory, w.output->c_str());

  platform.console.sound(kBeepHertz);
  platform.console.delay(kBeepMs);
  platform.console.nosound();
  screen::closegraph(p.screen);
  if (!saved) {
    message_block(out, {with_argument(kSaveFailedLine, *w.output)});
    return kExitFailure;
  }
  message_block(out, {});
  return kExitDone;
}

}  // namespace

std::uint16_t parse_setting(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && is_blank(word[i])) ++i;
  bool negative = false;
  // One sign at most is consumed, so "--5" stops at the second minus and gives 0.
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  std::uint32_t value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(word[i] - '0');
  }
  // Unsigned negation wraps by definition: "-3" becomes 0xFFFFFFFD, whose low 16 bits are 65533.
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value);
}

int run(std::span<const std::string> args, Output& out, const Platform& platform) {
  Program program;
  return run(args, out, platform, program);
}

int run(std::span<const std::string> args, Output& out, const Platform& platform, Program& program) {
  const std::size_t count = args.size();
  // The count includes the program's name, so 5 means four arguments and no pattern; a sixth word
  // shifts the others along by one.
  if (count == 5) return do_run({nullptr, &args[1], &args[2], &args[3], &args[4]}, out, platform, program);
  if (count == 6) return do_run({&args[1], &args[2], &args[3], &args[4], &args[5]}, out, platform, program);
  muestrauso(out);
  escribedoc(out);
  // The usage path returns the failure status even when the manual was written.
  return kExitFailure;
}

}  // namespace app
