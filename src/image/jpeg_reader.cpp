// libjpeg decodes from the byte span (jpeg_mem_src); its errors and the warnings
// that mean damaged data come back through longjmp to one guarded call, and
// nothing is printed. As in the PNG reader, no C++ object with a destructor lives in
// a frame that a longjmp can skip: the frames between the guarded call and libjpeg
// hold plain values, and every step that builds a string or a vector runs in a
// helper that has returned before libjpeg is called again.
//
// An upright picture (orientation 1) goes to the sink row by row as it is decoded;
// any other orientation is gathered whole (one byte a channel) and handed over in
// the turned order once the last row is in.
#include "image/jpeg_reader.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which messages there are.
#include <jerror.h>

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/raster.h"

namespace image {

namespace detail {

namespace {

constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Little- or big-endian fields of a TIFF structure, each read only when it lies
// wholly inside the data.
struct TiffFields {
  std::span<const std::uint8_t> data;
  bool little = false;

  std::optional<std::uint32_t> u16(std::uint64_t at) const {
    if (at + 2 > data.size()) return std::nullopt;
    const std::uint32_t a = data[at], b = data[at + 1];
    return little ? (b << 8 | a) : (a << 8 | b);
  }
  std::optional<std::uint32_t> u32(std::uint64_t at) const {
    const auto high = u16(little ? at + 2 : at);
    const auto low = u16(little ? at : at + 2);
    if (!high || !low) return std::nullopt;
    return *high << 16 | *low;
  }
};

}  // namespace

unsigned exif_orientation(std::span<const std::uint8_t> app1) {
  if (app1.size() < kExifHeader.size() || !std::equal(kExifHeader.begin(), kExifHeader.end(), app1.begin())) return 1;
  TiffFields tiff{app1.subspan(kExifHeader.size())};
  if (tiff.data.size() < 8) return 1;
  if (tiff.data[0] == 'I' && tiff.data[1] == 'I') {
    tiff.little = true;
  } else if (!(tiff.data[0] == 'M' && tiff.data[1] == 'M')) {
    return 1;
  }
  if (tiff.u16(2) != 42u) return 1;
  const auto ifd = tiff.u32(4);
  if (!ifd) return 1;
  const auto entries = tiff.u16(*ifd);
  if (!entries) return 1;
  for (std::uint64_t i = 0; i < *entries; ++i) {
    const std::uint64_t entry = std::uint64_t{*ifd} + 2 + 12 * i;
    const auto tag = tiff.u16(entry);
    if (!tag) return 1;  // the directory runs past the segment
    if (*tag != kOrientationTag) continue;
    const auto type = tiff.u16(entry + 2);
    const auto count = tiff.u32(entry + 4);
    const auto value = tiff.u16(entry + 8);
    if (type != kShortType || count != 1u || !value || *value < 1 || *value > 8) return 1;
    return *value;
  }
  return 1;
}

}  // namespace detail

namespace {

// A progressive file may hold any number of scans, each a pass over the whole
// picture; a few kilobytes of empty scans would keep the decoder busy for minutes.
constexpr int kMaxScans = 500;

struct Context {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};

  int code = 0;                              // libjpeg's message code of the error
  std::array<char, JMSG_LENGTH_MAX> message{};
  std::optional<Error> failure;              // a check of ours that stopped the decoding

  ReadLimits limits;
  detail::RowSink* sink = nullptr;
  unsigned orientation = 1;
  unsigned channels = 1;                     // 1 grey or 3 RGB, what the sink receives
  bool cmyk = false;
  bool inverted = false;                     // CMYK stored inverted (an Adobe segment)
  std::uint32_t width = 0, height = 0;       // as stored
  std::uint32_t out_width = 0, out_height = 0;  // as seen

