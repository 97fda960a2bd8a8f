#include "areas/division_match.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"

namespace areas {

namespace {

constexpr std::string_view kKeyword = "FILEDIVISIONBEGIN";
constexpr std::size_t kKeywordLength = kKeyword.size();

// The keyword, in any case, at `at` (from 0).
bool keyword_at(std::string_view line, std::size_t at) {
  return line.size() >= at + kKeywordLength &&
         base::equal_upper(line.substr(at, kKeywordLength), kKeyword);
}

}  // namespace

std::optional<std::string_view> division_name_text(std::string_view line) {
  // Runs once per line of the control file, so it makes no copies.
  std::size_t name_at = 0;
  if (keyword_at(line, 0)) {
    name_at = kKeywordLength + 1;
  } else if (keyword_at(line, 1)) {
    name_at = kKeywordLength + 2;  // indented by one character, whatever it is
  } else {
    return std::nullopt;
  }
  return line.substr(std::min(name_at, line.size()));
}

DivisionIndex::DivisionIndex(const std::vector<std::string>& divisions) {
  for (std::size_t i = 0; i < divisions.size(); ++i) {
    if (divisions[i].empty()) continue;  // the top level: no line opens it
    by_folded_[base::upstr(divisions[i])].push_back(i);
    longest_ = std::max(longest_, divisions[i].size());
  }
}

std::vector<std::size_t> DivisionIndex::opened_by(std::string_view line) const {
  std::vector<std::size_t> out;
  const std::optional<std::string_view> name =
      division_name_text(line.substr(0, std::min(line.size(), base::kMaxString)));
  if (!name) return out;
  // A division is opened when it is a prefix of the name text: look every prefix up once.
  const std::string folded = base::upstr(name->substr(0, std::min(name->size(), longest_)));
  std::string prefix;
  for (const char c : folded) {
    prefix.push_back(c);
    if (const auto at = by_folded_.find(prefix); at != by_folded_.end()) {
      out.insert(out.end(), at->second.begin(), at->second.end());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t find_division_line(std::string_view run, base::LineEnd style,
                               const std::function<bool(std::string_view line)>& opens) {
  const char* p = run.data();
  const std::size_t n = run.size();
  const char line_end = base::line_end_bytes(style).front();
  const std::size_t end_size = base::line_end_bytes(style).size();
  // The line around a possible keyword at `at`: tested when the keyword would be at its first or
  // second character.
  const auto test = [&](std::size_t at) -> std::size_t {
    const void* before = at == 0 ? nullptr : ::memrchr(p, line_end, at);
    const std::size_t start =
        before == nullptr
            ? 0
            : static_cast<std::size_t>(static_cast<const char*>(before) - p) + end_size;
    if (at - start > 1) return std::string_view::npos;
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

}  // namespace areas
