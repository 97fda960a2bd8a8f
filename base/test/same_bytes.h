#ifndef BASE_TEST_SAME_BYTES_H_
#define BASE_TEST_SAME_BYTES_H_

#include <gtest/gtest.h>

#include <string>

namespace base {

/// Compares file contents of any size; a mismatch names the sizes and the first differing byte.
testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual);

}  // namespace base

#endif  // BASE_TEST_SAME_BYTES_H_
