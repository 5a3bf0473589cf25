// Fuzzes the animated GIF writer: a few frames of any size, colour table and
// indices, written whole or as changed rectangles, into memory or through a sink that
// takes the bytes in pieces. What must hold: the writer refuses exactly what its
// contract names; the bytes through a sink are the bytes in memory; and giflib reads
// the file back to the same size, table and frames (each changed rectangle drawn over
// the frame before it).
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "image/gif_writer.h"
#include "require.h"


namespace {


struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int read_bytes(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(length), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

/// The frames giflib reads from `bytes`, each composed over the one before.
std::vector<std::vector<std::uint16_t>> read_back(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                  std::uint32_t height, std::span<const image::Rgb> colours) {
  Reader reader{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_bytes, &error);
  require(gif != nullptr);
  require(DGifSlurp(gif) == GIF_OK);
  require(static_cast<std::uint32_t>(gif->SWidth) == width && static_cast<std::uint32_t>(gif->SHeight) == height);
  require(gif->SColorMap != nullptr && static_cast<std::size_t>(gif->SColorMap->ColorCount) >= colours.size());
  for (std::size_t c = 0; c < colours.size(); ++c) {
    const GifColorType& g = gif->SColorMap->Colors[c];
    require(g.Red == colours[c].r && g.Green == colours[c].g && g.Blue == colours[c].b);
  }
  std::vector<std::vector<std::uint16_t>> frames;
  std::vector<std::uint16_t> screen(std::size_t{width} * height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    require(d.Left >= 0 && d.Top >= 0 && d.Width > 0 && d.Height > 0);
    require(static_cast<std::uint32_t>(d.Left + d.Width) <= width && static_cast<std::uint32_t>(d.Top + d.Height) <= height);
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        screen[static_cast<std::size_t>(d.Top + y) * width + static_cast<std::size_t>(d.Left + x)] =
            image.RasterBits[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width) + static_cast<std::size_t>(x)];
      }
    }
    frames.push_back(screen);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint32_t width = data[0] % 40;   // 0 is refused
  const std::uint32_t height = data[1] % 40;
  const std::size_t count = (data[2] | (data[4] & 0x0C) << 6) % 260;  // 0 and past 256 are refused
  const unsigned frames = 1 + data[3] % 4;
  const bool rectangles = (data[4] & 1) != 0;
  const std::size_t piece = 1 + data[5] % 300;
  std::size_t at = 6;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

  std::vector<image::Rgb> colours(count);
  for (auto& c : colours) c = {next(), next(), next()};
  const std::size_t pixels = std::size_t{width} * height;
  std::vector<std::vector<std::uint16_t>> pictures(frames, std::vector<std::uint16_t>(pixels));
  for (auto& picture : pictures) {
    for (auto& index : picture) index = static_cast<std::uint16_t>(count > 0 ? next() % count : 0);
  }
  // Now and then an index past the table, which is refused.
  const bool bad_index = pixels > 0 && (data[4] & 2) != 0 && count > 0 && count < 256;
  if (bad_index) pictures.back()[pixels / 2] = static_cast<std::uint16_t>(count);

  std::vector<std::uint8_t> streamed;
  image::GifAnimation through_sink([&](std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
      const auto part = bytes.subspan(i, std::min(piece, bytes.size() - i));
      streamed.insert(streamed.end(), part.begin(), part.end());
    }
    return true;
  });
  image::GifAnimation in_memory;
  through_sink.set_changed_rectangles(rectangles);
  in_memory.set_changed_rectangles(rectangles);

  const bool startable = width > 0 && height > 0 && count >= 1 && count <= image::kGifMaxColours;
  const unsigned delay = next() | next() << 8;
  const bool started = in_memory.start(width, height, colours, delay).ok();
  require(started == startable);
  require(through_sink.start(width, height, colours, delay).ok() == startable);
  if (!started) return 0;
  require(!in_memory.start(width, height, colours, delay).ok());  // a second start
  for (unsigned f = 0; f < frames; ++f) {
    const bool fits = !(bad_index && f + 1 == frames);
    require(in_memory.add_frame(pictures[f]).ok() == fits);
    require(through_sink.add_frame(pictures[f]).ok() == fits);
  }
  require(!in_memory.add_frame(std::vector<std::uint16_t>(pixels + 1)).ok());  // the wrong count
  const std::size_t made = bad_index ? frames - 1 : frames;
  require(in_memory.frames() == made);
  auto bytes = in_memory.finish();
  require(bytes.ok());
  require(through_sink.finish().ok());
  require(streamed == bytes.value());
  if (made == 0) return 0;
  const auto read = read_back(bytes.value(), width, height, colours);
  require(read.size() == made);
  for (std::size_t f = 0; f < made; ++f) require(read[f] == pictures[f]);
  return 0;
}
