// The test encoders: libjpeg to a memory destination, libwebp's simple encoding
// calls, libtiff through client procedures that write into a vector.
#include "image/encoders.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace image_test {

// Builds complete JPEG, WebP and TIFF files in memory from raw samples, plus the Exif block that
// encode_jpeg can place in its APP1 segment. The three encoders share no state. libjpeg and
// libwebp allocate their own output, which is copied into Bytes and then released with the
// matching call; libtiff instead calls back into a Sink that acts as its file, after pack has
// turned rows of sample values into bytes. The sample vectors are indexed from the given
// dimensions and must hold that many values.
Bytes encode_jpeg(const JpegRecipe& recipe) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard handler prints a message and exits the process on a fatal libjpeg error, so there
  // is no failure path below. It must be in place before jpeg_create_compress, which can already
  // report errors.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null pointer and a size of 0, libjpeg allocates the buffer itself; out and size hold
  // the final result only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = recipe.width;
  info.image_height = recipe.height;
  info.input_components = recipe.components;
  info.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : recipe.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, recipe.quality, TRUE);
  // No chroma subsampling, so that flat colour blocks come back as they were.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (recipe.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Extra markers are accepted only between jpeg_start_compress and the first scanline.
  if (recipe.app1) jpeg_write_marker(&info, JPEG_APP0 + 1, recipe.app1->data(), static_cast<unsigned>(recipe.app1->size()));
  const std::size_t stride = std::size_t{recipe.width} * static_cast<std::size_t>(recipe.components);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, which is both the loop counter and the row
    // index. With width 4 and 3 components, row 2 starts at sample 24.
    JSAMPROW row = const_cast<JSAMPLE*>(recipe.samples.data() + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(out, out + size);
  // jpeg_destroy_compress leaves the malloc'd output buffer to the caller.
  std::free(out);
  return bytes;
}

Bytes exif_orientation_block(unsigned orientation, bool little_endian) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  const auto u16 = [&](unsigned v) {
    if (little_endian) b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    else b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  };
  const auto u32 = [&](unsigned v) {
    if (little_endian) { u16(v & 0xFFFF); u16(v >> 16); }
    else { u16(v >> 16); u16(v & 0xFFFF); }
  };
  b.push_back(little_endian ? 'I' : 'M');
  b.push_back(little_endian ? 'I' : 'M');
  u16(42);
  u32(8);           // IFD0 right after the header
  u16(2);           // two entries: an unrelated one first
  u16(0x010F); u16(2); u32(4); b.insert(b.end(), {'a', 'l', 'z', 0});  // Make, ASCII, 4 bytes in place
  // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so the
  // zero padding follows it.
  u16(0x0112); u16(3); u32(1); u16(orientation); u16(0);
  u32(0);           // no next IFD
  return b;
}

Bytes encode_webp(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& samples, bool alpha,
                  bool lossless, float quality) {
  std::uint8_t* out = nullptr;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int stride = w * (alpha ? 4 : 3);
  std::size_t size = 0;
  if (lossless) {
    size = alpha ? WebPEncodeLosslessRGBA(samples.data(), w, h, stride, &out)
                 : WebPEncodeLosslessRGB(samples.data(), w, h, stride, &out);
  } else {
    size = alpha ? WebPEncodeRGBA(samples.data(), w, h, stride, quality, &out)
                 : WebPEncodeRGB(samples.data(), w, h, stride, quality, &out);
  }
  if (size == 0) throw std::runtime_error("libwebp could not encode the test picture");
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

namespace {

// An in-memory file. The position may pass the end after a seek: a read there yields 0 bytes, and
// a write fills the gap with zeros.
struct Sink {
  Bytes bytes;
  std::uint64_t position = 0;
};

tmsize_t sink_read(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<Sink*>(h);
  const std::uint64_t left = s->position < s->bytes.size() ? s->bytes.size() - s->position : 0;
  const auto count = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n));
  std::memcpy(out, s->bytes.data() + s->position, count);
  s->position += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t sink_write(thandle_t h, void* in, tmsize_t n) {
  auto* s = static_cast<Sink*>(h);
  const auto count = static_cast<std::size_t>(n);
  // Grows only when the write passes the end, so libtiff can return to an earlier offset and patch
  // it without cutting off what follows.
  if (s->position + count > s->bytes.size()) s->bytes.resize(s->position + count);
  std::memcpy(s->bytes.data() + s->position, in, count);
  s->position += count;
  return n;
}
toff_t sink_seek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<Sink*>(h);
  if (whence == SEEK_SET) s->position = offset;
  else if (whence == SEEK_CUR) s->position += offset;
  else s->position = s->bytes.size() + offset;
  return s->position;
}
// encode_tiff owns the Sink, so closing releases nothing and the bytes outlive the TIFF handle.
int sink_close(thandle_t) { return 0; }
toff_t sink_size(thandle_t h) { return static_cast<Sink*>(h)->bytes.size(); }
// Returning 0 declines memory mapping, which leaves libtiff to use sink_read.
int sink_map(thandle_t, void**, toff_t*) { return 0; }
void sink_unmap(thandle_t, void*, toff_t) {}

