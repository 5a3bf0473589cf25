// libpng drives the decoding through a read callback over the byte span; its
// errors come back through longjmp to one guarded call. No C++ object with a
// destructor lives in a frame that a longjmp can skip: the frames between the
// guarded call and libpng hold only plain pointers, and every step that builds a
// string or a vector runs in a helper that has returned before libpng is called
// again. Samples are taken as stored (packing only spreads 1, 2 and 4-bit samples
// into bytes), so the conversions to the views see the file's exact values.
#include "image/png_reader.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "image/raster.h"

namespace image {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kIhdrEnd = 24;  // signature, chunk length and type, width and height
// Compressed text that inflates past this is dropped, so that a few kilobytes
// cannot unpack into gigabytes. A stored chunk costs what it occupies in the
// data, which precheck() makes sure are there.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxAncillaryChunks = 1000;  // text, sPLT and unknown chunks kept

struct Context {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  ReadLimits limits;
  detail::RowSink* sink = nullptr;
  Metadata* metadata = nullptr;

  bool truncated = false;             // the read callback ran out of data
  std::array<char, 160> message{};    // libpng's last error text
  std::optional<Error> failure;       // a check of ours that stopped the decoding

  detail::SampleFormat format;
  std::vector<png_byte> row;          // one row as libpng gives it
  std::vector<std::uint16_t> samples; // the same row as samples
};

std::uint32_t big_endian32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

[[noreturn]] void on_error(png_structp png, png_const_charp text) {
  auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
  std::strncpy(ctx->message.data(), text != nullptr ? text : "", ctx->message.size() - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
  auto* ctx = static_cast<Context*>(png_get_io_ptr(png));
  if (count > ctx->bytes.size() - ctx->position) {
    ctx->truncated = true;
    png_error(png, "truncated");
  }
  std::memcpy(out, ctx->bytes.data() + ctx->position, count);
  ctx->position += count;
}

// ---- helpers with C++ objects; each returns before libpng runs again ----------

[[gnu::noinline]] bool fail(Context* ctx, std::optional<Error> error) {
  if (!error) return true;
  ctx->failure = std::move(error);
  return false;
}

// `bit_depth` is the file's: after png_read_update_info libpng reports the
// unpacked depth of 8.
[[gnu::noinline]] bool prepare(png_structp png, png_infop info, int bit_depth, Context* ctx) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!fail(ctx, detail::check_size(width, height, ctx->limits))) return false;

  const int colour_type = png_get_color_type(png, info);
  detail::SampleFormat& f = ctx->format;
  f = detail::SampleFormat{};
  f.maxval = (1u << bit_depth) - 1;
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: f.channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: f.channels = 2; break;
    case PNG_COLOR_TYPE_RGB: f.channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: f.channels = 4; break;
    case PNG_COLOR_TYPE_PALETTE: f.channels = 1; f.indexed = true; break;
    default: return fail(ctx, Error{Problem::unsupported, "unsupported PNG colour type"});
  }

  png_bytep trans_alpha = nullptr;
  int trans_count = 0;
  png_color_16p trans_colour = nullptr;
  const bool has_trns = png_get_tRNS(png, info, &trans_alpha, &trans_count, &trans_colour) != 0;
  if (f.indexed) {
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) == 0 || entries <= 0)
      return fail(ctx, Error{Problem::corrupt, "corrupt PNG data (no palette)"});
    for (int i = 0; i < entries; ++i) f.palette.push_back(Rgb{palette[i].red, palette[i].green, palette[i].blue});
    if (has_trns && trans_alpha != nullptr && trans_count > 0)
      f.palette_alpha.assign(trans_alpha, trans_alpha + std::min(trans_count, entries));
  } else if (has_trns && trans_colour != nullptr) {
    if (f.channels == 1) f.transparent = std::array<std::uint16_t, 3>{trans_colour->gray, 0, 0};
    if (f.channels == 3)
      f.transparent = std::array<std::uint16_t, 3>{trans_colour->red, trans_colour->green, trans_colour->blue};
  }

  try {
    ctx->row.resize(png_get_rowbytes(png, info));
    ctx->samples.resize(std::size_t{width} * f.channels);
  } catch (const std::bad_alloc&) {
    return fail(ctx, error_of(Problem::out_of_memory));
  }
  const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  return fail(ctx, ctx->sink->begin(width, height, f, interlaced));
}

[[gnu::noinline]] bool deliver(Context* ctx, std::uint32_t pixels, int bit_depth, std::uint32_t y, std::uint32_t x0,
                               std::uint32_t dx) {
  const std::size_t count = std::size_t{pixels} * ctx->format.channels;
  const png_byte* in = ctx->row.data();
  std::uint16_t* out = ctx->samples.data();
  if (bit_depth == 16) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>((in[2 * i] << 8) | in[2 * i + 1]);
  } else {
    std::copy(in, in + count, out);
  }
  return fail(ctx, ctx->sink->put(std::span(ctx->samples.data(), count), y, x0, dx));
}

