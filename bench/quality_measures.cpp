// The quality benchmark's helper: the give-away of a stereogram over its depth map,
// and the pattern pictures the benchmark makes its stereograms with.
//
//   quality_measures giveaway PICTURE DEPTH    prints "VERTICAL HORIZONTAL VERROR HERROR",
//                                              the two give-aways and their standard
//                                              errors in points (reveal/giveaway.h)
//   quality_measures depth-error REVEALED DEPTH
//                                              prints the mean absolute difference of
//                                              the two depth pictures and the share of
//                                              pixels within 1 % of each other, both in
//                                              per cent of the depth range (far to near),
//                                              over the pixels whose depth is not the
//                                              map's most common one, then the mean
//                                              difference of their means over 9 x 9
//                                              pixels, over the same pixels
//   quality_measures pattern KIND W H SEED OUT writes a W x H pattern, PNG or (by the
//                                              name's end) PPM
//
// Pattern kinds: grain (16 greys in vertical streaks: a column keeps its grey from a
// row to the next nine times in ten, smooth structure down the picture), white (16
// random greys), pink and pink-grey (the make core's 1/f noise, 64 colours or 16
// greys).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "image/decode.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"
#include "make/noise.h"
#include "reveal/giveaway.h"

namespace {

int fail(const std::string& what) {
  std::fprintf(stderr, "quality_measures: %s\n", what.c_str());
  return 1;
}

int giveaway(const std::string& picture_path, const std::string& depth_path) {
  const auto picture_bytes = files::read_file(picture_path);
  const auto depth_bytes = files::read_file(depth_path);
  if (!picture_bytes) return fail("cannot read " + picture_path);
  if (!depth_bytes) return fail("cannot read " + depth_path);
  auto picture = image::read_colour(*picture_bytes);
  if (!picture) return fail(picture_path + ": " + picture.error().reason);
  auto depth = image::read_depth(*depth_bytes);
  if (!depth) return fail(depth_path + ": " + depth.error().reason);
  if (picture->width != depth->width || picture->height != depth->height) {
    return fail(picture_path + " and " + depth_path + " differ in size");
  }
  const reveal::Picture view{picture->indices, static_cast<int>(picture->width), static_cast<int>(picture->height)};
  const auto g = reveal::giveaway(view, depth->values);
  std::printf("%.2f %.2f %.2f %.2f\n", g.vertical.points(), g.horizontal.points(), g.vertical.error, g.horizontal.error);
  return 0;
}

int depth_error(const std::string& revealed_path, const std::string& depth_path) {
  const auto revealed_bytes = files::read_file(revealed_path);
  const auto depth_bytes = files::read_file(depth_path);
  if (!revealed_bytes) return fail("cannot read " + revealed_path);
  if (!depth_bytes) return fail("cannot read " + depth_path);
  auto revealed = image::read_depth(*revealed_bytes);
  if (!revealed) return fail(revealed_path + ": " + revealed.error().reason);
  auto depth = image::read_depth(*depth_bytes);
  if (!depth) return fail(depth_path + ": " + depth.error().reason);
  if (revealed->width != depth->width || revealed->height != depth->height || depth->values.empty()) {
    return fail(revealed_path + " and " + depth_path + " differ in size");
  }
  // Over the shapes alone: the pixels whose depth is not the map's most common one
  // (the background, which every maker shows exactly and would drown the rest).
  std::vector<std::uint32_t> count(65536, 0);
  for (const std::uint16_t d : depth->values) ++count[d];
  const auto background = static_cast<std::uint16_t>(std::max_element(count.begin(), count.end()) - count.begin());
  double sum = 0.0;
  std::size_t close = 0, pixels = 0;
  for (std::size_t i = 0; i < depth->values.size(); ++i) {
    if (depth->values[i] == background) continue;
    const double d = std::abs(double(revealed->values[i]) - double(depth->values[i])) / 65535.0;
    ++pixels;
    sum += d;
    close += d <= 0.01;
  }
  const auto n = static_cast<double>(std::max<std::size_t>(pixels, 1));
  // The same mean error between the two pictures' local means over 9 x 9 pixels:
  // what an eye that fuses a patch at a time sees of depth steps finer than a pixel,
  // which a reading at whole pixel shifts dithers between its neighbouring steps.
  const std::size_t w = depth->width, h = depth->height;
  const auto local_means = [w, h](const std::vector<std::uint16_t>& v) {
    std::vector<double> sums((w + 1) * (h + 1), 0.0), means(w * h);
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        sums[(y + 1) * (w + 1) + x + 1] =
            v[y * w + x] + sums[y * (w + 1) + x + 1] + sums[(y + 1) * (w + 1) + x] - sums[y * (w + 1) + x];
      }
    }
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t x0 = x < 4 ? 0 : x - 4, x1 = std::min(w, x + 5), y0 = y < 4 ? 0 : y - 4, y1 = std::min(h, y + 5);
        const double total = sums[y1 * (w + 1) + x1] - sums[y0 * (w + 1) + x1] - sums[y1 * (w + 1) + x0] + sums[y0 * (w + 1) + x0];
        means[y * w + x] = total / static_cast<double>((x1 - x0) * (y1 - y0));
      }
    }
    return means;
  };
  const auto revealed_means = local_means(revealed->values), depth_means = local_means(depth->values);
  double local_sum = 0.0;
  for (std::size_t i = 0; i < depth->values.size(); ++i) {
    if (depth->values[i] != background) local_sum += std::abs(revealed_means[i] - depth_means[i]) / 65535.0;
  }
  std::printf("%.2f %.2f %.2f\n", 100.0 * sum / n, 100.0 * static_cast<double>(close) / n, 100.0 * local_sum / n);
  return 0;
}

