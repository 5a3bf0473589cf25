// libpng writes the chunks before the image data through a callback that appends
// to the output vector; its errors come back through longjmp to one guarded call,
// with the same care as the reader: the frames a longjmp can skip hold only plain
// values, and everything that allocates (text records) is made before libpng
// starts. The image data and the end are written here: the filtered rows go in
// fixed blocks, each deflated as a stream of its own (primed with the 32 KiB of
// data before it) on a pool of threads and ended on a byte boundary, and the
// blocks are joined behind one zlib header with the checksum of the whole. Blocks
// never depend on the thread count, so neither do the bytes.
#include "image/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "image/write_checks.h"

namespace image {

namespace {

constexpr std::size_t kMaxKeyLength = 79;
constexpr double kMetresPerInch = 0.0254;
// The zlib level of palette pictures; the others have zlib's default (6).
constexpr int kPaletteCompressionLevel = 4;
constexpr int kFilteredCompressionLevel = 6;
// Rows a block of image data holds, whatever the thread count.
constexpr std::uint32_t kBlockRows = 64;
// Deflate's window: what a block may refer back to.
constexpr std::size_t kWindow = std::size_t{1} << 15;
// The most image data one IDAT chunk holds.
constexpr std::size_t kChunkData = std::size_t{1} << 16;

enum class Kind { palette, rgb, grey8, grey16 };

struct Context {
  std::uint32_t width = 0, height = 0;
  Kind kind = Kind::rgb;
  int bit_depth = 8;
  std::span<const std::uint16_t> pixels;
  std::span<const Rgb> colours;

  std::vector<png_color> palette;
  std::vector<png_text> text;         // points into the options' strings
  std::optional<png_uint_32> pixels_per_metre;
  std::size_t row_bytes = 0;       // a packed row, without its filter type byte
  std::size_t bytes_per_pixel = 1;  // the distance the filters look back, in bytes

