// The animated GIF writer over giflib's encoder with an output function into memory.
#include "image/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace image {

namespace {

// GIF sizes are 16-bit fields.
constexpr std::uint32_t kGifMaxSide = 65535;

// giflib has no text for codes it does not know and returns null; the number is shown then.
std::string gif_reason(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? std::string("GIF encoder: ") + text : std::string("GIF encoder error ") + std::to_string(code);
}

}  // namespace

// Everything the encoder needs while a stream is open. It lives on the heap because giflib keeps
// its address as UserData, which must stay the same when start() moves the pointer into state_.
struct GifAnimation::State {
  const Sink* sink = nullptr;
  std::vector<std::uint8_t> bytes;
  GifFileType* gif = nullptr;
  std::vector<GifPixelType> line;

  // Lets each early return in start() release the encoder. The body runs before the members go, so
  // put_bytes can still use them while the closing bytes are written.
  ~State() { close(); }
  // Closing writes the end of the stream through put_bytes, so it can fail like any write. A
  // second call finds gif null and reports success.
  int close() {
    int code = E_GIF_SUCCEEDED;
    if (gif != nullptr && EGifCloseFile(gif, &code) == GIF_OK) code = E_GIF_SUCCEEDED;
    gif = nullptr;
    return code;
  }
};

namespace {

// The encoder's output function. A count smaller than asked tells giflib that the write failed, so
// a sink that returns false gives 0. With no sink set, the bytes gather in memory for finish().
int put_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* state = static_cast<GifAnimation::State*>(gif->UserData);
  if (count <= 0) return 0;
  if (*state->sink) {
    return (*state->sink)(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count))) ? count : 0;
  }
  state->bytes.insert(state->bytes.end(), bytes, bytes + count);
  return count;
}

}  // namespace

GifAnimation::GifAnimation(Sink sink) : sink_(std::move(sink)) {}
GifAnimation::~GifAnimation() = default;

// Works on a local state and stores it in state_ only after the whole header is written, so after
// a failure the animation still counts as not started.
Result<bool> GifAnimation::start(std::uint32_t width, std::uint32_t height, std::span<const Rgb> colours,
                                 unsigned delay_hundredths) {
  if (state_) return Error{Problem::bad_argument, "the animation is already started"};
  if (width == 0 || height == 0) return error_of(Problem::empty);
  if (width > kGifMaxSide || height > kGifMaxSide) {
    return Error{Problem::too_large, "a GIF is at most 65535 pixels wide and high"};
  }
  if (colours.empty() || colours.size() > kGifMaxColours) {
    return Error{Problem::bad_argument, "a GIF holds 1 to 256 colours, not " + std::to_string(colours.size())};
  }
  if (delay_hundredths > 65535) return Error{Problem::bad_argument, "the frame delay is too long for a GIF"};

  auto state = std::make_unique<State>();
  int code = 0;
  // Set before any output, since put_bytes looks at the sink on each write.
  state->sink = &sink_;
  state->gif = EGifOpen(state.get(), put_bytes, &code);
  if (state->gif == nullptr) return Error{Problem::out_of_memory, gif_reason(code)};
  // Asks for GIF89a, the version that has the loop and frame delay extensions.
  EGifSetGifVersion(state->gif, true);

  // The smallest table of 2^bits entries that holds the colours, as a GIF table has a power of
  // two: 5 colours give 3 bits and 8 entries, 256 give 8 bits, a single colour still takes 1 bit
  // and 2 entries.
  int bits = 1;
  while ((std::size_t{1} << bits) < colours.size()) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (map == nullptr) return error_of(Problem::out_of_memory);
  for (int i = 0; i < map->ColorCount; ++i) {
    // Entries past the given colours are filled with black; add_frame() refuses indices that would
    // reach them.
    const Rgb c = static_cast<std::size_t>(i) < colours.size() ? colours[static_cast<std::size_t>(i)] : Rgb{0, 0, 0};
    map->Colors[i] = GifColorType{c.r, c.g, c.b};
  }
  const int put = EGifPutScreenDesc(state->gif, static_cast<int>(width), static_cast<int>(height), bits, 0, map);
  GifFreeMapObject(map);  // the encoder keeps its own copy
  if (put != GIF_OK) return Error{Problem::bad_argument, gif_reason(state->gif->Error)};

  // Loop for ever: the application block NETSCAPE2.0 with sub-block 1 and count 0.
  static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(state->gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(state->gif, sizeof kApplication, kApplication) != GIF_OK ||
      EGifPutExtensionBlock(state->gif, sizeof kLoop, kLoop) != GIF_OK ||
      EGifPutExtensionTrailer(state->gif) != GIF_OK) {
    return Error{Problem::bad_argument, gif_reason(state->gif->Error)};
  }
  state->line.resize(width);
  state_ = std::move(state);
  width_ = width;
  height_ = height;
  colours_ = colours.size();
  delay_ = delay_hundredths;
  return true;
}

