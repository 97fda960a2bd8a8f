#ifndef BASE_TEST_RECORDING_DISK_H_
#define BASE_TEST_RECORDING_DISK_H_

#include <map>
#include <string>
#include <vector>

#include "base/fs/disk.h"

namespace base {

/// The real disk, writing down every call that makes a file durable or changes a directory, in
/// order, as "sync FILEAREA.CTL", "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL", "sync-dir bbs",
/// "write FILEAREA.CTL", "copy FILEAREA.CTL > FILEAREA.CTL.tavr-*", "link <new> > FILEAREA.CTL",
/// "unlink FILEAREA.CTL.tavr-journal", "truncate FILEAREA.CTL", "reserve FILEAREA.CTL": files by
/// their last name, the six random letters of temporary names as "*", an unnamed file as "<new>".
/// Consecutive writes to one file are written down once.
class RecordingDisk : public fs::RealDisk {
 public:
  int open_at(int dir, const std::string& name, int flags, mode_t mode) override;
  int write(int fd, std::string_view bytes) override;
  int write_at(int fd, std::string_view bytes, long long offset) override;
  fs::CopyResult copy(int from, long long from_offset, int to, long long to_offset,
                      long long length, fs::SystemCopy allowed) override;
  int sync(int fd) override;
  int sync_directory(int dir) override;
  int rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to) override;
  int link_fd(int fd, int to_dir, const std::string& to) override;
  int unlink_at(int dir, const std::string& name) override;
  int truncate(int fd, long long size) override;
  int reserve(int fd, long long offset, long long length) override;

  const std::vector<std::string>& calls() const { return calls_; }
  /// Only the calls whose first word is one of `kinds` ("sync", "rename" ...).
  std::vector<std::string> only(const std::vector<std::string>& kinds) const;

 private:
  void note(const std::string& call);
  // The file an open descriptor stands for, by its last name.
  std::string name_of(int fd) const;
  std::vector<std::string> calls_;
  std::map<int, std::string> linked_;  // unnamed files by the name they were linked to
};

/// A RecordingDisk on which the system will not link a file that already has a name to a name
/// starting with "tavr.$$$", as for another user's file under protected_hardlinks or a backup on
/// another file system: the backup has to be a copy. A new, unnamed file still gets its name.
class NoBackupLinkDisk : public RecordingDisk {
 public:
  int link_fd(int fd, int to_dir, const std::string& to) override;
};

}  // namespace base

#endif  // BASE_TEST_RECORDING_DISK_H_