  std::vector<std::uint8_t>* out = nullptr;
  bool out_of_memory = false;
  std::array<char, 160> message{};
};

[[noreturn]] void on_error(png_structp png, png_const_charp text) {
  auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
  std::strncpy(ctx->message.data(), text != nullptr ? text : "", ctx->message.size() - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void write_bytes(png_structp png, png_bytep data, std::size_t count) {
  auto* ctx = static_cast<Context*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    ctx->out->insert(ctx->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) {
    ctx->out_of_memory = true;
    png_error(png, "out of memory");
  }
}

void flush_nothing(png_structp) {}

std::optional<Error> check_key(const std::string& key) {
  const auto bad = [&](const char* why) {
    return Error{Problem::bad_argument, "text key \"" + key.substr(0, kMaxKeyLength) + "\" " + why};
  };
  if (key.empty() || key.size() > kMaxKeyLength) return bad("not 1 to 79 characters long");
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (!((c >= 32 && c <= 126) || c >= 161)) return bad("holds a character that is not printable Latin-1");
    if (c == ' ' && (i == 0 || i + 1 == key.size() || key[i + 1] == ' '))
      return bad("has a leading, trailing or double space");
  }
  return std::nullopt;
}

std::optional<Error> prepare_options(const WriteOptions& options, Context& ctx) {
  for (const TextEntry& entry : options.text) {
    if (auto e = check_key(entry.key)) return e;
    if (entry.value.find('\0') != std::string::npos)
      return Error{Problem::bad_argument, "text value of \"" + entry.key + "\" holds a NUL byte"};
    png_text t{};
    t.key = const_cast<char*>(entry.key.c_str());
    t.text = const_cast<char*>(entry.value.c_str());
    const bool ascii = std::all_of(entry.value.begin(), entry.value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 128; });
    if (ascii) {
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      t.text_length = entry.value.size();
    } else {
      t.compression = PNG_ITXT_COMPRESSION_NONE;
      t.itxt_length = entry.value.size();
      t.lang = const_cast<char*>("");
      t.lang_key = const_cast<char*>("");
    }
    ctx.text.push_back(t);
  }
  if (options.dpi) {
    const double ppm = std::round(*options.dpi / kMetresPerInch);
    if (!std::isfinite(ppm) || ppm < 1 || ppm > 0x7fffffff)
      return Error{Problem::bad_argument, "resolution of " + std::to_string(*options.dpi) + " dpi"};
    ctx.pixels_per_metre = static_cast<png_uint_32>(ppm);
  }
  return std::nullopt;
}

int palette_depth(std::size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// Fills `out` (row_bytes long) with row y in the file's layout.
void pack_row(const Context& ctx, std::uint32_t y, png_byte* out) {
  const std::uint16_t* in = ctx.pixels.data() + std::size_t{y} * ctx.width;
  switch (ctx.kind) {
    case Kind::palette: {
      // Indices are below 2^bits: the table of colours has at most that many.
      const int bits = ctx.bit_depth;
      const std::uint32_t width = ctx.width;
      if (bits == 8) {
        for (std::uint32_t x = 0; x < width; ++x) out[x] = static_cast<png_byte>(in[x]);
      } else if (bits == 4) {
        std::uint32_t x = 0;
        for (; x + 1 < width; x += 2) out[x / 2] = static_cast<png_byte>(in[x] << 4 | in[x + 1]);
        if (x < width) out[x / 2] = static_cast<png_byte>(in[x] << 4);
      } else {
        const unsigned per_byte = 8 / static_cast<unsigned>(bits);
        std::fill(out, out + ctx.row_bytes, png_byte{0});
        for (std::uint32_t x = 0; x < width; ++x) {
          const unsigned shift = 8 - static_cast<unsigned>(bits) * (x % per_byte + 1);
          out[x / per_byte] = static_cast<png_byte>(out[x / per_byte] | (in[x] << shift));
        }
      }
      break;
    }
    case Kind::rgb:
      for (std::uint32_t x = 0; x < ctx.width; ++x) {
        const Rgb c = ctx.colours[in[x]];
        out[3 * x] = c.r;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.b;
      }
      break;
    case Kind::grey8:
      for (std::uint32_t x = 0; x < ctx.width; ++x)
        out[x] = static_cast<png_byte>((std::uint32_t{in[x]} * 255 + 32767) / 65535);
      break;
    case Kind::grey16:
      for (std::uint32_t x = 0; x < ctx.width; ++x) {
        out[2 * x] = static_cast<png_byte>(in[x] >> 8);
        out[2 * x + 1] = static_cast<png_byte>(in[x] & 0xFF);
      }
      break;
  }
}

// ---- the filters -------------------------------------------------------------

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Writes row `cur` (after `prev`, zeros above the first row) with filter type
// `type` to out[0..n).
void apply_filter(int type, const png_byte* cur, const png_byte* prev, std::size_t n, std::size_t bpp,
                  png_byte* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const int x = cur[i];
    const int a = i >= bpp ? cur[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = paeth(a, b, c); break;
      default: break;
    }
    out[i] = static_cast<png_byte>(x - predicted);
  }
}

// The heuristic of the usual encoders: the filter whose bytes, read as signed,
// have the smallest sum of magnitudes; the lower type on a tie.
std::uint64_t signed_magnitudes(const png_byte* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
  return sum;
}

// ---- the image data ------------------------------------------------------------

struct Block {
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  uLong length = 0;  // filtered bytes
  bool failed = false;
  bool out_of_memory = false;
};

// A worker's buffers and deflate stream, reused from block to block.
class BlockCoder {
 public:
  explicit BlockCoder(const Context& ctx) : ctx_(ctx) {}
  BlockCoder(const BlockCoder&) = delete;
  BlockCoder& operator=(const BlockCoder&) = delete;
  ~BlockCoder() {
    if (ready_) deflateEnd(&stream_);
  }

  void code(std::uint32_t index, std::uint32_t blocks, Block& block) {
    try {
      code_block(index, index + 1 == blocks, block);
    } catch (const std::bad_alloc&) {
      block.failed = true;
      block.out_of_memory = true;
    }
  }

 private:
  // zlib's status: Z_OK, or Z_MEM_ERROR when its state could not be allocated.
  int start() {
    if (ready_) return deflateReset(&stream_);
    const bool palette = ctx_.kind == Kind::palette;
    const int status = deflateInit2(&stream_, palette ? kPaletteCompressionLevel : kFilteredCompressionLevel,
                                    Z_DEFLATED, -15, 8, palette ? Z_DEFAULT_STRATEGY : Z_FILTERED);
    ready_ = status == Z_OK;
    return status;
  }

