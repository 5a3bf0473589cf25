// Fuzzes the reader of the "alz:parameters" text a picture carries. What must hold:
// an accepted text gives values within their ranges; the values written back as a
// text read back the same; the words read in the other order give the same answer;
// a refusal has a reason; and the entry is found among text chunks wherever it lies.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "alz/reveal_command.h"
#include "make/parameters.h"
#include "require.h"


namespace {


std::string real_text(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  require(error == std::errc());
  return std::string(buffer, end);
}

std::string text_of(const make_core::Parameters& p) {
  std::string text = p.method == make_core::Method::classic ? "method=classic" : "method=linked";
  if (p.period) text += " period=" + std::to_string(*p.period);
  if (p.depth) text += " depth=" + std::to_string(*p.depth);
  if (p.cross_eyed) text += std::string(" cross-eyed=") + (*p.cross_eyed ? "1" : "0");
  if (p.eye_px) text += " eye-px=" + real_text(*p.eye_px);
  if (p.mu) text += " mu=" + real_text(*p.mu);
  if (p.oversample) text += " oversample=" + std::to_string(*p.oversample);
  if (p.seed) text += " seed=" + std::to_string(*p.seed);
  return text;
}

bool same(const make_core::Parameters& a, const make_core::Parameters& b) {
  return a.method == b.method && a.period == b.period && a.depth == b.depth && a.cross_eyed == b.cross_eyed &&
         a.eye_px == b.eye_px && a.mu == b.mu && a.oversample == b.oversample && a.seed == b.seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = make_core::parse_parameters(text);

  // The words in the other order.
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::string reversed;
  for (auto w = words.rbegin(); w != words.rend(); ++w) reversed += std::string(*w) + " ";
  auto parsed_reversed = make_core::parse_parameters(reversed);
  require(parsed.ok() == parsed_reversed.ok());

  if (!parsed.ok()) {
    require(!parsed.reason().empty());
  } else {
    const make_core::Parameters& p = parsed.value();
    require(same(p, parsed_reversed.value()));
    if (p.period) require(*p.period >= static_cast<int>(make_core::kMinPeriod));
    if (p.depth) require(*p.depth >= 0);
    if (p.period && p.depth) require(2 * *p.depth < *p.period);
    if (p.eye_px) require(*p.eye_px > 0);
    if (p.mu) require(*p.mu > 0 && *p.mu < 1);
    if (p.oversample) require(*p.oversample >= 1);
    auto again = make_core::parse_parameters(text_of(p));
    require(again.ok() && same(again.value(), p));
  }

  // Found as the first entry of its key, behind others.
  const std::vector<image::TextEntry> entries = {
      {"Software", "alz"}, {std::string(make_core::kParametersKey), std::string(text)}, {std::string(make_core::kParametersKey), "x"}};
  const auto entry = alz::parameters_entry(entries);
  require(entry && *entry == text);
  return 0;
}
