/*
 * Gives gtest a byte comparison whose failure shows both sizes, the first differing offset, and up
 * to 60 bytes of each string from there.
 */
#include "base/test/same_bytes.h"

#include <algorithm>

namespace base {

testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  // When one string is a prefix of the other, the offset equals the shorter length and that side's
  // excerpt is empty.
  const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const auto at = static_cast<std::size_t>(diff.first - expected.begin());
  return testing::AssertionFailure()
         << "sizes " << expected.size() << " and " << actual.size() << ", first difference at byte "
         << at << ": expected " << testing::PrintToString(expected.substr(at, 60)) << ", got "
         << testing::PrintToString(actual.substr(at, 60));
}

}  // namespace base
