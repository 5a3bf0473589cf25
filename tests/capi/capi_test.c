/* The C API, compiled as C: every status a caller can cause, the caller's and the
 * library's buffers, several threads at once, reveal, and pictures compared with
 * those of the built alz for the same settings.
 *
 * Usage: capi_test ALZ WORKDIR */
#define _POSIX_C_SOURCE 200809L
#include <alzura.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/* Counts failed checks over the whole run; main turns it into the exit status. It is a plain int
   without a lock, so the worker threads leave their results in their job and the main thread does
   the checking. */
static int failures = 0;
static const char* alz = NULL;
static const char* workdir = NULL;

/* Records a failure and carries on, so code after a failed CHECK still runs and has to cope with,
   say, a NULL pointer. The do-while form makes the macro a single statement that fits under an if. */
#define CHECK(cond)                                                     \
  do {                                                                  \
    if (!(cond)) {                                                      \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                       \
    }                                                                   \
  } while (0)

/* The call is evaluated once and kept in got_, because it may make a picture and must not run
   again for the message. */
#define CHECK_STATUS(call, expected)                                                            \
  do {                                                                                          \
    alzura_status got_ = (call);                                                                \
    if (got_ != (expected)) {                                                                   \
      fprintf(stderr, "%s:%d: %s gave %d (%s), not %s\n", __FILE__, __LINE__, #call, (int)got_, \
              alzura_error_text(got_), #expected);                                              \
      ++failures;                                                                               \
    }                                                                                           \
  } while (0)

/* The depth fixture: a sloping floor with a raised disc, W x H, 16-bit values. */
enum { W = 173, H = 61, PAD = 7 };

/* The disc has radius 22 around (100, 30). The floor rises from 0 at x 0 to 172 * 65535 / 172 / 2
   = 32767 at the right edge, so the disc's 60000 stands out from the floor all round. */
static uint16_t depth_at(int x, int y) {
  const int dx = x - 100, dy = y - 30;
  if (dx * dx + dy * dy < 22 * 22) return 60000;
  return (uint16_t)(x * 65535 / (W - 1) / 2);
}

/* Row-major 8-bit and 16-bit buffers with PAD bytes past each row. */
static uint8_t depth8[H][W + PAD];
/* The extra PAD counts array elements, so a row here spans 180 * 2 = 360 bytes, of which 346 hold
   samples. */
static uint16_t depth16[H][W + PAD];

/* Has to run before anything reads the fixtures; afterwards both arrays are left unchanged, which
   lets several threads read them at once. */
static void make_fixtures(void) {
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      depth16[y][x] = depth_at(x, y);
      /* 257 is 65535 / 255, so full scale maps to full scale. The division truncates: the disc's
         60000 becomes 233. */
      depth8[y][x] = (uint8_t)(depth_at(x, y) / 257);
    }
  }
}

/* Returns a fresh description over the shared static samples, so a test may spoil its fields
   without touching another test's. The stride is in bytes and includes the padding, which makes a
   reader that assumes packed rows go wrong visibly. */
static alzura_depth depth_of(int bits) {
  alzura_depth d;
  d.data = bits == 8 ? (const void*)depth8 : (const void*)depth16;
  d.width = W;
  d.height = H;
  d.stride = bits == 8 ? sizeof depth8[0] : sizeof depth16[0];
  d.bits = bits;
  return d;
}

/* Hands out eight static buffers in turn, so a caller can hold several paths at once, as
   compare_with_alz does with three. The eighth call after a given one overwrites its result, and
   the shared counter means calls belong on one thread. */
static char* path_in(const char* name) {
  static char paths[8][512];
  static int next = 0;
  char* p = paths[next++ % 8];
  snprintf(p, sizeof paths[0], "%s/%s", workdir, name);
  return p;
}

