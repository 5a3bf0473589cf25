// libtiff reads the bytes through client procedures over the span (no file, no
// mapping, so every byte it takes passes the read procedure, which notices a file
// that stops short), and its errors and warnings go to handlers of this reader's
// own, per open file: the last error becomes the reason, warnings are dropped.
//
// The pictures read natively arrive a band at a time (one strip, or one row of
// tiles), each plane of a planar file in its own buffer, and leave as rows of
// samples; the rest are converted whole by TIFFReadRGBAImageOriented.
#include "image/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "image/raster.h"

namespace image {

namespace {

// Decodes a TIFF held in memory into whichever sink the two public functions pass in. decode()
// checks the signature, opens libtiff over a Source and hands both to a Reader, whose read() loads
// the tags and picks a path: read_bands() for layouts unpacked here, read_rgba() for the rest.
// Both paths call the sink's begin(), then put() from the top row down, then finish(), and the
// first error ends the decode. Source is shared state: the callbacks record short reads and
// messages in it, and later error reports use them to tell truncated data from corrupt data.
struct Source {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
  bool short_read = false;   // a read asked for bytes past the end
  std::string message;       // libtiff's last error
};

Source* source_of(thandle_t handle) { return static_cast<Source*>(handle); }

// Copies what is left when asked for more: with 10 bytes, position 8 and size 4 it copies 2, moves
// to 10 and sets short_read. The flag is not cleared again, so it still stands when a later
// libtiff call reports the failure.
tmsize_t on_read(thandle_t handle, void* out, tmsize_t size) {
  Source* s = source_of(handle);
  if (size <= 0) return 0;
  // A seek may have left the position past the end, where a plain subtraction would wrap to a huge
  // count.
  const std::uint64_t left = s->position < s->bytes.size() ? s->bytes.size() - s->position : 0;
  const std::uint64_t n = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size));
  if (n < static_cast<std::uint64_t>(size)) s->short_read = true;
  if (n > 0) std::memcpy(out, s->bytes.data() + s->position, n);
  s->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t on_write(thandle_t, void*, tmsize_t) { return 0; }

// toff_t is unsigned, so a backward offset arrives as a huge value and the sum wraps to the right
// place: from 100, an offset of -4 gives 96.
toff_t on_seek(thandle_t handle, toff_t offset, int whence) {
  Source* s = source_of(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->position;
  else if (whence == SEEK_END) base = s->bytes.size();
  else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
  s->position = base + offset;  // a position past the end reads nothing
  return s->position;
}

// The bytes belong to the caller, so closing has nothing to release.
int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t handle) { return source_of(handle)->bytes.size(); }
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  // The last error is the one that made a call fail: libtiff also reports tags it
  // skips as errors and reads on.
  char text[200];
  // vsnprintf cuts a longer message to 199 characters and still ends it with a null.
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<Source*>(user)->message = text;
  return 1;  // handled: libtiff's process-wide handler is not called
}

// Returning 1 marks the warning as handled, which keeps libtiff's process-wide handler from
// printing it.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The tags that decide how samples are unpacked, with the values that hold when a tag cannot be
// read.
struct Layout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  unsigned base = 1;             // colour samples: 1 grey or palette, 3 RGB
  std::optional<unsigned> alpha; // the sample that holds unassociated alpha
};

// Reads one picture through a handle it does not own. read() must run first, because it fills l_,
// which the other methods rely on.
class Reader {
 public:
  Reader(TIFF* tif, Source& source, detail::RowSink& sink) : tif_(tif), source_(source), sink_(sink) {}

