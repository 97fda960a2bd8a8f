#ifndef BASE_ERROR_REPORT_H_
#define BASE_ERROR_REPORT_H_

#include <cstdint>
#include <string>

#include "base/fs/file_error.h"

// What the sysop reads of a failed file operation (base/fs/file_error.h), on standard error or
// the stop screen. Names from disk are shown with their control characters escaped (base/text.h):
// the lines are written as they are, to standard error after the screen is put back.

namespace base {

/// "Runtime error 2 at 0001A3F0." followed by CR LF.
std::string runtime_error_line(int number, std::uint32_t location);

/// The line after it: "Tavrin: <path>: <cause> (<operation>)" followed by CR LF, the cause being
/// the system's text for the error or Tavrin's own reason; empty when the error names no file and
/// no cause. Control characters of the path and the cause are escaped.
std::string cause_line(const fs::RuntimeError& error);

/// Both lines.
std::string error_report(const fs::RuntimeError& error);

}  // namespace base

#endif  // BASE_ERROR_REPORT_H_