/* Writes the fixture as a PGM of 8 or 16 bits. */
static void write_pgm(const char* path, int bits) {
  FILE* f = fopen(path, "wb");
  CHECK(f != NULL);
  if (f == NULL) return;
  /* The largest value in the header decides the sample size: PGM uses one byte up to 255 and two
     bytes above that. */
  fprintf(f, "P5\n%d %d\n%d\n", W, H, bits == 8 ? 255 : 65535);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (bits == 8) {
        fputc(depth8[y][x], f);
      } else {
        /* PGM stores 16-bit samples high byte first, whatever the machine's own order, so the
           bytes are written singly. The loops stop at W, leaving the padding out of the file. */
        fputc(depth16[y][x] >> 8, f);
        fputc(depth16[y][x] & 0xFF, f);
      }
    }
  }
  fclose(f);
}

/* The pattern fixture: 3 colours in diagonal stripes, 8-bit indices. */
enum { PW = 150, PH = 9 };
static uint8_t pattern_indices[PH][PW];
static const uint8_t pattern_palette[9] = {200, 30, 30, 20, 180, 60, 240, 240, 10};

/* Refills the static index array and returns a description that points to it, so the result stays
   valid after the return. Stripes are three pixels wide and shift with y: x 3, y 1 gives (1 + 1) %
   3 = 2. */
static alzura_pattern pattern_of(void) {
  for (int y = 0; y < PH; ++y) {
    for (int x = 0; x < PW; ++x) pattern_indices[y][x] = (uint8_t)((x / 3 + y) % 3);
  }
  alzura_pattern p;
  p.indices = pattern_indices;
  p.width = PW;
  p.height = PH;
  /* The rows of pattern_indices lie PW bytes apart with no padding, and stride 0 stands for that
     layout. */
  p.stride = 0;
  p.bits = 8;
  p.palette = pattern_palette;
  p.colours = 3;
  return p;
}

/* Reads pattern_indices, so pattern_of must have run first; before that the array is all zero and
   the file would hold a single colour. */
static void write_pattern_ppm(const char* path) {
  FILE* f = fopen(path, "wb");
  CHECK(f != NULL);
  if (f == NULL) return;
  fprintf(f, "P6\n%d %d\n255\n", PW, PH);
  for (int y = 0; y < PH; ++y) {
    for (int x = 0; x < PW; ++x) fwrite(pattern_palette + 3 * pattern_indices[y][x], 1, 3, f);
  }
  fclose(f);
}

/* Reads the pixels of a binary PPM that alz wrote; NULL when it cannot. */
static uint8_t* read_ppm(const char* path, unsigned* width, unsigned* height) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  unsigned maxval = 0;
  uint8_t* pixels = NULL;
  /* The fgetc consumes the single whitespace byte between the header and the pixels. A trailing
     space in the scan format would not do, as it would also swallow leading pixel bytes that
     happen to be whitespace values. */
  if (fscanf(f, "P6 %u %u %u", width, height, &maxval) == 3 && maxval == 255 && fgetc(f) != EOF) {
    const size_t bytes = (size_t)*width * *height * 3;
    pixels = malloc(bytes);
    /* A short file is treated like an unreadable one, so a non-NULL result holds all width *
       height * 3 bytes. The caller frees it. */
    if (pixels != NULL && fread(pixels, 1, bytes, f) != bytes) {
      free(pixels);
      pixels = NULL;
    }
  }
  fclose(f);
  return pixels;
}

/* One make compared with alz make: settings and the same settings as alz's words. */
struct comparison {
  const char* name;
  int bits;
  int use_pattern;
  /* Applied on top of alzura_settings_init. It has to say the same as alz_options, or the row
     compares two different pictures. */
  void (*set)(alzura_settings*);
  const char* alz_options;
};

/* Leaves the values of alzura_settings_init as they are, which checks that the library's defaults
   agree with those of the command. */