  std::optional<Error> read(const ReadLimits& limits) {
    // A missing tag leaves the 0 set in Layout, which check_size() refuses. The check comes before
    // any buffer is sized from these numbers.
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &l_.width);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &l_.height);
    if (auto e = detail::check_size(l_.width, l_.height, limits)) return e;
    std::uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &l_.bits);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &l_.samples);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &l_.planar);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    if (TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &l_.photometric) == 0)
      l_.photometric = l_.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // The JPEG codec can hand over RGB itself. This has to be set before read_bands() asks for
    // strip or tile sizes, since the colour mode can change them. If libtiff refuses, the picture
    // stays YCbCr and goes to read_rgba().
    if (l_.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
        TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 0)
      l_.photometric = PHOTOMETRIC_RGB;  // libjpeg turns the samples into RGB

    const bool uint = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID;
    const bool grey = l_.photometric == PHOTOMETRIC_MINISBLACK || l_.photometric == PHOTOMETRIC_MINISWHITE;
    const bool palette = l_.photometric == PHOTOMETRIC_PALETTE;
    const bool rgb = l_.photometric == PHOTOMETRIC_RGB;
    const bool small = l_.bits == 1 || l_.bits == 2 || l_.bits == 4;
    l_.base = rgb ? 3 : 1;
    // Grey and palette pass at 1, 2, 4 and 8 bits, grey also at 16, and RGB at 8 and 16. A 4-bit
    // RGB, a 12-bit grey or a floating-point picture goes to read_rgba(). Requiring at least base
    // samples keeps deliver() from reading beyond a pixel, as with an RGB file that declares only
    // 2.
    const bool native = uint && l_.samples >= l_.base && (l_.bits == 8 || l_.bits == 16 || ((grey || palette) && small)) &&
                        (grey || palette || rgb) && !(palette && l_.bits == 16);
    if (!native) return read_rgba();

    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    // Only the first extra sample can become alpha, and only when declared unassociated. It
    // directly follows the colour samples, so its index equals base: 1 for grey, 3 for RGB. Other
    // extra samples are skipped by deliver().
    if (!palette && l_.samples > l_.base &&
        TIFFGetFieldDefaulted(tif_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) != 0 && extra_count > 0 &&
        extra != nullptr && extra[0] == EXTRASAMPLE_UNASSALPHA)
      l_.alpha = l_.base;

    detail::SampleFormat f;
    // Counts the channels handed to the sink, not those stored: RGB with two extra samples of
    // another kind has 5 samples but 3 channels.
    f.channels = l_.base + (l_.alpha ? 1 : 0);
    f.maxval = (1u << l_.bits) - 1;
    if (palette) {
      f.indexed = true;
      if (auto e = read_palette(f)) return e;
    }
    if (auto e = sink_.begin(l_.width, l_.height, f, false)) return e;
    if (auto e = read_bands()) return e;
    return sink_.finish();
  }

 private:
  // Words the failure of a libtiff call from what the callbacks recorded. A short read takes
  // precedence over the message, so a file that stops early is reported as truncated whatever
  // libtiff said about it.
  Error libtiff_error() const {
    if (source_.short_read) return Error{Problem::truncated, "truncated TIFF data"};
    return Error{Problem::corrupt, "corrupt TIFF data (" + (source_.message.empty() ? "unreadable" : source_.message) + ")"};
  }

  std::optional<Error> read_palette(detail::SampleFormat& f) {
    std::uint16_t* r = nullptr;
    std::uint16_t* g = nullptr;
    std::uint16_t* b = nullptr;
    if (TIFFGetField(tif_, TIFFTAG_COLORMAP, &r, &g, &b) == 0 || r == nullptr || g == nullptr || b == nullptr)
      return Error{Problem::corrupt, "corrupt TIFF data (a palette picture without its colour map)"};
    // Each of libtiff's three arrays holds 2^bits values, 16 for 4 bits and 256 for 8, so the
    // palette covers every index a sample can have.
    const std::size_t entries = std::size_t{1} << l_.bits;
    // The map's values run to 65535 and keep their high byte, as libtiff's own
    // conversion does: writers store a colour c as c x 257 or as c x 256, and both
    // give c back. Some store 8-bit values, which shows as no entry above 255.
    const bool eight = std::all_of(r, r + entries, [](auto v) { return v < 256; }) &&
                       std::all_of(g, g + entries, [](auto v) { return v < 256; }) &&
                       std::all_of(b, b + entries, [](auto v) { return v < 256; });
    // By the shift, 32896 (128 x 257) and 32768 (128 x 256) both become 128. Shifting a map that
    // is already 8-bit would turn every entry black.
    const auto to8 = [eight](std::uint32_t v) { return static_cast<std::uint8_t>(eight ? v : v >> 8); };
    for (std::size_t i = 0; i < entries; ++i) f.palette.push_back(Rgb{to8(r[i]), to8(g[i]), to8(b[i])});
    return std::nullopt;
  }

  // Decodes one band into bands_, then delivers its rows before the next band overwrites them, so
  // the decoded picture is not held whole unless a single band covers it.
  std::optional<Error> read_bands() {
    // With one sample per pixel both planar settings describe the same bytes, so such a file takes
    // the contiguous path.
    const bool separate = l_.planar == PLANARCONFIG_SEPARATE && l_.samples > 1;
    const unsigned planes = separate ? l_.samples : 1;
    const unsigned per_plane = separate ? 1 : l_.samples;
    // Rows are padded to a whole byte: 10 pixels of one 1-bit sample take 2 bytes.
    const std::uint64_t row_bytes = (std::uint64_t{l_.width} * per_plane * l_.bits + 7) / 8;
    const bool tiled = TIFFIsTiled(tif_) != 0;
    std::uint32_t band_rows = 0, tile_width = 0;
    std::vector<std::uint8_t> piece;  // one strip or tile as libtiff decodes it
    try {
      if (tiled) {
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &band_rows);
        if (tile_width == 0 || band_rows == 0) return Error{Problem::corrupt, "corrupt TIFF data (tiles of no size)"};
        // Tiles are joined by copying whole bytes, so a tile row must fill its last byte: 16
        // one-bit pixels make 2 bytes, while 12 would end mid-byte and are refused.
        if (std::uint64_t{tile_width} * per_plane * l_.bits % 8 != 0)
          return Error{Problem::corrupt, "corrupt TIFF data (tiles that do not end on a byte)"};
        // Caps the band buffers at the picture's height; piece still gets the full tile size,
        // because libtiff decodes whole tiles.
        band_rows = std::min(band_rows, l_.height);
        const tmsize_t size = TIFFTileSize(tif_);
        if (size <= 0) return libtiff_error();
        piece.resize(static_cast<std::size_t>(size));
      } else {
        std::uint32_t rows_per_strip = l_.height;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        // A missing tag gives a huge default, which becomes one strip of the full height. The
        // lower bound of 1 keeps the band loop advancing when the file says 0.
        band_rows = std::clamp<std::uint32_t>(rows_per_strip, 1, l_.height);
        const tmsize_t size = TIFFStripSize(tif_);
        if (size <= 0) return libtiff_error();
        piece.resize(static_cast<std::size_t>(size));
      }
      bands_.assign(planes, std::vector<std::uint8_t>(row_bytes * band_rows));
      samples_.resize(std::size_t{l_.width} * (l_.base + (l_.alpha ? 1 : 0)));
    } catch (const std::bad_alloc&) {
      return error_of(Problem::out_of_memory);
    } catch (const std::length_error&) {
      // A vector throws this instead of bad_alloc when the requested size exceeds what it can ever
      // hold.
      return error_of(Problem::out_of_memory);
    }

    for (std::uint32_t top = 0; top < l_.height; top += band_rows) {
      // The last band may be shorter: 100 rows in bands of 32 start at 0, 32, 64 and 96, and the
      // last has 4.
      const std::uint32_t rows = std::min(band_rows, l_.height - top);
      for (unsigned p = 0; p < planes; ++p) {
        if (!tiled) {
          const tmsize_t got = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, top, static_cast<std::uint16_t>(p)),
                                                    piece.data(), static_cast<tmsize_t>(piece.size()));
          // A strip that decodes to fewer bytes than its rows need is an error too; otherwise
          // bytes left in piece from the strip before would pass as pixels.
          if (got < 0 || static_cast<std::uint64_t>(got) < row_bytes * rows) return libtiff_error();
          std::memcpy(bands_[p].data(), piece.data(), row_bytes * rows);
          continue;
        }
        const std::uint64_t tile_row_bytes = (std::uint64_t{tile_width} * per_plane * l_.bits + 7) / 8;
        for (std::uint32_t left = 0; left < l_.width; left += tile_width) {
          const tmsize_t got =
              TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, left, top, 0, static_cast<std::uint16_t>(p)), piece.data(),
                                  static_cast<tmsize_t>(piece.size()));
          if (got < 0 || static_cast<std::uint64_t>(got) < tile_row_bytes * rows) return libtiff_error();
          // Tiles at the right edge overhang the picture: at width 100 with tiles of 64, the
          // second tile gives only 36 columns, though its rows are still tile_row_bytes apart.
          const std::uint32_t columns = std::min(tile_width, l_.width - left);
          const std::uint64_t from = std::uint64_t{left} * per_plane * l_.bits / 8;  // tile widths are multiples of 16
          const std::uint64_t count = (std::uint64_t{columns} * per_plane * l_.bits + 7) / 8;
          for (std::uint32_t r = 0; r < rows; ++r)
            std::memcpy(bands_[p].data() + r * row_bytes + from, piece.data() + r * tile_row_bytes, count);
        }
      }
      // Rows go out only after all planes of the band are in, because a pixel needs its sample
      // from each.
      for (std::uint32_t r = 0; r < rows; ++r)
        if (auto e = deliver(r, top + r, row_bytes, per_plane)) return e;
    }
    return std::nullopt;
  }

  // Sample i of a row of `bits`-bit samples (16-bit ones in the machine's order,
  // as libtiff leaves them).
  std::uint32_t sample(const std::uint8_t* row, std::uint64_t i) const {
    switch (l_.bits) {
      case 8: return row[i];
      case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
      }
      default: {
        // Small samples are packed from the high bit down. At 2 bits, sample 5 starts at bit 10:
        // byte 1, shifted right by 4 and masked with 3.
        const std::uint64_t bit = i * l_.bits;
        const unsigned shift = 8 - l_.bits - static_cast<unsigned>(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << l_.bits) - 1);
      }
    }
  }

  // Gathers row r of the band into interleaved samples, colour first and then alpha, and sends it
  // as row y of the picture.
  std::optional<Error> deliver(std::uint32_t r, std::uint32_t y, std::uint64_t row_bytes, unsigned per_plane) {
    const std::uint32_t maxval = (1u << l_.bits) - 1;
    const bool invert = l_.photometric == PHOTOMETRIC_MINISWHITE;
    const unsigned channels = l_.base + (l_.alpha ? 1 : 0);
    std::uint16_t* out = samples_.data();
    for (std::uint32_t x = 0; x < l_.width; ++x) {
      for (unsigned c = 0; c < channels; ++c) {
        const unsigned s = c < l_.base ? c : *l_.alpha;
        // A separate plane is indexed by x alone. The size test tells it from a one-sample
        // picture, which also has per_plane 1 but a single buffer. Contiguous data steps over
        // whole pixels: blue of pixel 2 in RGBA is sample 2 x 4 + 2 = 10.
        const std::uint32_t v = per_plane == 1 && bands_.size() > 1
                                    ? sample(bands_[s].data() + r * row_bytes, x)
                                    : sample(bands_[0].data() + r * row_bytes, std::uint64_t{x} * per_plane + s);
        *out++ = static_cast<std::uint16_t>(invert && c < l_.base ? maxval - v : v);
      }
    }
    return sink_.put(samples_, y, 0, 1);
  }

  // Converts the picture in one call, which takes 4 bytes a pixel for the raster on top of what
  // the sink holds.
  std::optional<Error> read_rgba() {
    // libtiff's interface expects room for 1024 characters here.
    char why[1024] = {};
    if (TIFFRGBAImageOK(tif_, why) == 0)
      return Error{Problem::unsupported, std::string("unsupported kind of TIFF picture (") + why + ")"};
    std::vector<std::uint32_t> raster;
    try {
      raster.resize(std::size_t{l_.width} * l_.height);
      samples_.resize(std::size_t{l_.width} * 3);
    } catch (const std::bad_alloc&) {
      return error_of(Problem::out_of_memory);
    }
    // The orientation puts the top row first, as the loop below expects. The final 1 makes libtiff
    // stop at the first error instead of carrying on with a partly decoded raster.
    if (TIFFReadRGBAImageOriented(tif_, l_.width, l_.height, raster.data(), ORIENTATION_TOPLEFT, 1) == 0)
      return libtiff_error();
    // Alpha comes premultiplied, which is the colour over black already.
    detail::SampleFormat f;
    f.channels = 3;
    f.maxval = 255;
    if (auto e = sink_.begin(l_.width, l_.height, f, false)) return e;
    for (std::uint32_t y = 0; y < l_.height; ++y) {
      const std::uint32_t* in = raster.data() + std::size_t{y} * l_.width;
      for (std::uint32_t x = 0; x < l_.width; ++x) {
        samples_[3 * x] = static_cast<std::uint16_t>(TIFFGetR(in[x]));
        samples_[3 * x + 1] = static_cast<std::uint16_t>(TIFFGetG(in[x]));
        samples_[3 * x + 2] = static_cast<std::uint16_t>(TIFFGetB(in[x]));
      }
      if (auto e = sink_.put(samples_, y, 0, 1)) return e;
    }
    return sink_.finish();
  }

  TIFF* tif_;
  Source& source_;
  detail::RowSink& sink_;
  Layout l_;
  // One buffer per plane, or a single one for contiguous data, reused for each band.
  std::vector<std::vector<std::uint8_t>> bands_;
  std::vector<std::uint16_t> samples_;
};

