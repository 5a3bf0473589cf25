/* alzura: random-dot stereograms from depth values, and the depth read back out of
 * them, for C and every language that calls C.
 *
 * Every function works on the caller's values alone: nothing is kept between calls,
 * no file is read or written and nothing is printed, so any number of threads may
 * call the library at once (each on its own output).
 *
 * A make by the classic method gives the same picture as `alz make --method classic`
 * with the same settings on a PGM or PNG of the same depth values; by the linked
 * method, the same as `alz make --method linked`. */
#ifndef ALZURA_H
#define ALZURA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a call comes to. alzura_error_text gives a sentence for each. */
typedef enum alzura_status {
  ALZURA_OK = 0,
  ALZURA_E_NULL,           /* a pointer the call needs is NULL */
  ALZURA_E_SIZE,           /* no pixels, more than 2^28 pixels, or a stride shorter than a row */
  ALZURA_E_SAMPLE_BITS,    /* bits a sample or an index other than 8 or 16 */
  ALZURA_E_METHOD,         /* a method other than ALZURA_CLASSIC and ALZURA_LINKED */
  ALZURA_E_PERIOD,         /* the period, given or from dpi and eye_sep, outside 1 to 65535
                              (linked: a period outside 1 to 50000) */
  ALZURA_E_DEPTH,          /* the depth negative or not below half the period (linked: below 1
                              or not below half the eyes' separation) */
  ALZURA_E_DPI,            /* dpi outside 1 to 100000 */
  ALZURA_E_EYE_SEPARATION, /* eye_sep outside 0.01 to 100 inches, or dpi x eye_sep too far */
  ALZURA_E_DEPTH_OF_FIELD, /* depth_of_field not strictly between 0 and 1 */
  ALZURA_E_OVERSAMPLE,     /* oversample outside 1 to 8 */
  ALZURA_E_WRONG_METHOD,   /* a setting of the other method */
  ALZURA_E_PATTERN,        /* a pattern narrower than the period, of no pixels, or with an index past its palette;
                              pink noise for a period past 4096 */
  ALZURA_E_LAYOUT,         /* a picture layout other than ALZURA_INDICES and ALZURA_RGB */
  ALZURA_E_BUFFER,         /* the caller's buffer is too small for the result */
  ALZURA_E_REVEAL,         /* a reveal period below 2, or a depth not below it */
  ALZURA_E_MEMORY,         /* out of memory */
  ALZURA_E_INTERNAL,       /* a failure inside the library */
  ALZURA_E_CONFLICT        /* linked: a period with a dpi or eye_sep other than the defaults, or a
                              depth with a depth_of_field: two settings of one thing */
} alzura_status;

/* A sentence for a status, such as "the depth is not below half the period"; for a
 * number that is no status, "unknown status". Never NULL; the text is static. */
const char* alzura_error_text(int status);

/* The library's version, such as "0.3.0". */
const char* alzura_version(void);

/* Depth values, row-major, row 0 at the top: 8 bits (0 far, 255 near) or 16 bits
 * (0 far, 65535 near, in the machine's byte order) a value. stride: bytes from the
 * start of one row to the next; 0 for rows that follow each other. */
typedef struct alzura_depth {
  const void* data;
  uint32_t width, height;
  size_t stride;
  int bits; /* 8 or 16 */
} alzura_depth;

/* A pattern picture whose rows give the stereogram's pattern: colour indices of 8 or
 * 16 bits into a palette of `colours` RGB triples (3 bytes each). stride as above. */
typedef struct alzura_pattern {
  const void* indices;
  uint32_t width, height;
  size_t stride;
  int bits; /* 8 or 16 */
  const uint8_t* palette;
  uint32_t colours;
} alzura_pattern;

enum { ALZURA_CLASSIC = 0, ALZURA_LINKED = 1 };
/* period and depth: take alz make's default. */
#define ALZURA_DEFAULT (-1)

/* Every setting of `alz make`. alzura_settings_init gives alz make's defaults but for
 * the method, which it keeps ALZURA_CLASSIC, the method of the library's first
 * callers, so that their pictures stay as they were; alz make's own default method is
 * alzura_default_method(). A setting of the other method left at its default is not
 * used.
 *
 * The linked method takes its geometry either as dpi, eye_sep and depth_of_field or
 * in the classic units: a period (the far separation in pixels; the eyes 2 x period
 * pixels apart) and a depth (the pixels the separation shrinks by at the nearest
 * depth). dpi and eye_sep count as given when they differ from alzura_settings_init's
 * 100 and 2.5; a period with them, or a depth with a depth_of_field, is
 * ALZURA_E_CONFLICT. */
