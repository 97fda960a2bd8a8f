#include "base/text.h"

namespace base {

std::string cut255(std::string_view s) {
  return std::string(s.substr(0, kMaxString));
}

std::string join(std::string_view a, std::string_view b) {
  std::string out(a.substr(0, kMaxString));
  out.append(b.substr(0, kMaxString - out.size()));
  return out;
}

std::string copy_str(std::string_view s, long i, long n) {
  if (i < 1) i = 1;
  if (n <= 0 || static_cast<std::size_t>(i) > s.size()) return {};
  return std::string(s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(n)));
}

void delete_str(std::string& s, long i, long n) {
  if (n <= 0 || i < 1 || static_cast<std::size_t>(i) > s.size()) return;
  s.erase(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(n));
}

namespace {

char upper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b == 0x84) return static_cast<char>(0x8E);
  if (b == 0x94) return static_cast<char>(0x99);
  if (b == 0x81) return static_cast<char>(0x9A);
  return c;
}

}  // namespace

std::string upstr(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

bool equal_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string pad(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace base