[[gnu::noinline]] void collect_metadata(png_structp png, png_infop info, Context* ctx) {
  Metadata& m = *ctx->metadata;
  png_textp text = nullptr;
  int count = 0;
  if (png_get_text(png, info, &text, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      const std::size_t length = text[i].compression >= PNG_ITXT_COMPRESSION_NONE ? text[i].itxt_length
                                                                                   : text[i].text_length;
      m.text.push_back(TextEntry{text[i].key != nullptr ? text[i].key : "",
                                 text[i].text != nullptr ? std::string(text[i].text, length) : std::string()});
    }
  }
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER)
    m.density = PixelDensity{x, y};
}

// ---- the libpng calls: only plain values live here ---------------------------

bool decode_steps(png_structp png, png_infop info, Context* ctx) {
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);  // the size check is ours, with our wording
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxAncillaryChunks);
  png_set_read_fn(png, ctx, read_bytes);
  png_read_info(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (bit_depth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  if (!prepare(png, info, bit_depth, ctx)) return false;

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7) {
    // Without interlace handling libpng hands over each pass as its own small
    // picture and skips the passes that hold no pixel; their pixels go straight
    // to their places.
    for (int pass = 0; pass < 7; ++pass) {
      const png_uint_32 columns = PNG_PASS_COLS(width, pass);
      const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
      if (columns == 0 || rows == 0) continue;
      for (png_uint_32 r = 0; r < rows; ++r) {
        png_read_row(png, ctx->row.data(), nullptr);
        if (!deliver(ctx, columns, bit_depth, PNG_ROW_FROM_PASS_ROW(r, pass), PNG_PASS_START_COL(pass),
                     1u << PNG_PASS_COL_SHIFT(pass)))
          return false;
      }
    }
  } else {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, ctx->row.data(), nullptr);
      if (!deliver(ctx, width, bit_depth, y, 0, 1)) return false;
    }
  }
  png_read_end(png, info);
  collect_metadata(png, info, ctx);
  return true;
}

bool guarded_decode(png_structp png, png_infop info, Context* ctx) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  return decode_steps(png, info, ctx);
}

bool mentions(const char* text, const char* word) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(word) != std::string::npos;
}

// What the bytes tell before libpng sees them: not a PNG, a size refused at once,
// or a chunk that claims more bytes than the data hold. libpng sizes its buffer
// for an ancillary chunk from the claimed length before it reads the chunk, so
// without this walk a few bytes could make it allocate 2 GB.
//
//   chunk:  length (4 bytes, big-endian, at most 2^31 - 1) | type (4) | data | CRC (4)
std::optional<Error> precheck(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  const std::size_t n = std::min(bytes.size(), kSignature.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), kSignature.begin()) ||
      bytes.empty())
    return Error{Problem::unknown_format, "not a PNG picture"};
  const Error truncated{Problem::truncated, "truncated PNG data"};
  if (bytes.size() < kIhdrEnd) return truncated;
  if (std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    // A header whose checksum fails is damaged: its size is not to be believed, nor
    // reported as the picture's.
    constexpr std::size_t kIhdrChunkEnd = 8 + 8 + 13 + 4;  // signature, length and type, data, CRC
    if (big_endian32(bytes, 8) == 13 && bytes.size() >= kIhdrChunkEnd &&
        crc32(0, bytes.data() + 12, 4 + 13) != big_endian32(bytes, 29)) {
      return Error{Problem::corrupt, "corrupt PNG data (the header chunk IHDR fails its checksum: the file is damaged)"};
    }
    if (auto e = detail::check_size(big_endian32(bytes, 16), big_endian32(bytes, 20), limits)) return e;
  }
  for (std::size_t at = kSignature.size(); at + 8 <= bytes.size();) {
    const std::uint64_t length = big_endian32(bytes, at);
    if (length > 0x7fffffff) return Error{Problem::corrupt, "corrupt PNG data (chunk length out of range)"};
    if (at + 12 + length > bytes.size()) return truncated;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return std::nullopt;
}

std::optional<Error> decode(std::span<const std::uint8_t> bytes, const ReadLimits& limits, detail::RowSink& sink,
                            Metadata& metadata) {
  if (auto e = precheck(bytes, limits)) return e;
  Context ctx;
  ctx.bytes = bytes;
  ctx.limits = limits;
  ctx.sink = &sink;
  ctx.metadata = &metadata;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
  if (png == nullptr) return error_of(Problem::out_of_memory);
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return error_of(Problem::out_of_memory);
  }
  const bool decoded = guarded_decode(png, info, &ctx);
  png_destroy_read_struct(&png, &info, nullptr);

  if (ctx.failure) return ctx.failure;
  if (!decoded) {
    if (ctx.truncated) return Error{Problem::truncated, "truncated PNG data"};
    // libpng's own allocations fail as "out of memory", zlib's decompressor as
    // "insufficient memory".
    if (mentions(ctx.message.data(), "out of memory") || mentions(ctx.message.data(), "insufficient memory")) {
      return error_of(Problem::out_of_memory);
    }
    return Error{Problem::corrupt, std::string("corrupt PNG data (") + ctx.message.data() + ")"};
  }
  return sink.finish();
}

}  // namespace

Result<DepthMap> read_png_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  DepthMap map;
  detail::DepthSink sink(map);
  if (auto e = decode(bytes, limits, sink, map.metadata)) return *std::move(e);
  return map;
}

Result<ColourPicture> read_png_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  ColourPicture picture;
  detail::ColourSink sink(picture);
  if (auto e = decode(bytes, limits, sink, picture.metadata)) return *std::move(e);
  return picture;
}

}  // namespace image