// II marks little-endian and MM big-endian files, so the version, 42 for classic TIFF or 43 for
// BigTIFF, has its low byte first or last.
bool is_tiff(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return false;
  return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
         (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

std::optional<Error> decode(std::span<const std::uint8_t> bytes, const ReadLimits& limits, detail::RowSink& sink) {
  if (!is_tiff(bytes)) return Error{Problem::unknown_format, "not a TIFF picture"};
  // Declared before tif so that it is destroyed after it: TIFFClose() still calls back with this
  // pointer.
  Source source;
  source.bytes = bytes;
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return error_of(Problem::out_of_memory);
  // No single buffer of libtiff's may be larger than the largest picture allowed
  // needs (8 bytes a pixel), so that a few bytes claiming a huge strip cannot make
  // it allocate gigabytes.
  const std::uint64_t largest = limits.max_pixels * 8 + (std::uint64_t{1} << 20);
  // For a limit of 1,000,000 pixels the cap is 8,000,000 + 1,048,576 bytes.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                      static_cast<tmsize_t>(std::min<std::uint64_t>(largest, std::uint64_t{1} << 40)));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &source);
  const std::unique_ptr<TIFF, Closer> tif(TIFFClientOpenExt("TIFF data", "rm", &source, on_read, on_write, on_seek,
                                                            on_close, on_size, on_map, on_unmap, options.get()));
  // Opening already reads the header and the first directory, so a file cut short there fails
  // before a Reader exists to word the error.
  if (!tif) {
    if (source.short_read) return Error{Problem::truncated, "truncated TIFF data"};
    return Error{Problem::corrupt, "corrupt TIFF data (" + (source.message.empty() ? "unreadable" : source.message) + ")"};
  }
  Reader reader(tif.get(), source, sink);
  return reader.read(limits);
}

}  // namespace

Result<DepthMap> read_tiff_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  DepthMap map;
  detail::DepthSink sink(map);
  // The sink fills map by reference, so after an error it may be partly written; only the error is
  // returned then.
  if (auto e = decode(bytes, limits, sink)) return *std::move(e);
  return map;
}

Result<ColourPicture> read_tiff_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  ColourPicture picture;
  detail::ColourSink sink(picture);
  if (auto e = decode(bytes, limits, sink)) return *std::move(e);
  return picture;
}

}  // namespace image