  void code_block(std::uint32_t index, bool last, Block& block) {
    const std::size_t n = ctx_.row_bytes;
    const std::uint32_t first = index * kBlockRows;
    const std::uint32_t end = std::min(ctx_.height, first + kBlockRows);
    const bool filtered = ctx_.kind != Kind::palette;
    // The rows just above the block are filtered again to be its dictionary: each
    // block starts with the window a single stream would have had.
    const auto lead = static_cast<std::uint32_t>(
        std::min<std::size_t>(first, (kWindow + n) / (n + 1)));
    const std::uint32_t from = first - lead;
    filtered_.resize(std::size_t{end - from} * (n + 1));
    prev_.assign(n, 0);
    cur_.resize(n);
    if (filtered) {
      trial_.resize(n);
      if (from > 0) pack_row(ctx_, from - 1, prev_.data());
    }
    png_byte* out = filtered_.data();
    for (std::uint32_t y = from; y < end; ++y, out += n + 1) {
      pack_row(ctx_, y, cur_.data());
      if (!filtered) {
        out[0] = 0;
        std::copy(cur_.begin(), cur_.end(), out + 1);
        continue;
      }
      std::uint64_t best = 0;
      for (int type = 0; type < 5; ++type) {
        apply_filter(type, cur_.data(), prev_.data(), n, ctx_.bytes_per_pixel, trial_.data());
        const std::uint64_t sum = signed_magnitudes(trial_.data(), n);
        if (type == 0 || sum < best) {
          best = sum;
          out[0] = static_cast<png_byte>(type);
          std::copy(trial_.begin(), trial_.end(), out + 1);
        }
      }
      std::swap(prev_, cur_);
    }
    const std::size_t lead_bytes = std::size_t{lead} * (n + 1);
    const png_byte* data = filtered_.data() + lead_bytes;
    const std::size_t size = filtered_.size() - lead_bytes;
    block.length = static_cast<uLong>(size);
    block.adler = adler32(1, data, static_cast<uInt>(size));
    if (const int status = start(); status != Z_OK) {
      block.failed = true;
      block.out_of_memory = status == Z_MEM_ERROR;
      return;
    }
    if (lead_bytes > 0) {
      const std::size_t dictionary = std::min(kWindow, lead_bytes);
      if (deflateSetDictionary(&stream_, data - dictionary, static_cast<uInt>(dictionary)) != Z_OK) {
        block.failed = true;
        return;
      }
    }
    // Deflated into the worker's buffer first: the block keeps only what it needs.
    deflated_.resize(deflateBound(&stream_, static_cast<uLong>(size)) + 16);
    stream_.next_in = const_cast<png_byte*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    std::size_t written = 0;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      stream_.next_out = deflated_.data() + written;
      stream_.avail_out = static_cast<uInt>(deflated_.size() - written);
      const int status = deflate(&stream_, flush);
      written = deflated_.size() - stream_.avail_out;
      if (status == Z_STREAM_ERROR) {
        block.failed = true;
        return;
      }
      if (stream_.avail_in == 0 && stream_.avail_out > 0 && (!last || status == Z_STREAM_END)) break;
      deflated_.resize(deflated_.size() * 2);
    }
    block.deflated.assign(deflated_.begin(), deflated_.begin() + static_cast<std::ptrdiff_t>(written));
  }

