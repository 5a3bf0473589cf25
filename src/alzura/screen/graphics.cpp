// Start and end of graphics, result codes and their texts.
#include "alzura/screen/graphics.h"

namespace screen {

// Runs a graphics session over the adapter model. registerbgidriver has to succeed before
// initgraph, which saves the current mode, switches to 640x480 and marks the session active until
// closegraph. Failures are left in state.graphics.result for graphresult to collect, and
// grapherrormsg turns such a code into text without needing the state.
const Driver EGAVGA{"EGAVGA.BGI"};

namespace {

constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grFontNotFound = -8;
constexpr int grInvalidFont = -13;
constexpr const char* kFontFileName = "";  // no font is ever loaded

// Texts ending in an open parenthesis are completed by grapherrormsg; nullptr marks a code without
// a text, such as -15.
const char* fixed_text(int code) {
  switch (code) {
    case 0: return "No error";
    case -1: return "(BGI) graphics not installed";
    case -2: return "Graphics hardware not detected";
    case -3: return "Device driver file not found (";
    case -4: return "Invalid device driver file (";
    case -5: return "Not enough memory to load driver";
    case -6: return "Out of memory in scan fill";
    case -7: return "Out of memory in flood fill";
    case -8: return "Font file not found (";
    case -9: return "Not enough memory to load font";
    case -10: return "Invalid graphics mode for selected driver";
    case -11: return "Graphics error";
    case -12: return "Graphics I/O error";
    case -13: return "Invalid font file (";
    case -14: return "Invalid font number";
    case -16: return "Invalid Printer Initialize";
    case -17: return "Printer Module Not Linked";
    case -18: return "Invalid File Version Number";
    default: return nullptr;
  }
}

}  // namespace

int registerbgidriver(State& state, const Driver& driver) {
  // Drivers are told apart by address, so a copy of EGAVGA with the same file name is refused.
  if (&driver != &EGAVGA) {
    state.graphics.result = grInvalidDriver;
    return grInvalidDriver;
  }
  state.graphics.driver_registered = true;
  return kVgaDriver;
}

void initgraph(State& state, int* graphdriver, int* graphmode, const char* /*driver_directory*/,
               int adapter_status) {
  // Tested before the driver, so the adapter's code wins when both would fail. Either early return
  // leaves the mode and the picture as they were.
  if (adapter_status != grOk) {
    state.graphics.result = adapter_status;
    *graphdriver = adapter_status;
    return;
  }
  if (!state.graphics.driver_registered) {
    // Only linked drivers exist; without one the driver file would be needed.
    state.graphics.result = grFileNotFound;
    *graphdriver = grFileNotFound;
    return;
  }
  if (*graphdriver == kDetect) {
    *graphdriver = kVgaDriver;
    *graphmode = kVgaHighMode;
  }
  // Has to come before bios_set_mode, which overwrites video_mode.
  state.graphics.saved_text_mode = state.video_mode;
  bios_set_mode(state, kGraphicsMode);
  state.graphics.active = true;
  state.graphics.result = grOk;
}

int graphresult(State& state) {
  // The code is copied first because the read itself clears it; a second call returns grOk.
  const int code = state.graphics.result;
  state.graphics.result = grOk;
  return code;
}

std::string grapherrormsg(int code) {
  const char* text = fixed_text(code);
  if (text == nullptr) {
    // The code is shown as an unsigned 16-bit number, so -15 gives "Graphics error (65521)".
    return "Graphics error (" + std::to_string(static_cast<std::uint16_t>(code)) + ")";
  }
  std::string message = text;
  // Code -3 becomes "Device driver file not found (EGAVGA.BGI)".
  if (code == grFileNotFound || code == grInvalidDriver) message += std::string(EGAVGA.file_name) + ")";
  if (code == grFontNotFound || code == grInvalidFont) message += std::string(kFontFileName) + ")";
  return message;
}

void clearviewport(State& state) { state.memory.clear(); }

void closegraph(State& state) {
  // Without an active session there is no mode to go back to, so a repeated call changes nothing.
  if (!state.graphics.active) return;
  state.graphics.active = false;
  state.video_mode = state.graphics.saved_text_mode;
}

}  // namespace screen