  std::vector<JSAMPLE> row;                  // one row as libjpeg gives it
  std::vector<std::uint16_t> samples;        // one row for the sink
  std::vector<std::uint8_t> whole;           // the stored picture, when it must be turned
};

Context* context_of(j_common_ptr common) { return static_cast<Context*>(common->client_data); }

[[noreturn]] void stop(j_common_ptr common) {
  Context* ctx = context_of(common);
  ctx->code = common->err->msg_code;
  (*common->err->format_message)(common, ctx->message.data());
  std::longjmp(ctx->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr common) { stop(common); }

// Warnings that mean the decoded pixels are not the file's stop the decoding;
// the rest (extra bytes before a marker, an unknown JFIF revision, ...) and the
// trace messages are ignored. Nothing is ever printed.
void on_message(j_common_ptr common, int level) {
  if (level >= 0) return;
  switch (common->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      stop(common);
    default:
      return;
  }
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr common) {
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaxScans) {
    Context* ctx = context_of(common);
    ctx->code = -1;
    std::snprintf(ctx->message.data(), ctx->message.size(), "more than %d scans", kMaxScans);
    std::longjmp(ctx->jump, 1);
  }
}

// ---- helpers with C++ objects; each returns before libjpeg runs again ---------

[[gnu::noinline]] bool fail(Context* ctx, std::optional<Error> error) {
  if (!error) return true;
  ctx->failure = std::move(error);
  return false;
}

[[gnu::noinline]] bool prepare(Context* ctx) {
  jpeg_decompress_struct& info = ctx->info;
  ctx->width = info.image_width;
  ctx->height = info.image_height;
  if (!fail(ctx, detail::check_size(ctx->width, ctx->height, ctx->limits))) return false;
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const unsigned o = detail::exif_orientation(std::span<const std::uint8_t>(m->data, m->data_length));
    if (o != 1) {
      ctx->orientation = o;
      break;
    }
  }
  const bool turned = ctx->orientation >= 5;
  ctx->out_width = turned ? ctx->height : ctx->width;
  ctx->out_height = turned ? ctx->width : ctx->height;
  if (!fail(ctx, detail::check_size(ctx->out_width, ctx->out_height, ctx->limits))) return false;

  unsigned components = 3;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      components = 1;
      ctx->channels = 1;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      components = 4;
      ctx->channels = 3;
      ctx->cmyk = true;
      ctx->inverted = info.saw_Adobe_marker != 0;
      break;
    default:
      info.out_color_space = JCS_RGB;
      ctx->channels = 3;
      break;
  }

  detail::SampleFormat format;
  format.channels = ctx->channels;
  format.maxval = 255;
  try {
    ctx->row.resize(std::size_t{ctx->width} * components);
    ctx->samples.resize(std::size_t{ctx->out_width} * ctx->channels);
    if (ctx->orientation != 1) ctx->whole.resize(std::size_t{ctx->width} * ctx->height * ctx->channels);
  } catch (const std::bad_alloc&) {
    return fail(ctx, error_of(Problem::out_of_memory));
  }
  return fail(ctx, ctx->sink->begin(ctx->out_width, ctx->out_height, format, false));
}

std::uint8_t cmyk_channel(unsigned c, unsigned k, bool inverted) {
  if (!inverted) {
    c = 255 - c;
    k = 255 - k;
  }
  return static_cast<std::uint8_t>((c * k + 127) / 255);
}

// The row libjpeg has just given, as the sink's samples (1 or 3 a pixel), written to
// `out`.
template <typename Sample>
void convert_row(const Context* ctx, Sample* out) {
  const JSAMPLE* in = ctx->row.data();
  const std::size_t n = ctx->width;
  if (ctx->cmyk) {
    for (std::size_t x = 0; x < n; ++x, in += 4, out += 3) {
      out[0] = cmyk_channel(in[0], in[3], ctx->inverted);
      out[1] = cmyk_channel(in[1], in[3], ctx->inverted);
      out[2] = cmyk_channel(in[2], in[3], ctx->inverted);
    }
  } else {
    std::copy(in, in + n * ctx->channels, out);
  }
}

[[gnu::noinline]] bool deliver(Context* ctx, std::uint32_t y) {
  if (ctx->orientation == 1) {
    convert_row(ctx, ctx->samples.data());
    return fail(ctx, ctx->sink->put(ctx->samples, y, 0, 1));
  }
  convert_row(ctx, ctx->whole.data() + std::size_t{y} * ctx->width * ctx->channels);
  return true;
}

