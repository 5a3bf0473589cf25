// libpng writes through a callback that appends to the output vector; its errors
// come back through longjmp to one guarded call, with the same care as the reader:
// the frames a longjmp can skip hold only plain values, and everything that
// allocates (text records, row buffers) is made before libpng starts.
#include "image/png_writer.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "image/write_checks.h"

namespace image {

namespace {

constexpr std::size_t kMaxKeyLength = 79;
constexpr double kMetresPerInch = 0.0254;
// The zlib level of palette pictures; the others keep libpng's default (6).
constexpr int kPaletteCompressionLevel = 4;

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
  std::vector<png_byte> row;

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

// Fills the row buffer with row y in the file's layout.
void pack_row(Context& ctx, std::uint32_t y) {
  const std::uint16_t* in = ctx.pixels.data() + std::size_t{y} * ctx.width;
  png_byte* out = ctx.row.data();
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
        std::fill(ctx.row.begin(), ctx.row.end(), 0);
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

// ---- the libpng calls: only plain values live here ---------------------------

void encode_steps(png_structp png, png_infop info, Context* ctx) {
  png_set_write_fn(png, ctx, write_bytes, flush_nothing);
  int colour_type = PNG_COLOR_TYPE_RGB;
  if (ctx->kind == Kind::palette) colour_type = PNG_COLOR_TYPE_PALETTE;
  if (ctx->kind == Kind::grey8 || ctx->kind == Kind::grey16) colour_type = PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, ctx->width, ctx->height, ctx->bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (ctx->kind == Kind::palette) {
    png_set_PLTE(png, info, ctx->palette.data(), static_cast<int>(ctx->palette.size()));
    // Indices are no samples to predict: rows go unfiltered. Stereograms repeat
    // within a period, which deflate's quicker searches find nearly as well as its
    // default one (files within 2 % of it, in half the time for patterned ones).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kPaletteCompressionLevel);
  }
  if (!ctx->text.empty()) png_set_text(png, info, ctx->text.data(), static_cast<int>(ctx->text.size()));
  if (ctx->pixels_per_metre)
    png_set_pHYs(png, info, *ctx->pixels_per_metre, *ctx->pixels_per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < ctx->height; ++y) {
    pack_row(*ctx, y);
    png_write_row(png, ctx->row.data());
  }
  png_write_end(png, nullptr);
}

bool guarded_encode(png_structp png, png_infop info, Context* ctx) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  encode_steps(png, info, ctx);
  return true;
}

Result<std::vector<std::uint8_t>> encode(Context& ctx, const WriteOptions& options) {
  if (auto e = prepare_options(options, ctx)) return *std::move(e);
  std::vector<std::uint8_t> out;
  try {
    const std::size_t bytes_per_pixel = ctx.kind == Kind::rgb ? 3 : ctx.kind == Kind::grey16 ? 2 : 1;
    ctx.row.resize(std::size_t{ctx.width} * bytes_per_pixel);
    out.reserve(1024 + ctx.pixels.size() / 4);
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