  const Context& ctx_;
  z_stream stream_{};
  bool ready_ = false;
  std::vector<png_byte> filtered_, prev_, cur_, trial_, deflated_;
};

// Codes every block on up to `threads` threads (the caller's among them).
void code_blocks(const Context& ctx, std::vector<Block>& blocks, unsigned threads) {
  const auto count = static_cast<std::uint32_t>(blocks.size());
  std::atomic<std::uint32_t> next{0};
  auto work = [&] {
    BlockCoder coder(ctx);
    for (std::uint32_t i = next++; i < count; i = next++) coder.code(i, count, blocks[i]);
  };
  std::vector<std::thread> pool;
  const unsigned helpers = std::min<unsigned>(std::max(threads, 1u), count) - 1;
  for (unsigned t = 0; t < helpers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the same blocks, the same bytes
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  work();
  for (std::thread& thread : pool) thread.join();
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  out.insert(out.end(), bytes, bytes + 4);
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + at, static_cast<uInt>(4 + size));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// The zlib stream of the joined blocks as IDAT chunks, then IEND.
void put_image_data(std::vector<std::uint8_t>& out, const Context& ctx, const std::vector<Block>& blocks) {
  std::size_t total = 6;
  for (const Block& block : blocks) total += block.deflated.size();
  std::vector<std::uint8_t> stream;
  stream.reserve(total);
  // The header: deflate with a 32 KiB window, the level class of zlib's own header.
  const unsigned level_class = ctx.kind == Kind::palette ? 1 : 2;
  unsigned header = 0x78u << 8 | level_class << 6;
  header += 31 - header % 31;
  stream.push_back(static_cast<std::uint8_t>(header >> 8));
  stream.push_back(static_cast<std::uint8_t>(header & 0xFF));
  uLong adler = 1;
  for (const Block& block : blocks) {
    stream.insert(stream.end(), block.deflated.begin(), block.deflated.end());
    adler = adler32_combine(adler, block.adler, static_cast<z_off_t>(block.length));
  }
  put_u32(stream, static_cast<std::uint32_t>(adler));
  out.reserve(out.size() + stream.size() + (stream.size() / kChunkData + 2) * 12);
  for (std::size_t at = 0; at < stream.size(); at += kChunkData)
    put_chunk(out, "IDAT", stream.data() + at, std::min(kChunkData, stream.size() - at));
  put_chunk(out, "IEND", nullptr, 0);
}

// ---- the libpng calls: only plain values live here ---------------------------

void encode_steps(png_structp png, png_infop info, Context* ctx) {
  png_set_write_fn(png, ctx, write_bytes, flush_nothing);
  int colour_type = PNG_COLOR_TYPE_RGB;
  if (ctx->kind == Kind::palette) colour_type = PNG_COLOR_TYPE_PALETTE;
  if (ctx->kind == Kind::grey8 || ctx->kind == Kind::grey16) colour_type = PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, ctx->width, ctx->height, ctx->bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (ctx->kind == Kind::palette)
    png_set_PLTE(png, info, ctx->palette.data(), static_cast<int>(ctx->palette.size()));
  if (!ctx->text.empty()) png_set_text(png, info, ctx->text.data(), static_cast<int>(ctx->text.size()));
  if (ctx->pixels_per_metre)
    png_set_pHYs(png, info, *ctx->pixels_per_metre, *ctx->pixels_per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
}

bool guarded_encode(png_structp png, png_infop info, Context* ctx) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  encode_steps(png, info, ctx);
  return true;
}

Result<std::vector<std::uint8_t>> encode(Context& ctx, const WriteOptions& options) {
  if (auto e = prepare_options(options, ctx)) return *std::move(e);
  ctx.bytes_per_pixel = ctx.kind == Kind::rgb ? 3 : ctx.kind == Kind::grey16 ? 2 : 1;
  ctx.row_bytes = ctx.kind == Kind::palette
                      ? (std::size_t{ctx.width} * static_cast<std::size_t>(ctx.bit_depth) + 7) / 8
                      : std::size_t{ctx.width} * ctx.bytes_per_pixel;
  std::vector<std::uint8_t> out;
  std::vector<Block> blocks;
  try {
    blocks.resize((ctx.height + kBlockRows - 1) / kBlockRows);
    out.reserve(1024);
  } catch (const std::bad_alloc&) {
    return error_of(Problem::out_of_memory);
  }
  ctx.out = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
  if (png == nullptr) return error_of(Problem::out_of_memory);
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return error_of(Problem::out_of_memory);
  }
  const bool written = guarded_encode(png, info, &ctx);
  png_destroy_write_struct(&png, &info);
  if (!written) {
    if (ctx.out_of_memory) return error_of(Problem::out_of_memory);
    return Error{Problem::bad_argument, std::string("PNG not written (") + ctx.message.data() + ")"};
  }
  code_blocks(ctx, blocks, options.threads);
  for (const Block& block : blocks) {
    if (block.out_of_memory) return error_of(Problem::out_of_memory);
    if (block.failed) return Error{Problem::bad_argument, "PNG not written (image data not compressed)"};
  }
  try {
    put_image_data(out, ctx, blocks);
  } catch (const std::bad_alloc&) {
    return error_of(Problem::out_of_memory);
  }
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> write_png_colour(std::uint32_t width, std::uint32_t height,
                                                   std::span<const std::uint16_t> indices,
                                                   std::span<const Rgb> colours, const WriteOptions& options) {
  if (auto e = detail::check_indexed(width, height, indices, colours, kMaxWidth)) return *std::move(e);
  Context ctx;
  ctx.width = width;
  ctx.height = height;
  ctx.pixels = indices;
  ctx.colours = colours;
  if (colours.size() <= 256) {
    ctx.kind = Kind::palette;
    ctx.bit_depth = palette_depth(colours.size());
    for (const Rgb& c : colours) ctx.palette.push_back(png_color{c.r, c.g, c.b});
  } else {
    ctx.kind = Kind::rgb;
    ctx.bit_depth = 8;
  }
  return encode(ctx, options);
}

Result<std::vector<std::uint8_t>> write_png_grey(std::uint32_t width, std::uint32_t height,
                                                 std::span<const std::uint16_t> values, GreyDepth depth,
                                                 const WriteOptions& options) {
  if (auto e = detail::check_pixels(width, height, values.size(), kMaxWidth)) return *std::move(e);
  Context ctx;
  ctx.width = width;
  ctx.height = height;
  ctx.pixels = values;
  ctx.kind = depth == GreyDepth::bits16 ? Kind::grey16 : Kind::grey8;
  ctx.bit_depth = static_cast<int>(depth);
  return encode(ctx, options);
}

}  // namespace image