// The gathered picture, row by row as it is meant to be seen. For a seen pixel
// (x, y) of a stored picture W x H, the stored pixel is:
//   2 (W-1-x, y)  3 (W-1-x, H-1-y)  4 (x, H-1-y)
//   5 (y, x)      6 (y, H-1-x)      7 (W-1-y, H-1-x)  8 (W-1-y, x)
[[gnu::noinline]] bool hand_over_turned(Context* ctx) {
  const std::uint32_t w = ctx->width, h = ctx->height;
  const unsigned c = ctx->channels;
  for (std::uint32_t y = 0; y < ctx->out_height; ++y) {
    std::uint16_t* out = ctx->samples.data();
    for (std::uint32_t x = 0; x < ctx->out_width; ++x, out += c) {
      std::uint32_t sx = x, sy = y;
      switch (ctx->orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      const std::uint8_t* in = ctx->whole.data() + (std::size_t{sy} * w + sx) * c;
      for (unsigned i = 0; i < c; ++i) out[i] = in[i];
    }
    if (!fail(ctx, ctx->sink->put(ctx->samples, y, 0, 1))) return false;
  }
  return true;
}

// ---- the libjpeg calls: only plain values live here --------------------------

bool decode_steps(Context* ctx, std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct* info = &ctx->info;
  jpeg_create_decompress(info);  // keeps the error manager and client_data set before it
  // What the decoder may take beside the picture: progressive files keep every
  // coefficient, 2 bytes a sample, until the last scan.
  const std::uint64_t budget = ctx->limits.max_pixels * 16 + (std::uint64_t{64} << 20);
  info->mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(budget, LONG_MAX));
  info->progress = &ctx->progress;
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(info, TRUE);
  if (!prepare(ctx)) return false;
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    const std::uint32_t y = info->output_scanline;
    JSAMPROW rows[1] = {ctx->row.data()};
    if (jpeg_read_scanlines(info, rows, 1) != 1) {
      ctx->code = JWRN_JPEG_EOF;
      return false;
    }
    if (!deliver(ctx, y)) return false;
  }
  // What follows the last row is not read: libjpeg has already looked ahead for the
  // end marker while decoding it, and a file without one reads as cut short.
  if (ctx->orientation != 1 && !hand_over_turned(ctx)) return false;
  return true;
}

bool guarded_decode(Context* ctx, std::span<const std::uint8_t> bytes) {
  if (setjmp(ctx->jump) != 0) return false;
  return decode_steps(ctx, bytes);
}

std::optional<Error> decode(std::span<const std::uint8_t> bytes, const ReadLimits& limits, detail::RowSink& sink) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return Error{Problem::unknown_format, "not a JPEG picture"};
  Context ctx;
  ctx.limits = limits;
  ctx.sink = &sink;
  ctx.info.err = jpeg_std_error(&ctx.errors);
  ctx.info.client_data = &ctx;
  ctx.errors.error_exit = on_error;
  ctx.errors.emit_message = on_message;
  ctx.errors.output_message = on_output;
  ctx.progress.progress_monitor = on_progress;
  const bool decoded = guarded_decode(&ctx, bytes);
  jpeg_destroy_decompress(&ctx.info);

  if (ctx.failure) return ctx.failure;
  if (!decoded) {
    // libjpeg words damage as "Corrupt JPEG data: ...", which the reason already says.
    std::string detail(ctx.message.data());
    constexpr std::string_view kPrefix = "Corrupt JPEG data: ";
    if (detail.starts_with(kPrefix)) detail.erase(0, kPrefix.size());
    switch (ctx.code) {
      case JWRN_JPEG_EOF: return Error{Problem::truncated, "truncated JPEG data"};
      case JERR_OUT_OF_MEMORY:
      case JERR_NO_BACKING_STORE: return error_of(Problem::out_of_memory);
      case JERR_BAD_PRECISION:
      case JERR_CONVERSION_NOTIMPL:
      case JERR_NOT_COMPILED: return Error{Problem::unsupported, "unsupported JPEG data (" + detail + ")"};
      default: return Error{Problem::corrupt, "corrupt JPEG data (" + detail + ")"};
    }
  }
  return sink.finish();
}

}  // namespace

Result<DepthMap> read_jpeg_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  DepthMap map;
  detail::DepthSink sink(map);
  if (auto e = decode(bytes, limits, sink)) return *std::move(e);
  return map;
}

Result<ColourPicture> read_jpeg_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  ColourPicture picture;
  detail::ColourSink sink(picture);
  if (auto e = decode(bytes, limits, sink)) return *std::move(e);
  return picture;
}

}  // namespace image