// Packs samples of `bits` bits, most significant bit first, 16 and 32-bit ones in
// the machine's order as libtiff expects them.
void pack(Bytes& out, const std::vector<std::uint32_t>& values, unsigned bits) {
  if (bits == 32) {
    for (const auto v : values) {
      std::uint8_t four[4];
      std::memcpy(four, &v, 4);
      out.insert(out.end(), four, four + 4);
    }
    return;
  }
  if (bits == 16) {
    for (const auto v : values) {
      const auto s = static_cast<std::uint16_t>(v);
      std::uint8_t two[2];
      std::memcpy(two, &s, 2);
      out.insert(out.end(), two, two + 2);
    }
    return;
  }
  unsigned used = 0;
  for (const auto v : values) {
    if (used == 0) out.push_back(0);
    // Earlier samples take the higher bits: 4-bit values 0xA and 0x3 are shifted by 4 and 0 and
    // give 0xA3. A value of 2^bits or more would spill into its neighbours.
    out.back() = static_cast<std::uint8_t>(out.back() | (v << (8 - bits - used)));
    used = (used + bits) % 8;
  }
}

}  // namespace

Bytes encode_tiff(const TiffRecipe& recipe) {
  Sink sink;
  TIFF* tif = TIFFClientOpen("test", recipe.big_endian ? "wb" : "wl", &sink, sink_read, sink_write, sink_seek,
                             sink_close, sink_size, sink_map, sink_unmap);
  if (tif == nullptr) throw std::runtime_error("libtiff could not start the test picture");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, recipe.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, recipe.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, recipe.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, recipe.samples_per_pixel);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, recipe.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, recipe.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, recipe.compression);
  if (!recipe.extra.empty())
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(recipe.extra.size()), recipe.extra.data());
  if (!recipe.colour_map.empty()) {
    const std::size_t n = recipe.colour_map.size() / 3;
    std::vector<std::uint16_t> map = recipe.colour_map;
    // libtiff takes three separate arrays and copies them. A 4-bit palette has 48 entries, so n is
    // 16 and the tables start at 0, 16 and 32.
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  const unsigned spp = recipe.samples_per_pixel;
  const unsigned planes = recipe.separate ? spp : 1;
  const unsigned per_plane = recipe.separate ? 1 : spp;
  // The samples of plane p in the rectangle [x0, x0 + w) x [y0, y0 + h), padded to
  // `pad_w` columns a row as a tile is.
  const auto region = [&](unsigned p, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
                          std::uint32_t pad_w) {
    Bytes out;
    for (std::uint32_t y = y0; y < y0 + h; ++y) {
      std::vector<std::uint32_t> row;
      for (std::uint32_t x = x0; x < x0 + pad_w; ++x) {
        for (unsigned c = 0; c < per_plane; ++c) {
          const unsigned s = recipe.separate ? p : c;
          // Cells outside the rectangle or the picture become 0. With width 5 and 3 interleaved
          // samples, x = 2, y = 1, s = 1 reads value (5 + 2) * 3 + 1 = 22.
          row.push_back(x < x0 + w && x < recipe.width && y < recipe.height
                            ? recipe.values[(std::size_t{y} * recipe.width + x) * spp + s]
                            : 0);
        }
      }
      // Packing row by row starts each row on a fresh byte, as TIFF requires.
      pack(out, row, recipe.bits);
    }
    return out;
  };
  if (recipe.tile != 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, recipe.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, recipe.tile);
    for (unsigned p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < recipe.height; y += recipe.tile)
        for (std::uint32_t x = 0; x < recipe.width; x += recipe.tile) {
          // Tiles keep their full size at the edges: width 20 with tile 16 gives a second tile of
          // 4 real and 12 zero columns.
          Bytes tile = region(p, x, y, recipe.tile, recipe.tile, recipe.tile);
          TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(p)), tile.data(),
                               static_cast<tmsize_t>(tile.size()));
        }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, recipe.rows_per_strip);
    for (unsigned p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < recipe.height; y += recipe.rows_per_strip) {
        // The last strip holds only the rows that remain: height 5 with 2 rows per strip gives 2,
        // 2 and 1.
        const std::uint32_t rows = std::min(recipe.rows_per_strip, recipe.height - y);
        Bytes strip = region(p, 0, y, recipe.width, rows, recipe.width);
        TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y, static_cast<std::uint16_t>(p)), strip.data(),
                              static_cast<tmsize_t>(strip.size()));
      }
  }
  // Closing writes the directory through the sink callbacks, so sink.bytes is complete only after
  // this call.
  TIFFClose(tif);
  return sink.bytes;
}

}  // namespace image_test
