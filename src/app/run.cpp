// The three paths (random-dot run, pattern run, usage) and the steps of a run.
#include "app/run.h"

#include <initializer_list>

#include "app/messages.h"
#include "app/usage.h"
#include "pcx/header.h"
#include "pcx/reader.h"
#include "pcx/writer.h"
#include "screen/graphics.h"
#include "stereo/generator.h"
#include "stereo/pattern.h"
#include "stereo/state.h"

namespace app {

namespace {

constexpr std::uint16_t kMinRep = 40;
constexpr std::uint16_t kMaxRep = 100;
constexpr unsigned kBeepHertz = 200;
constexpr unsigned kBeepMs = 200;

/// The words of a run, whichever its form.
struct RunWords {
  // The pointers refer to strings owned by the caller of run, so a RunWords value is usable only
  // while those arguments exist.
  const std::string* pattern = nullptr;   // absent in the random-dot run
  const std::string* depth = nullptr;
  const std::string* output = nullptr;
  const std::string* repeticion = nullptr;
  const std::string* caso = nullptr;
};

// Only the first "%s" is replaced and the inserted argument is not scanned, so a file name that
// itself contains "%s" is printed as it stands. A line without the mark comes back unchanged.
std::string with_argument(std::string_view line, std::string_view argument) {
  std::string text(line);
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

void message_block(std::ostream& out, std::initializer_list<std::string> lines) {
  out << kBanner;
  for (const auto& line : lines) out << line;
  out << kCredit;
  out.flush();
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int report_bad_picture(std::ostream& out, const std::string& name) {
  message_block(out, {with_argument(kNotPcxLine, name), std::string(kPcxSizeLine)});
  return kExitFailure;
}

/// Starts graphics with the linked driver; false after printing the failure report.
bool start_graphics(std::ostream& out, const Console& console) {
  // A negative registration code skips initgraph and goes straight to the report, so code holds
  // the error of whichever step failed last.
  int code = screen::registerbgidriver(screen::EGAVGA);
  if (code >= 0) {
    int driver = screen::kDetect;
    int mode = 0;
    screen::initgraph(&driver, &mode, "");
    code = screen::graphresult();
    if (code == screen::grOk) return true;
  }
  out << with_argument(kGraphicsErrorLine, screen::grapherrormsg(code)) << kPressKey;
  out.flush();
  console.getch();
  return false;
}

// Messages go out only while graphics are off: the checks run before start_graphics, and later
// exits call closegraph before message_block.
int do_run(const RunWords& w, std::ostream& out, const Console& console) {
  // Validation, in its fixed order: the first failing check ends the run.
  for (const std::string* picture : {w.pattern, w.depth}) {
    if (picture != nullptr && pcx::compruebapcx(picture->c_str()) != pcx::kCheckPassed) {
      return report_bad_picture(out, *picture);
    }
  }
  // rep has to be stored before allocate_store, because the pattern store is sized from it.
  stereo::state.rep = parse_setting(*w.repeticion);
  if (stereo::state.rep < kMinRep || stereo::state.rep > kMaxRep) {
    message_block(out, {std::string(kRepeticionLine)});
    return kExitFailure;
  }
  stereo::state.paralelo = parse_setting(*w.caso);
  // The value is unsigned, so one comparison covers both ends: "-1" parses to 65535 and is refused
  // too.
  if (stereo::state.paralelo > 1) {
    message_block(out, {std::string(kCasoLine)});
    return kExitFailure;
  }
  if (!start_graphics(out, console)) return kExitFailure;
  if (!stereo::allocate_store()) {
    screen::closegraph();
    message_block(out, {std::string(kMemoryLine)});
    return kExitFailure;
  }

  // The screen serves both pictures in turn. The pattern's pixels must be copied into the store
  // before the viewport is cleared and the depth picture is loaded for pantalla to convert in
  // place.
  if (w.pattern != nullptr) {
    pcx::cargapcx(w.pattern->c_str());
    stereo::copiapatron();
    screen::clearviewport();
    pcx::cargapcx(w.depth->c_str());
    pcx::cargapaleta(w.pattern->c_str());
  } else {
    pcx::cargapcx(w.depth->c_str());
    stereo::sorteapatron();
  }
  stereo::pantalla();
  // The result is kept rather than acted on at once, so that the beep and closegraph happen
  // whether or not the file was written.
  const bool saved = pcx::grabapcx(w.output->c_str());

  console.sound(kBeepHertz);
  console.delay(kBeepMs);
  console.nosound();
  screen::closegraph();
  if (!saved) {
    message_block(out, {with_argument(kSaveFailedLine, *w.output)});
    return kExitFailure;
  }
  message_block(out, {});
  return kExitDone;
}

}  // namespace

// Parsing stops at the first character that is not a digit and reports no error: " 60x" gives 60,
// while "abc" and an empty word give 0, which the caller's range check refuses for rep but accepts
// for paralelo.
std::uint16_t parse_setting(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && is_blank(word[i])) ++i;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  std::uint32_t value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(word[i] - '0');
  }
  // Unsigned subtraction wraps modulo 2^32, and the cast keeps the low 16 bits: "-1" becomes
  // 4294967295 and then 65535.
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value);
}

int run(std::span<const std::string> args, std::ostream& out, const Console& console) {
  const std::size_t count = args.size();
  // The count includes the program name in args[0], so four words select the random-dot run and
  // five the pattern run.
  if (count == 5) return do_run({nullptr, &args[1], &args[2], &args[3], &args[4]}, out, console);
  if (count == 6) return do_run({&args[1], &args[2], &args[3], &args[4], &args[5]}, out, console);
  muestrauso(out);
  escribedoc(out);
  return kExitFailure;
}

}  // namespace app
