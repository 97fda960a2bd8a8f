#include "areas/ctl/division_match.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"

namespace areas::ctl {

namespace {

constexpr std::string_view kKeyword = "FILEDIVISIONBEGIN";
constexpr std::size_t kKeywordLength = kKeyword.size();
// The longest line Maximus reads outside an area; the rest would be a line of its own.
constexpr std::size_t kLineRead = 254;

std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && base::is_blank(s[i])) ++i;
  return s.substr(i);
}

// The first word of `s` (no blanks in front) and what follows it.
std::pair<std::string_view, std::string_view> word(std::string_view s) {
  std::size_t end = 0;
  while (end < s.size() && !base::is_blank(s[end])) ++end;
  return {s.substr(0, end), s.substr(end)};
}

}  // namespace

std::optional<std::string_view> division_line_name(std::string_view line) {
  // Runs once per division line of the control file, so it makes no copies.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = line.substr(0, std::min(line.size(), kLineRead));
  const auto [keyword, rest] = word(skip_blanks(line));
  if (keyword.size() != kKeywordLength || !base::equal_upper(keyword, kKeyword))
    return std::nullopt;
  const std::string_view name = word(skip_blanks(rest)).first;
  if (name.empty()) return std::nullopt;
  return name;
}

DivisionIndex::DivisionIndex(const std::vector<std::string>& divisions) {
  for (std::size_t i = 0; i < divisions.size(); ++i) {
    if (divisions[i].empty()) continue;  // the top level: no line opens it
    by_folded_[base::upstr(divisions[i])].push_back(i);
  }
}

std::vector<std::size_t> DivisionIndex::opened_by(std::string_view line) const {
  const std::optional<std::string_view> name = division_line_name(line);
  if (!name) return {};
  const auto at = by_folded_.find(base::upstr(*name));
  return at == by_folded_.end() ? std::vector<std::size_t>() : at->second;
}

std::size_t find_division_line(std::string_view run, base::LineEnd style,
                               const std::function<bool(std::string_view line)>& opens) {
  const char* p = run.data();
  const std::size_t n = run.size();
  const char line_end = base::line_end_bytes(style).front();
  const std::size_t end_size = base::line_end_bytes(style).size();
  // The line around a possible keyword at `at`: tested when only blanks stand in front of it.
  const auto test = [&](std::size_t at) -> std::size_t {
    const void* before = at == 0 ? nullptr : ::memrchr(p, line_end, at);
    const std::size_t start =
        before == nullptr
            ? 0
            : static_cast<std::size_t>(static_cast<const char*>(before) - p) + end_size;
    for (std::size_t k = start; k < at; ++k) {
      if (!base::is_blank(p[k])) return std::string_view::npos;  // not the line's first word
    }
    const std::size_t stop = run.find(line_end, start);
    if (!opens(run.substr(start, stop - start))) return std::string_view::npos;
    return stop + end_size;
  };
  constexpr std::size_t kLast = kKeywordLength - 1;  // from the keyword's F to its N
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lower = _mm_set1_epi8(0x20);  // a letter with this bit set is in small letters
  const __m128i f = _mm_set1_epi8('f');
  const __m128i last = _mm_set1_epi8('n');
  for (; i + kLast + 16 <= n; i += 16) {
    const __m128i first =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lower);
    const __m128i end =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kLast)), lower);
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, f), _mm_cmpeq_epi8(end, last))));
    for (; hits != 0; hits &= hits - 1) {
      if (const std::size_t behind = test(i + static_cast<std::size_t>(__builtin_ctz(hits)));
          behind != std::string_view::npos)
        return behind;
    }
  }
#endif
  for (; i + kLast < n; ++i) {
    if ((p[i] | 0x20) == 'f' && (p[i + kLast] | 0x20) == 'n') {
      if (const std::size_t behind = test(i); behind != std::string_view::npos) return behind;
    }
  }
  return std::string_view::npos;
}

}  // namespace areas::ctl
