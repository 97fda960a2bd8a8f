/*
 * Builds the naive reference models and failure-message helpers that the fuzz checks compare the
 * program's readers against. model_text splits the bytes before the first 0x1A into lines, in the
 * style that model_lf reads from the file's tail. cut and model_handed_lines build on those lines
 * to predict what a reader hands back. show, first_difference and outcome_text format what
 * differs.
 */
#include "fuzz/models.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "fuzz/fuzz_checks.h"
#include "shell/run.h"

namespace fuzz {

std::string show(std::string_view s, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Backslash is escaped too, so "\x" in the output always marks an escaped byte: "a\n" shows as
    // "a\x0A" in quotes.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (s.size() > limit) out += "...";
  return "\"" + out + "\"";
}

std::string model_escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string first_difference(std::string_view what, std::string_view got, std::string_view want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  // The context starts up to 20 bytes before the first difference: a difference at byte 35 shows
  // 60 bytes of each string from byte 15.
  const std::size_t from = i > 20 ? i - 20 : 0;
  return std::string(what) + " differs at byte " + std::to_string(i) + " (sizes " +
         std::to_string(got.size()) + " and " + std::to_string(want.size()) + "): got " +
         show(got.substr(std::min(from, got.size())), 60) + ", want " +
         show(want.substr(std::min(from, want.size())), 60);
}

std::string model_upstr(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    // Only the three lower-case umlauts are mapped; every other byte above 0x7F stays as it is.
    if (c == 0x84) ch = static_cast<char>(0x8E);
    if (c == 0x94) ch = static_cast<char>(0x99);
    if (c == 0x81) ch = static_cast<char>(0x9A);
  }
  return out;
}

std::string cut(std::string_view s) { return std::string(s.substr(0, std::min(s.size(), kMax))); }

bool model_lf(std::string_view data) {
  const std::size_t from = data.size() > 128 ? data.size() - 128 : 0;
  // Only a 0x1A among the last 128 bytes cuts the tail here; when find gives npos, min keeps the
  // whole string.
  const std::string_view seen = data.substr(0, std::min(data.find('\x1A', from), data.size()));
  const std::size_t last = seen.find_last_of("\r\n");
  if (last == std::string_view::npos) return true;
  // "a\n" gives true, while "a\r\n" and "a\r" both give false.
  return seen[last] == '\n' && (last == 0 || seen[last - 1] != '\r');
}

ModelText model_text(std::string_view data) {
  ModelText m;
  const std::string_view text = data.substr(0, std::min(data.find('\x1A'), data.size()));
  m.lf = model_lf(data);
  const char end = m.lf ? '\n' : '\r';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t stop = text.find(end, pos);
    if (stop == std::string_view::npos) {
      m.lines.emplace_back(text.substr(pos));
      break;
    }
    m.lines.emplace_back(text.substr(pos, stop - pos));
    pos = stop + 1;
    // In CR style "a\r\nb" and "a\rb" both give "a" and "b", and a trailing line end adds no empty
    // last line.
    if (!m.lf && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return m;
}

std::string eol(bool lf) { return lf ? "\n" : "\r\n"; }

std::vector<std::string> model_handed_lines(std::string_view data, char comment) {
  std::vector<std::string> lines;
  for (const std::string& l : model_text(data).lines) lines.push_back(cut(l));
  std::vector<std::string> handed;
  std::size_t i = 0;
  while (i < lines.size()) {
    for (int run = 1;; ++run) {
      const std::string& line = lines[i++];
      // run counts the comment lines passed over in one go and starts again for each line handed
      // back.
      if (line.empty() || line[0] != comment || i == lines.size() || run == 51) {
        handed.push_back(line);
        break;
      }
    }
  }
  return handed;
}

void remove_file(const char* name) { ::unlink(name); }

std::string outcome_text(const shell::Outcome& out) {
  return "exit code " + std::to_string(out.exit_code) + ", " + show(out.error_line);
}

}  // namespace fuzz