// Checks the whole frame before anything is written, so a refused frame leaves the stream as it
// was.
Result<bool> GifAnimation::add_frame(std::span<const std::uint16_t> indices) {
  if (!state_ || state_->gif == nullptr) return Error{Problem::bad_argument, "the animation is not started"};
  if (indices.size() != std::size_t{width_} * height_) {
    return Error{Problem::bad_argument, "a frame holds width x height indices"};
  }
  // With at most 256 colours, this also makes the later narrowing to one byte lossless.
  if (std::any_of(indices.begin(), indices.end(), [&](std::uint16_t i) { return i >= colours_; })) {
    return Error{Problem::bad_argument, "an index is past the colour table"};
  }
  GraphicsControlBlock control{};
  // Each frame stays on the canvas for the next to draw over, which is what makes it enough to
  // write a changed rectangle.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(delay_);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType block[4];
  EGifGCBToExtension(&control, block);
  // The rectangle written: the whole frame, or what changed since the last one.
  std::uint32_t left = 0, top = 0, right = width_, bottom = height_;  // right and bottom past the end
  if (changed_rectangles_ && frames_ != 0) {
    // Starts with an inverted box that the first difference sets right. In a 10 x 8 frame with
    // changes at column 3, row 2 and column 7, row 5, the result is left 3, top 2, right 8, bottom
    // 6: 5 x 4 pixels. Rows come in rising order, so last_row needs no max.
    std::uint32_t first_row = height_, last_row = 0, first_column = width_, last_column = 0;
    for (std::uint32_t y = 0; y < height_; ++y) {
      const std::size_t row = std::size_t{y} * width_;
      for (std::uint32_t x = 0; x < width_; ++x) {
        if (indices[row + x] == previous_[row + x]) continue;
        first_row = std::min(first_row, y);
        last_row = y;
        first_column = std::min(first_column, x);
        last_column = std::max(last_column, x);
      }
    }
    // Still at its starting value, so no pixel differed. An image is written all the same, because
    // the delay belongs to a frame and would be lost without one.
    if (first_row == height_) {
      right = bottom = 1;  // nothing changed: one pixel, as it was
    } else {
      left = first_column;
      top = first_row;
      right = last_column + 1;
      bottom = last_row + 1;
    }
  }
  GifFileType* gif = state_->gif;
  // The control block applies to the image that follows it, so it must go before the descriptor.
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof block, block) != GIF_OK ||
      EGifPutImageDesc(gif, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                       static_cast<int>(bottom - top), false, nullptr) != GIF_OK) {
    return Error{Problem::bad_argument, gif_reason(gif->Error)};
  }
  for (std::uint32_t y = top; y < bottom; ++y) {
    const auto row = indices.subspan(std::size_t{y} * width_ + left, right - left);
    // Narrows the 16-bit indices into the shared row buffer, which is a full frame wide and so
    // holds a row of any rectangle.
    std::transform(row.begin(), row.end(), state_->line.begin(),
                   [](std::uint16_t i) { return static_cast<GifPixelType>(i); });
    if (EGifPutLine(gif, state_->line.data(), static_cast<int>(right - left)) != GIF_OK) {
      return Error{Problem::bad_argument, gif_reason(gif->Error)};
    }
  }
  // Keeps the full frame, not just the rectangle, as the next comparison covers every pixel.
  if (changed_rectangles_) previous_.assign(indices.begin(), indices.end());
  ++frames_;
  return true;
}

// Closes first and takes the bytes afterwards, because closing still adds to them. With a sink the
// returned vector is empty, as the data has already gone there. If closing fails, state_ stays
// without an encoder, and further calls to add_frame() or finish() are refused.
Result<std::vector<std::uint8_t>> GifAnimation::finish() {
  if (!state_ || state_->gif == nullptr) return Error{Problem::bad_argument, "the animation is not started"};
  const int code = state_->close();
  if (code != E_GIF_SUCCEEDED) return Error{Problem::bad_argument, gif_reason(code)};
  std::vector<std::uint8_t> bytes = std::move(state_->bytes);
  state_.reset();
  return bytes;
}

}  // namespace image
