// A font face read from bytes through FreeType: any TrueType or OpenType file (or
// another scalable outline format FreeType reads). Each Font has its own FreeType
// library instance, so fonts in different threads never share state.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace text_depth {

/// One glyph's coverage, 0 (outside) to 255 (inside), with its top-left pixel's
/// position in the layout's frame (y down).
struct GlyphBitmap {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> coverage;  // width x height, rows top to bottom
};

/// Metrics in pixels at the size set last.
struct LineMetrics {
  double ascender = 0;
  double line_height = 0;
};

class Font {
 public:
  /// Reads face 0 of a font file's bytes (copied). Throws Error when FreeType
  /// cannot read them or the font has no scalable outlines.
  explicit Font(std::span<const std::uint8_t> bytes);
  ~Font();
  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// The face's family and style names, as FreeType reads them ("DejaVu Sans", "Bold").
  std::string family() const;
  std::string style() const;

  /// Sets the em size in pixels (fractions allowed); every call below uses it.
  void set_size(double pixels);
  LineMetrics metrics() const;
  /// The glyph of a code point; 0 when the font has none.
  std::uint32_t glyph_index(char32_t code) const;
  /// The horizontal advance of a glyph in 1/64 pixels, unhinted.
  std::int64_t advance(std::uint32_t glyph) const;
  /// The kerning between two glyphs in 1/64 pixels (0 without a kerning table).
  std::int64_t kerning(std::uint32_t left, std::uint32_t right) const;
  /// The anti-aliased coverage of a glyph whose origin is at (x, y) on the baseline,
  /// both in 1/64 pixels (y down): the outline is moved by the fractions before it
  /// is drawn, so placement is exact to 1/64 pixel.
  GlyphBitmap render(std::uint32_t glyph, std::int64_t x, std::int64_t y) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace text_depth