static void set_defaults(alzura_settings* s) { (void)s; }
static void set_classic_options(alzura_settings* s) {
  s->period = 60;
  s->depth = 12;
  s->cross_eyed = 1;
  s->seed = 7;
  s->grey = 1;
}
static void set_classic_geometry(alzura_settings* s) {
  s->dpi = 72;
  s->eye_sep = 2.0;
  s->guides = 1;
  s->threads = 3;
}
static void set_classic_pattern(alzura_settings* s) {
  s->period = 40;
  s->depth = 9;
}
/* Shared by two rows. The row with a pattern also needs dpi 50, which compare_with_alz adds. */
static void set_linked(alzura_settings* s) { s->method = ALZURA_LINKED; }
static void set_linked_options(alzura_settings* s) {
  s->method = ALZURA_LINKED;
  s->dpi = 50;
  s->depth_of_field = 0.25;
  s->oversample = 3;
  s->guides = 1;
  s->seed = 9;
  s->grey = 1;
}

/* To add a row, give the same settings twice, once as a setter and once as words for alz. Bits and
   use_pattern choose the input fixtures for both sides. */
static const struct comparison comparisons[] = {
    {"classic defaults", 8, 0, set_defaults, "--method classic"},
    {"classic period, depth, cross-eyed, seed, grey", 16, 0, set_classic_options,
     "--method classic --period 60 --depth 12 --cross-eyed --seed 7 --grey"},
    {"classic dpi, eye separation, guides, threads", 16, 0, set_classic_geometry,
     "--method classic --dpi 72 --eye-sep 2.0 --guides -j 3"},
    {"classic pattern", 8, 1, set_classic_pattern, "--method classic --period 40 --depth 9"},
    {"linked defaults", 16, 0, set_linked, "--method linked"},
    {"linked dpi, depth of field, oversample, guides, seed, grey", 8, 0, set_linked_options,
     "--method linked --dpi 50 --depth-of-field 0.25 --oversample 3 --guides --seed 9 --grey"},
    {"linked pattern", 16, 1, set_linked, "--method linked --dpi 50"},
};

/* Runs alz on fixture files, then the library on the same data in memory, and compares the RGB
   pixels. The library's index layout is then checked against its own RGB picture, so an error
   there can be told apart from a difference with alz. */
