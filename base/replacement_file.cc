#include "base/replacement_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "base/fd.h"
#include "base/file_error.h"

namespace base {

namespace {

// Puts the latest changes of the directory `dir` (a rename, a new name) on disk.
void sync_directory(const std::string& dir) {
  // Without this a rename may still be lost in a power cut, bringing the old name back.
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) fail_errno(errno, dir, FileOp::kSync);
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) fail_errno(errno, dir, FileOp::kSync);
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, LineEnd style) : target_(std::move(target)) {
  file_.create_unique(target_ + ".tavr-XXXXXX", style);
}

ReplacementFile::~ReplacementFile() {
  if (!placed_ && !file_.name().empty()) ::unlink(file_.name().c_str());
}

void ReplacementFile::place() {
  file_.sync();
  file_.close();
  if (::rename(file_.name().c_str(), target_.c_str()) != 0) fail_errno(errno, target_, FileOp::kRename);
  placed_ = true;
  sync_directory(directory_of(target_));
}

}  // namespace base
