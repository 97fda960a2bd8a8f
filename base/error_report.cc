#include "base/error_report.h"

#include <cstdio>

#include "base/fs/site.h"
#include "base/text.h"

namespace base {

namespace {

using fs::FileOp;

// What the operation was doing, for the cause line.
const char* doing(FileOp op) {
  switch (op) {
    case FileOp::kOpenRead:
      return "opening to read";
    case FileOp::kCreate:
      return "creating";
    case FileOp::kOpenAppend:
      return "opening to write";
    case FileOp::kRead:
      return "reading";
    case FileOp::kWrite:
      return "writing";
    case FileOp::kClose:
      return "closing";
    case FileOp::kFlush:
      return "writing";
    case FileOp::kTruncate:
      return "cutting";
    case FileOp::kRename:
      return "renaming";
    case FileOp::kSync:
      return "putting on disk";
    case FileOp::kStat:
      return "looking at";
    case FileOp::kLock:
      return "locking";
    case FileOp::kLink:
      return "linking";
    case FileOp::kRemove:
      return "removing";
    case FileOp::kSetOwner:
      return "setting owner and mode of";
  }
  return "using";
}

}  // namespace

std::string runtime_error_line(int number, std::uint32_t location) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %08X.\r\n", number, location);
  return buf;
}

std::string cause_line(const fs::RuntimeError& error) {
  const std::string cause = fs::cause_of(error);
  if (error.path.empty() && cause.empty()) return {};
  std::string line = "Tavrin: ";
  // The line goes to standard error as it is, after the screen: the path and the cause (Tavrin's
  // own reasons may name another file) are escaped here.
  if (!error.path.empty()) line += escape_controls(error.path, TextCode::kUtf8) + ": ";
  line += cause.empty() ? "failed" : escape_controls(cause, TextCode::kUtf8);
  line += std::string(" (") + doing(error.op) + ")\r\n";
  return line;
}

std::string error_report(const fs::RuntimeError& error) {
  return runtime_error_line(error.number, error.location) + cause_line(error);
}

}  // namespace base