static void compare_with_alz(const struct comparison* c) {
  alzura_settings s;
  alzura_settings_init(&s);
  c->set(&s);
  alzura_pattern pattern = pattern_of();
  if (c->use_pattern) s.pattern = &pattern;
  /* Takes the dpi from the option text, since set_linked does not set it. The other row with --dpi
     50 uses no pattern and sets the value in its own setter. */
  if (c->use_pattern && strstr(c->alz_options, "--dpi 50") != NULL) s.dpi = 50;

  const char* depth_path = path_in("depth.pgm");
  const char* pattern_path = path_in("pattern.ppm");
  const char* out_path = path_in("alz.ppm");
  write_pgm(depth_path, c->bits);
  write_pattern_ppm(pattern_path);
  char command[2048];
  /* The last three strings form the quoted pattern option, or are all empty when the row uses no
     pattern. */
  snprintf(command, sizeof command, "'%s' make -q '%s' -o '%s' %s %s%s%s", alz, depth_path, out_path, c->alz_options,
           c->use_pattern ? "--pattern '" : "", c->use_pattern ? pattern_path : "", c->use_pattern ? "'" : "");
  /* The rows share one output path, so the previous picture is removed; otherwise an alz that
     wrote nothing could be compared by way of an old file. */
  remove(out_path);
  if (system(command) != 0) {
    fprintf(stderr, "%s: alz failed: %s\n", c->name, command);
    ++failures;
    return;
  }
  unsigned width = 0, height = 0;
  uint8_t* expected = read_ppm(out_path, &width, &height);
  CHECK(expected != NULL);

  alzura_depth depth = depth_of(c->bits);
  alzura_picture rgb;
  /* A zeroed picture offers no buffer, so alzura_make provides the pixels and alzura_picture_free
     releases them below. */
  memset(&rgb, 0, sizeof rgb);
  rgb.layout = ALZURA_RGB;
  CHECK_STATUS(alzura_make(&depth, &s, &rgb), ALZURA_OK);
  uint32_t size_w = 0, size_h = 0, colours = 0;
  CHECK_STATUS(alzura_picture_size(&depth, &s, &size_w, &size_h, &colours), ALZURA_OK);
  /* The size query must agree with what make produced, because its answer sizes the caller's
     buffers further down. */
  CHECK(size_w == rgb.width && size_h == rgb.height);
  if (expected != NULL && rgb.pixels != NULL) {
    /* The order matters: the sizes and the packed stride are compared first, so memcmp runs when
       both buffers are known to hold width * height * 3 bytes. */
    const int same = width == rgb.width && height == rgb.height && rgb.stride == (size_t)width * 3 &&
                     memcmp(expected, rgb.pixels, (size_t)width * height * 3) == 0;
    if (!same) fprintf(stderr, "%s: the picture differs from alz make %s\n", c->name, c->alz_options);
    CHECK(same);
  }

  /* The index layout into the caller's buffers, rows PAD bytes apart past their end,
   * gives the same colours. */
  alzura_picture indexed;
  memset(&indexed, 0, sizeof indexed);
  indexed.layout = ALZURA_INDICES;
  /* Two bytes per index plus PAD + 1 = 8 spare bytes, which keeps the stride even and the 16-bit
     rows aligned. */
  indexed.stride = (size_t)size_w * 2 + PAD + 1;
  indexed.capacity = indexed.stride * size_h;
  indexed.pixels = malloc(indexed.capacity);
  uint8_t palette[3 * 16];
  indexed.palette = palette;
  /* Counted in colours of three bytes each, unlike capacity above, which is in bytes. */
  indexed.palette_capacity = colours;
  CHECK(colours <= 16);
  CHECK_STATUS(alzura_make(&depth, &s, &indexed), ALZURA_OK);
  /* owned 0 confirms that the caller's buffers were used. The size query gives an upper bound, so
     the picture may report fewer colours than it announced. */
  CHECK(indexed.owned == 0 && indexed.colours <= colours);
  int same = 1;
  for (uint32_t y = 0; y < indexed.height && rgb.pixels != NULL; ++y) {
    const uint8_t* row = (const uint8_t*)indexed.pixels + y * indexed.stride;
    for (uint32_t x = 0; x < indexed.width; ++x) {
      uint16_t index;
      /* Copies the index out of the byte row, which avoids reading a uint16_t through a converted
         pointer. */
      memcpy(&index, row + 2 * x, 2);
      /* The range test comes before the palette lookup, so a bad index counts as a difference and
         does not read past the palette. */
      same = same && index < indexed.colours &&
             memcmp(palette + 3 * index, (const uint8_t*)rgb.pixels + y * rgb.stride + 3 * x, 3) == 0;
    }
  }
  if (!same) fprintf(stderr, "%s: indices and palette differ from the RGB picture\n", c->name);
  CHECK(same);
  /* These pixels come from the malloc above, not from the library, so free releases them; the
     palette lies on the stack. */
  free(indexed.pixels);
  alzura_picture_free(&indexed);
  alzura_picture_free(&rgb);
  CHECK(rgb.pixels == NULL && rgb.palette == NULL);
  free(expected);
}

/* Several threads make the same pictures at once and get what one thread gets. */
struct job {
  /* Shared by the jobs of one method and read through a const pointer, while picture and status
     belong to a single job. */
  const alzura_settings* settings;
  alzura_picture picture;
  alzura_status status;
};

/* Makes no CHECK, because failures is not protected against concurrent updates. The status travels
   back in the job, to be read after the join. */
static void* run_job(void* arg) {
  struct job* job = arg;
  alzura_depth depth = depth_of(16);
  job->status = alzura_make(&depth, job->settings, &job->picture);
  return NULL;
}

