/* The C API in a few lines: the stereogram of a sphere, made from a depth buffer in
 * memory and written to standard output as a binary PPM.
 *
 *   cc sphere.c $(pkg-config --cflags --libs alzura) -o sphere && ./sphere > sphere.ppm
 */
#include <alzura.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  enum { W = 640, H = 480 };
  static uint16_t depth_values[W * H];
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const double dx = (x - W / 2.0) / 180.0, dy = (y - H / 2.0) / 180.0;
      const double r2 = dx * dx + dy * dy;
      depth_values[y * W + x] = r2 < 1.0 ? (uint16_t)(65535.0 * sqrt(1.0 - r2)) : 0;
    }
  }
  const alzura_depth depth = {depth_values, W, H, 0, 16};

  alzura_settings settings;
  alzura_settings_init(&settings); /* alz make's defaults, but for the method */
  settings.method = alzura_default_method(); /* alz make's: the linked method */

  alzura_picture picture = {0};
  picture.layout = ALZURA_RGB; /* the library allocates the pixels */
  const alzura_status status = alzura_make(&depth, &settings, &picture);
  if (status != 0) {
    fprintf(stderr, "sphere: %s\n", alzura_error_text(status));
    return 1;
  }
  printf("P6\n%u %u\n255\n", (unsigned)picture.width, (unsigned)picture.height);
  for (uint32_t y = 0; y < picture.height; ++y) {
    fwrite((const uint8_t*)picture.pixels + y * picture.stride, 3, picture.width, stdout);
  }
  alzura_picture_free(&picture);
  return fflush(stdout) == 0 ? 0 : 1;
}