make_core::IndexedPicture greys(std::uint32_t width, std::uint32_t height) {
  make_core::IndexedPicture p;
  p.width = width;
  p.height = height;
  for (int i = 0; i < 16; ++i) {
    const auto g = static_cast<std::uint8_t>(17 * i);
    p.colours.push_back({g, g, g});
  }
  p.indices.resize(std::size_t{width} * height);
  return p;
}

int pattern(const std::string& kind, std::uint32_t width, std::uint32_t height, std::uint32_t seed,
            const std::string& out) {
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return fail("a pattern of 1 to 4096 a side");
  make_core::IndexedPicture p;
  std::mt19937 random(seed);
  if (kind == "grain" || kind == "white") {
    p = greys(width, height);
    for (std::size_t i = 0; i < p.indices.size(); ++i) {
      const bool keep = kind == "grain" && i >= width && random() % 10 != 0;
      p.indices[i] = keep ? p.indices[i - width] : static_cast<std::uint16_t>(random() % 16);
    }
  } else if (kind == "pink" || kind == "pink-grey") {
    make_core::PinkNoise noise;
    noise.width = width;
    noise.height = height;
    noise.seed = seed;
    noise.grey = kind == "pink-grey";
    auto made = make_core::pink_noise_pattern(noise);
    if (!made.ok()) return fail(made.reason());
    p = std::move(made.value().picture);
  } else {
    return fail("no pattern kind " + kind);
  }
  const bool ppm = out.size() > 4 && out.substr(out.size() - 4) == ".ppm";
  auto bytes = ppm ? image::write_ppm(p.width, p.height, p.indices, p.colours)
                   : image::write_png_colour(p.width, p.height, p.indices, p.colours);
  if (!bytes) return fail(out + ": " + bytes.error().reason);
  if (!files::save_file(out, bytes.value())) return fail("cannot write " + out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "giveaway") return giveaway(args[1], args[2]);
  if (args.size() == 3 && args[0] == "depth-error") return depth_error(args[1], args[2]);
  if (args.size() == 6 && args[0] == "pattern") {
    return pattern(args[1], static_cast<std::uint32_t>(std::strtoul(args[2].c_str(), nullptr, 10)),
                   static_cast<std::uint32_t>(std::strtoul(args[3].c_str(), nullptr, 10)),
                   static_cast<std::uint32_t>(std::strtoul(args[4].c_str(), nullptr, 10)), args[5]);
  }
  std::fprintf(stderr,
               "usage: quality_measures giveaway PICTURE DEPTH\n"
               "       quality_measures depth-error REVEALED DEPTH\n"
               "       quality_measures pattern grain|white|pink|pink-grey W H SEED OUT.png|OUT.ppm\n");
  return 2;
}
