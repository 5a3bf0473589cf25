// Font lookup through fontconfig.
#include "text/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "text/error.h"

namespace text_depth {

std::string find_font_file(const std::string& pattern) {
  // A configuration of our own, released at the end, rather than fontconfig's
  // process-wide one.
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
  if (!config) throw Error("cannot read the fontconfig configuration");
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> wanted(
      FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str())), FcPatternDestroy);
  if (!wanted) throw Error("'" + pattern + "' is not a font pattern");
  // fontconfig expects both substitutions before a match: the first applies the configuration's
  // rules, the second fills in properties that are still unset.
  FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> found(FcFontMatch(config.get(), wanted.get(), &result),
                                                                FcPatternDestroy);
  FcChar8* file = nullptr;
  if (!found || FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    throw Error("no installed font matches '" + pattern + "'");
  }
  // fontconfig always offers some font; one of another family than asked for is no match.
  FcChar8* asked = nullptr;
  // This reads the pattern after substitution, so the family compared is the first one the rules
  // left there. Without any family the check is skipped and the match stands.
  if (FcPatternGetString(wanted.get(), FC_FAMILY, 0, &asked) == FcResultMatch) {
    bool same = false;
    FcChar8* got = nullptr;
    // A font can list several family names, for instance in different languages; a match with any
    // of them, ignoring case, is enough.
    for (int i = 0; !same && FcPatternGetString(found.get(), FC_FAMILY, i, &got) == FcResultMatch; ++i) {
      same = FcStrCmpIgnoreCase(asked, got) == 0;
    }
    if (!same) {
      std::string nearest;
      if (FcPatternGetString(found.get(), FC_FAMILY, 0, &got) == FcResultMatch) nearest = reinterpret_cast<const char*>(got);
      throw Error("no installed font matches '" + pattern + "'" + (nearest.empty() ? "" : " (the nearest is " + nearest + ")"));
    }
  }
  // The string belongs to the found pattern, so it is copied into the result before that pattern
  // is released.
  return reinterpret_cast<const char*>(file);
}

}  // namespace text_depth