typedef struct alzura_settings {
  int method;            /* ALZURA_CLASSIC or ALZURA_LINKED */
  long period;           /* pattern width (linked: separation) at the far depth; ALZURA_DEFAULT: round(dpi x eye_sep / 2) */
  long depth;            /* how far the period shrinks; ALZURA_DEFAULT: classic round(period / 5), linked from depth_of_field */
  double dpi;            /* 100 */
  double eye_sep;        /* inches, 2.5 */
  int cross_eyed;        /* relief for crossed eyes */
  int grey;              /* random dots (or pink noise) in greys instead of colours */
  int guides;            /* a band above the picture with two dots one period (linked: far separation) apart */
  uint32_t seed;         /* the random source's start state, 1 */
  const alzura_pattern* pattern; /* NULL: random dots; alzura_pink_noise(): a pink noise pattern */
  double depth_of_field; /* linked: strictly between 0 and 1; 0: 1/3 */
  int oversample;        /* linked: samples a pixel, 1 to 8; 0: 1 */
  unsigned threads;      /* threads the picture is made on (0 or 1: the caller's); same picture for any count */
} alzura_settings;

void alzura_settings_init(alzura_settings* settings);

/* The method alz make takes when none is given: ALZURA_LINKED. */
int alzura_default_method(void);

/* A pattern to give as alzura_settings.pattern for pink (1/f) noise instead of a
 * picture: a tile made from the settings' seed, in 64 colours or (grey) 16 greys, 256
 * rows high and as wide as the smallest power of two that is at least 256 and at
 * least the period (linked: the far separation), at most 4096 (ALZURA_E_PATTERN past
 * it), as `alz make --pattern pink` makes it. The pointer is only a mark the library
 * knows; the structure it points to holds no pixels. Never NULL. */
const alzura_pattern* alzura_pink_noise(void);

enum {
  ALZURA_INDICES = 0, /* one uint16_t colour index a pixel, and a palette */
  ALZURA_RGB = 1      /* three bytes a pixel: red, green, blue */
};

/* A stereogram. Before alzura_make the caller sets `layout` and either gives its own
 * buffers (pixels with capacity bytes, stride bytes a row or 0 for packed rows; for
 * ALZURA_INDICES a palette of palette_capacity colours) or leaves a pointer NULL for
 * the library to allocate it; alzura_picture_free frees what the library allocated.
 * alzura_make sets width, height, stride and colours. Zero-initialise it first. */
typedef struct alzura_picture {
  int layout;
  uint32_t width, height;
  size_t stride;
  void* pixels;
  size_t capacity;
  uint8_t* palette;          /* RGB triples */
  uint32_t palette_capacity; /* colours the caller's palette holds */
  uint32_t colours;          /* colours in the palette */
  unsigned owned;            /* the library's own record of what it allocated */
} alzura_picture;

/* The size of the stereogram of `depth` with `settings` (the guide band adds rows)
 * and the most colours its palette takes (a pink noise pattern's own count). */
alzura_status alzura_picture_size(const alzura_depth* depth, const alzura_settings* settings, uint32_t* width,
                                  uint32_t* height, uint32_t* colours);

/* Makes the stereogram of `depth` into `out`. On a failure `out`'s buffers hold no
 * result and nothing is left allocated. */
alzura_status alzura_make(const alzura_depth* depth, const alzura_settings* settings, alzura_picture* out);

/* Frees the buffers the library allocated for `picture` and sets their pointers to
 * NULL; the caller's own buffers are left alone. NULL is allowed. */
void alzura_picture_free(alzura_picture* picture);

/* Reading a stereogram's depth. period 0 and depth ALZURA_DEFAULT: estimated from the
 * picture; inverted: a picture made cross-eyed. */
typedef struct alzura_reveal_options {
  int period;
  int depth;
  int inverted;
} alzura_reveal_options;

void alzura_reveal_options_init(alzura_reveal_options* options);

/* What a reveal found. */
typedef struct alzura_reveal_summary {
  int period, period_estimated;
  int depth, depth_estimated;
  int levels_found;      /* distinct levels among the decided pixels */
  double decided_share;  /* share of the pixels with a level */
  int stereogram;        /* whether the picture repeats like a stereogram */
} alzura_reveal_summary;

/* A level a pixel could not be given. */
#define ALZURA_UNKNOWN_LEVEL 0xFFFFu

/* Levels 0 (farthest) to depth (nearest), one uint16_t a pixel, row-major: the
 * caller's buffer (levels with capacity bytes, stride bytes a row or 0) or, with
 * levels NULL, one the library allocates, freed by alzura_levels_free. */
typedef struct alzura_levels {
  uint32_t width, height;
  size_t stride;
  uint16_t* levels;
  size_t capacity;
  unsigned owned;
} alzura_levels;

/* Reads the depth of a stereogram (a picture of either layout; width, height, stride
 * and pixels are read, and only equal colours matter) into `out`, and what was found
 * into `summary` (may be NULL). */
alzura_status alzura_reveal(const alzura_picture* stereogram, const alzura_reveal_options* options,
                            alzura_levels* out, alzura_reveal_summary* summary);

void alzura_levels_free(alzura_levels* levels);

#ifdef __cplusplus
}
#endif

#endif /* ALZURA_H */