static void test_threads(void) {
  alzura_settings classic, linked;
  alzura_settings_init(&classic);
  classic.threads = 2;
  alzura_settings_init(&linked);
  linked.method = ALZURA_LINKED;
  linked.oversample = 2;
  enum { N = 8 };
  struct job jobs[N];
  pthread_t threads[N];
  for (int i = 0; i < N; ++i) {
    memset(&jobs[i], 0, sizeof jobs[i]);
    /* Even jobs are classic and odd ones linked, so both methods run at the same time. */
    jobs[i].settings = i % 2 ? &linked : &classic;
    jobs[i].picture.layout = ALZURA_INDICES;
    CHECK(pthread_create(&threads[i], NULL, run_job, &jobs[i]) == 0);
  }
  /* All threads are joined before any result is read, since a job's picture and status are not
     settled until its thread ends. */
  for (int i = 0; i < N; ++i) pthread_join(threads[i], NULL);
  for (int i = 0; i < N; ++i) {
    CHECK_STATUS(jobs[i].status, ALZURA_OK);
    const alzura_picture* a = &jobs[i].picture;
    /* Jobs 0 and 1 serve as references for their methods: 2, 4 and 6 are compared with 0, and 3, 5
       and 7 with 1. */
    const alzura_picture* b = &jobs[i % 2].picture;
    CHECK(a->width == b->width && a->height == b->height && a->pixels != NULL &&
          memcmp(a->pixels, b->pixels, a->stride * a->height) == 0);
  }
  /* A separate loop, because freeing inside the one above would release the references while later
     jobs still need them. */
  for (int i = 0; i < N; ++i) alzura_picture_free(&jobs[i].picture);
}

/* Reveal reads back the levels of a classic stereogram, from either layout. */
static void test_reveal(void) {
  alzura_settings s;
  alzura_settings_init(&s);
  s.period = 50;
  s.depth = 10;
  alzura_depth depth = depth_of(16);
  alzura_picture indexed, rgb;
  memset(&indexed, 0, sizeof indexed);
  memset(&rgb, 0, sizeof rgb);
  indexed.layout = ALZURA_INDICES;
  rgb.layout = ALZURA_RGB;
  CHECK_STATUS(alzura_make(&depth, &s, &indexed), ALZURA_OK);
  CHECK_STATUS(alzura_make(&depth, &s, &rgb), ALZURA_OK);

  alzura_reveal_options options;
  alzura_reveal_options_init(&options);
  /* Period and depth repeat the values the picture was made with, so the summary must return them
     and report that the period was not estimated. */
  options.period = 50;
  options.depth = 10;
  alzura_levels from_indices, from_rgb;
  memset(&from_indices, 0, sizeof from_indices);
  memset(&from_rgb, 0, sizeof from_rgb);
  alzura_reveal_summary summary;
  CHECK_STATUS(alzura_reveal(&indexed, &options, &from_indices, &summary), ALZURA_OK);
  CHECK(summary.stereogram && summary.period == 50 && summary.depth == 10 && !summary.period_estimated);
  /* The NULL summary checks that this argument may be left out. */
  CHECK_STATUS(alzura_reveal(&rgb, &options, &from_rgb, NULL), ALZURA_OK);
  CHECK(from_indices.width == W && from_indices.height == H);
  /* Two bytes per level with rows packed, W * H * 2 in all. Undecided pixels must match as well,
     as the marker value is compared like any other level. */
  CHECK(memcmp(from_indices.levels, from_rgb.levels, (size_t)W * H * 2) == 0);
  /* The disc stands at level 9 (60000 of 65535 of 10 levels) and the floor's left
   * edge at 0: most decided pixels away from the picture's edges read so. */
  int right = 0, decided = 0;
  for (int y = 5; y < H - 5; ++y) {
    /* Starts at column 60, beyond the first period of 50 pixels, and the row loop leaves out five
       rows at the top and bottom. */
    for (int x = 60; x < W; ++x) {
      const uint16_t level = from_indices.levels[y * W + x];
      if (level == ALZURA_UNKNOWN_LEVEL) continue;
      ++decided;
      /* Rounds to the nearest level: the disc gives (600000 + 32767) / 65535 = 9, and the floor's
         right edge (327670 + 32767) / 65535 = 5. */
      const unsigned expected = (unsigned)((depth_at(x, y) * 10u + 32767u) / 65535u);
      /* One level either way is accepted. The lower neighbour is tested as level + 1 because
         expected - 1 would wrap round for an expected level of 0. */
      right += level == expected || level + 1u == expected || level == expected + 1u;
    }
  }
  /* At least nine tenths must be right, written without division: 90 of 100 gives 900 >= 900.
     Without decided > 0 a result with no decided pixel would pass as 0 >= 0. */
  CHECK(decided > 0 && right * 10 >= decided * 9);

  /* Estimated period, into the caller's buffer. */
  alzura_reveal_options estimated;
  alzura_reveal_options_init(&estimated);
  uint16_t* levels = malloc((size_t)W * H * 2);
  alzura_levels into;
  memset(&into, 0, sizeof into);
  into.levels = levels;
  into.capacity = (size_t)W * H * 2;
  CHECK_STATUS(alzura_reveal(&indexed, &estimated, &into, &summary), ALZURA_OK);
  /* The estimate lies between the shortest and the longest period the picture shows. */
  CHECK(summary.period_estimated && summary.stereogram && summary.period >= 40 && summary.period <= 50);
  /* The stride was left 0 and is filled in by the call; the levels pointer must still be the
     caller's own. */
  CHECK(into.owned == 0 && into.levels == levels && into.stride == (size_t)W * 2);
  /* The picture needs 173 * 61 * 2 = 21106 bytes, so 21105 is the largest capacity that has to be
     refused. */
  into.capacity -= 1;
  CHECK_STATUS(alzura_reveal(&indexed, &estimated, &into, &summary), ALZURA_E_BUFFER);
  free(levels);
  alzura_levels_free(&from_indices);
  alzura_levels_free(&from_rgb);
  CHECK(from_indices.levels == NULL);
  alzura_picture_free(&indexed);
  alzura_picture_free(&rgb);
}

