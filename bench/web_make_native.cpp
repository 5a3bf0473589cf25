// The page's engine calls compiled natively: the time of one 1920 x 1080 random-dot
// stereogram by the classic method from an RGBA depth picture through alz_make (the stereogram and both
// pictures the page shows), to set beside the same call in the browser
// (tools/measure-web.sh).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int alz_make(int, const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, int,
                        const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, int, int, int,
                        std::uint32_t, int, int, int);
extern "C" const char* alz_message();
extern "C" const std::uint8_t* alz_rgba();

int main() {
  constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
  constexpr int kRuns = 21;
  // Concentric rings of grey: the depth changes all along every line. The page's
  // measurement builds the same picture.
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const int dx = static_cast<int>(x) - 960, dy = static_cast<int>(y) - 540;
      const auto grey = static_cast<std::uint8_t>(((dx * dx + dy * dy) >> 8) & 255);
      std::uint8_t* p = rgba.data() + (std::size_t{y} * kWidth + x) * 4;
      p[0] = p[1] = p[2] = grey;
      p[3] = 255;
    }
  }
  std::vector<double> ms;
  std::uint64_t check = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (!alz_make(0, rgba.data(), static_cast<std::uint32_t>(rgba.size()), kWidth, kHeight, -1, nullptr, 0, 0, 0,
                  125, 25, 0, 1, 0, 0, 0)) {
      std::fprintf(stderr, "web_make_native: %s\n", alz_message());
      return 1;
    }
    const auto stop = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; i += 997) check += alz_rgba()[4 * i];
  std::sort(ms.begin(), ms.end());
  std::printf("native median %.2f ms (%d runs, RGBA checksum %llu)\n", ms[kRuns / 2], kRuns,
              static_cast<unsigned long long>(check));
  return 0;
}
