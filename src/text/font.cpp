// FreeType faces from bytes.
#include "text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <new>
#include <string>

#include "text/error.h"

namespace text_depth {

struct Font::State {
  std::vector<std::uint8_t> bytes;  // FreeType reads the face from here while it lives
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes before the library that owns it, and bytes, a member, is destroyed after this
  // body, so it outlasts both. The null checks cover a constructor that threw halfway.
  ~State() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

/// Throws `error` when FreeType fails, or std::bad_alloc when what it lacked was
/// memory: a picture too large for the memory is not the font's fault.
void check(FT_Error status, const char* what, std::uint32_t glyph) {
  if (status == 0) return;
  if (status == FT_Err_Out_Of_Memory) throw std::bad_alloc();
  throw Error(what + std::to_string(glyph));
}

/// Floor division by 64 for 26.6 values.
std::int64_t floor64(std::int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

}  // namespace

Font::Font(std::span<const std::uint8_t> bytes) : state_(std::make_unique<State>()) {
  // FT_New_Memory_Face does not copy its input, so the bytes are kept here for the life of the
  // face.
  state_->bytes.assign(bytes.begin(), bytes.end());
  if (FT_Init_FreeType(&state_->library) != 0) throw Error("cannot start FreeType");
  if (state_->bytes.empty()) throw Error("the font file is empty");
  if (FT_New_Memory_Face(state_->library, state_->bytes.data(), static_cast<FT_Long>(state_->bytes.size()), 0,
                         &state_->face) != 0) {
    state_->face = nullptr;
    throw Error("not a font file that FreeType reads");
  }
  if (!FT_IS_SCALABLE(state_->face)) throw Error("the font has no scalable outlines");
  // A starting size, so that metrics, advances and drawing work before the caller sets one.
  set_size(64);
}

// Defaulted here rather than in the header because unique_ptr needs the complete State to delete
// it.
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

std::string Font::family() const { return state_->face->family_name ? state_->face->family_name : ""; }
std::string Font::style() const { return state_->face->style_name ? state_->face->style_name : ""; }

void Font::set_size(double pixels) {
  // At 72 dpi a point equals a pixel, so the size in 1/64 points is pixels x 64: 12.5 becomes 800.
  // A size that rounds to 0 is refused.
  const auto size = static_cast<FT_F26Dot6>(std::lround(pixels * 64.0));
  if (size < 1 || FT_Set_Char_Size(state_->face, 0, size, 72, 72) != 0) {
    throw Error("the font cannot be set to " + std::to_string(pixels) + " pixels");
  }
}

LineMetrics Font::metrics() const {
  // y_scale is a 16.16 factor from design units to 1/64 pixels, hence the two divisions below.
  // With 2048 units to the em at 64 pixels it is 2.0, which gives 1/32 pixel per unit.
  const FT_Size_Metrics& m = state_->face->size->metrics;
  // Unhinted values, from the face's design units and the size's scale.
  const double scale = static_cast<double>(m.y_scale) / 65536.0 / 64.0;
  LineMetrics out;
  out.ascender = state_->face->ascender * scale;
  out.line_height = state_->face->height * scale;
  // The descender is negative below the baseline, so subtracting it adds its depth.
  if (out.line_height <= 0) out.line_height = (state_->face->ascender - state_->face->descender) * scale;
  return out;
}

std::uint32_t Font::glyph_index(char32_t code) const {
  return FT_Get_Char_Index(state_->face, static_cast<FT_ULong>(code));
}

// linearHoriAdvance is the unhinted advance in 16.16 pixels: 10.5 pixels is 688128, and dividing
// by 1024 gives 672, which is 10.5 x 64.
std::int64_t Font::advance(std::uint32_t glyph) const {
  check(FT_Load_Glyph(state_->face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), "the font cannot load glyph ",
        glyph);
  // 16.16 to 26.6.
  return static_cast<std::int64_t>(state_->face->glyph->linearHoriAdvance) / 1024;
}

std::int64_t Font::kerning(std::uint32_t left, std::uint32_t right) const {
  // Glyph 0 also stands for "no glyph before this one", as line_glyphs passes at the start of a
  // line.
  if (!FT_HAS_KERNING(state_->face) || left == 0 || right == 0) return 0;
  FT_Vector delta{};
  if (FT_Get_Kerning(state_->face, left, right, FT_KERNING_UNFITTED, &delta) != 0) return 0;
  return delta.x;
}

GlyphBitmap Font::render(std::uint32_t glyph, std::int64_t x, std::int64_t y) const {
  FT_Face face = state_->face;
  check(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), "the font cannot load glyph ", glyph);
  GlyphBitmap out;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) throw Error("the font's glyph " + std::to_string(glyph) + " is not an outline");
  // Whole pixels move the bitmap and the remaining 0 to 63 sixty-fourths move the outline.
  // Flooring keeps the remainder from going negative: x = -70 splits into -2 pixels and 58/64.
  const std::int64_t whole_x = floor64(x), whole_y = floor64(y);
  // FreeType's y axis points up: a fraction down the page is a move down the outline.
  FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(x - whole_x * 64),
                       -static_cast<FT_Pos>(y - whole_y * 64));
  check(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), "the font cannot draw glyph ", glyph);
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  out.left = whole_x + face->glyph->bitmap_left;
  // bitmap_top counts upwards from the baseline, while the layout's y runs down, so it is
  // subtracted.
  out.top = whole_y - face->glyph->bitmap_top;
  out.width = bitmap.width;
  out.height = bitmap.rows;
  out.coverage.resize(static_cast<std::size_t>(out.width) * out.height);
  for (std::uint32_t r = 0; r < out.height; ++r) {
    // Rows in FreeType's buffer are pitch bytes apart, which may differ from the width; the copy
    // packs them tightly.
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
    for (std::uint32_t c = 0; c < out.width; ++c) out.coverage[r * out.width + c] = row[c];
  }
  return out;
}

}  // namespace text_depth