/* Every status a caller can cause, each from one wrong setting or buffer. */
static void test_statuses(void) {
  alzura_depth depth = depth_of(8);
  alzura_picture out;
  alzura_settings s;
  alzura_pattern pattern = pattern_of();
/* Resets all inputs before setup, so a case cannot inherit an error from the one before. A setup
   with several assignments is wrapped in parentheses, as its commas would otherwise split the
   macro's arguments. After the refusal, out must show no owned memory and no width. */
#define EXPECT(status, setup)                              \
  do {                                                     \
    alzura_settings_init(&s);                              \
    depth = depth_of(8);                                   \
    pattern = pattern_of();                                \
    memset(&out, 0, sizeof out);                           \
    out.layout = ALZURA_INDICES;                           \
    setup;                                                 \
    CHECK_STATUS(alzura_make(&depth, &s, &out), status);   \
    CHECK(out.owned == 0 && out.width == 0);               \
  } while (0)
  EXPECT(ALZURA_E_NULL, depth.data = NULL);
  EXPECT(ALZURA_E_NULL, (s.pattern = &pattern, pattern.palette = NULL));
  EXPECT(ALZURA_E_SIZE, depth.width = 0);
  EXPECT(ALZURA_E_SIZE, depth.height = 0);
  /* One byte less than the 173 bytes that an 8-bit row needs. */
  EXPECT(ALZURA_E_SIZE, depth.stride = W - 1);
  /* 2^20 by 2^9 is 2^29 samples, far more than depth8 holds, so the refusal has to come before any
     sample is read. */
  EXPECT(ALZURA_E_SIZE, (depth.width = 1u << 20, depth.height = 1u << 9, depth.stride = 1));
  EXPECT(ALZURA_E_SAMPLE_BITS, depth.bits = 12);
  EXPECT(ALZURA_E_SAMPLE_BITS, (s.pattern = &pattern, pattern.bits = 4));
  EXPECT(ALZURA_E_METHOD, s.method = 2);
  EXPECT(ALZURA_E_PERIOD, s.period = 0);
  /* 65536 is the first value that no longer fits 16 bits. */
  EXPECT(ALZURA_E_PERIOD, s.period = 65536);
  /* period itself is not set here: dpi and eye_sep alone lead to the period status, with a product
     of 10 million. */
  EXPECT(ALZURA_E_PERIOD, (s.dpi = 100000, s.eye_sep = 100));
  EXPECT(ALZURA_E_DEPTH, s.depth = 63);
  EXPECT(ALZURA_E_DEPTH, s.depth = -2);
  EXPECT(ALZURA_E_DPI, s.dpi = 0.5);
  EXPECT(ALZURA_E_EYE_SEPARATION, s.eye_sep = 0.001);
  EXPECT(ALZURA_E_EYE_SEPARATION, (s.method = ALZURA_LINKED, s.eye_sep = 0.001));
  EXPECT(ALZURA_E_DEPTH_OF_FIELD, (s.method = ALZURA_LINKED, s.depth_of_field = 1.5));
  EXPECT(ALZURA_E_DEPTH_OF_FIELD, (s.method = ALZURA_LINKED, s.depth_of_field = -0.5));
  EXPECT(ALZURA_E_OVERSAMPLE, (s.method = ALZURA_LINKED, s.oversample = 9));
  /* Cross-eyed and period belong to the classic method, so the linked one refuses them rather than
     ignoring them. The two cases after these test the reverse, oversample and depth_of_field under
     the default classic method. */
  EXPECT(ALZURA_E_WRONG_METHOD, (s.method = ALZURA_LINKED, s.cross_eyed = 1));
  EXPECT(ALZURA_E_WRONG_METHOD, (s.method = ALZURA_LINKED, s.period = 100));
  EXPECT(ALZURA_E_WRONG_METHOD, s.oversample = 2);
  EXPECT(ALZURA_E_WRONG_METHOD, s.depth_of_field = 0.5);
  /* The period of 151 is one more than the pattern's 150 columns. */
  EXPECT(ALZURA_E_PATTERN, (s.pattern = &pattern, s.period = PW + 1, s.depth = 10));
  /* The linked method refuses at dpi 200 the same 150-column pattern that the comparisons use at
     dpi 50. */
  EXPECT(ALZURA_E_PATTERN, (s.pattern = &pattern, s.method = ALZURA_LINKED, s.dpi = 200));
  /* The fixture's indices run from 0 to 2, so with two colours an index of 2 has no palette entry. */
  EXPECT(ALZURA_E_PATTERN, (s.pattern = &pattern, pattern.colours = 2));
  EXPECT(ALZURA_E_PATTERN, (s.pattern = &pattern, pattern.width = 0));
  EXPECT(ALZURA_E_LAYOUT, out.layout = 7);
  EXPECT(ALZURA_E_BUFFER, (out.pixels = malloc(100), out.capacity = 100));
  /* Frees the malloc from the setup above while out still points to it; the next EXPECT zeroes out
     and would lose the pointer. */
  free(out.pixels);
  {
    uint8_t small_palette[3 * 15];
    EXPECT(ALZURA_E_BUFFER, (out.palette = small_palette, out.palette_capacity = 15));
  }
#undef EXPECT
  /* depth and s are still as the last EXPECT left them, valid and at their defaults, so the NULL
     argument is the sole cause in these calls. */
  CHECK_STATUS(alzura_make(NULL, &s, &out), ALZURA_E_NULL);
  CHECK_STATUS(alzura_make(&depth, NULL, &out), ALZURA_E_NULL);
  CHECK_STATUS(alzura_make(&depth, &s, NULL), ALZURA_E_NULL);
  uint32_t w;
  CHECK_STATUS(alzura_picture_size(&depth, &s, &w, NULL, NULL), ALZURA_E_NULL);

  alzura_reveal_options options;
  alzura_reveal_options_init(&options);
  alzura_levels levels;
  memset(&levels, 0, sizeof levels);
  alzura_picture stereo;
  memset(&stereo, 0, sizeof stereo);
  stereo.layout = ALZURA_INDICES;
  /* A valid picture for the reveal cases, made with the defaults still held in s. Those cases then
     spoil the options or the layout instead. */
  CHECK_STATUS(alzura_make(&depth, &s, &stereo), ALZURA_OK);
  options.period = 1;
  CHECK_STATUS(alzura_reveal(&stereo, &options, &levels, NULL), ALZURA_E_REVEAL);
  options.period = 50;
  /* A depth equal to the period would shorten the repeat to 50 - 50 = 0. */
  options.depth = 50;
  CHECK_STATUS(alzura_reveal(&stereo, &options, &levels, NULL), ALZURA_E_REVEAL);
  alzura_reveal_options_init(&options);
  CHECK_STATUS(alzura_reveal(NULL, &options, &levels, NULL), ALZURA_E_NULL);
  stereo.layout = 3;
  CHECK_STATUS(alzura_reveal(&stereo, &options, &levels, NULL), ALZURA_E_LAYOUT);
  /* The refused calls must not have left a buffer behind in levels. */
  CHECK(levels.levels == NULL);
  /* Puts back the layout the picture was made with before it is handed to alzura_picture_free. */
  stereo.layout = ALZURA_INDICES;
  alzura_picture_free(&stereo);

  /* Out of memory: a make of 2^28 pixels in a child whose address space leaves no
   * room for the copy of its depth values. (Sanitizer builds reserve their shadow
   * memory up front, so there the child is left out.) */
#if !defined(__SANITIZE_ADDRESS__)
  const pid_t child = fork();
  /* The limit set below applies to this child process alone. The child leaves through _exit, so it
     neither runs the remaining tests nor flushes output buffered by the parent, and the codes 3 to
     6 tell which step failed. */
  if (child == 0) {
    const size_t side = 1u << 14;
    /* Allocated before the limit is set, so that the input exists and the shortage falls on the
       library's own allocation. */
    void* big = calloc(side * side, 1);
    if (big == NULL) _exit(3);
    struct rlimit limit;
    FILE* statm = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == NULL || fscanf(statm, "%lu", &pages) != 1) _exit(4);
    fclose(statm);
    /* The first number in statm is the process's present size in pages. The limit adds 64 MiB to
       that, while a copy of 2^28 one-byte samples takes 256 MiB. */
    limit.rlim_cur = limit.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (64u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
    /* Filled by position: data, width, height, stride, bits. A change in the order of the struct's
       fields has to be followed here. */
    alzura_depth huge = {big, (uint32_t)side, (uint32_t)side, 0, 8};
    alzura_settings defaults;
    alzura_settings_init(&defaults);
    alzura_picture picture;
    memset(&picture, 0, sizeof picture);
    _exit(alzura_make(&huge, &defaults, &picture) == ALZURA_E_MEMORY ? 0 : 6);
  }
  int child_status = 0;
  /* Testing child > 0 first keeps a failed fork from becoming waitpid(-1), which waits for any
     child. */
  CHECK(child > 0 && waitpid(child, &child_status, 0) == child);
  /* WIFEXITED is false when a signal ended the child, so a crash on failed allocation is not taken
     for the expected status. */
  CHECK(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0);
#endif

  /* A sentence for every status, none shared, and one for numbers that are none. */
  for (int a = ALZURA_OK; a <= ALZURA_E_INTERNAL; ++a) {
    CHECK(alzura_error_text(a) != NULL && strlen(alzura_error_text(a)) > 5);
    CHECK(strcmp(alzura_error_text(a), "unknown status") != 0);
    /* Comparing with the lower numbers alone covers each pair once. */
    for (int b = ALZURA_OK; b < a; ++b) CHECK(strcmp(alzura_error_text(a), alzura_error_text(b)) != 0);
  }
  CHECK(strcmp(alzura_error_text(ALZURA_E_INTERNAL + 1), "unknown status") == 0);
  CHECK(strcmp(alzura_error_text(-1), "unknown status") == 0);
  CHECK(strlen(alzura_version()) >= 5);
}

/* Exits with 0 when all checks pass, 1 when some failed and 2 for wrong usage. */
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: capi_test ALZ WORKDIR\n");
    return 2;
  }
  alz = argv[1];
  workdir = argv[2];
  /* Comes before the tests because all of them read these samples. */
  make_fixtures();
  for (size_t i = 0; i < sizeof comparisons / sizeof comparisons[0]; ++i) compare_with_alz(&comparisons[i]);
  test_threads();
  test_reveal();
  test_statuses();
  /* Returns 1 rather than the count: an exit status keeps just the low eight bits, so 256 failures
     would look like success. */
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  return 0;
}
