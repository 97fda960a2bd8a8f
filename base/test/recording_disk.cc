/*
 * Wraps the real disk so that each durability or directory call is noted as one line of text in
 * calls_ before it is passed on. Descriptors are named through /proc/self/fd, and directory calls
 * are named by their arguments, in both cases by the last path part with temporary suffixes
 * masked. linked_ remembers the name an unnamed file was linked to, and open_at and rename_at keep
 * it current.
 */
#include "base/test/recording_disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace base {

namespace {

// "<leaf>.tavr-" and six letters: the letters as "*".
std::string shown(std::string name) {
  // Only ".tavr-" plus exactly six more bytes is masked: "A.CTL.tavr-abcdef" becomes
  // "A.CTL.tavr-*", while "A.CTL.tavr-journal", with seven, stays as it is.
  const auto mark = name.rfind(".tavr-");
  if (mark != std::string::npos && name.size() == mark + 12) {
    name = name.substr(0, mark + 6) + "*";
  }
  return name;
}

std::string last_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string RecordingDisk::name_of(int fd) const {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  char buf[4096];
  // readlink writes no terminating byte, so the path is built from the length n; a descriptor it
  // cannot resolve shows as "?".
  const ssize_t n = ::readlink(proc, buf, sizeof buf);
  if (n <= 0) return "?";
  const std::string path(buf, static_cast<std::size_t>(n));
  // A file made unnamed keeps showing so to the system after it was linked to a name.
  if (path.find(" (deleted)") != std::string::npos || path.find("/#") != std::string::npos) {
    const auto at = linked_.find(fd);
    return at != linked_.end() ? at->second : "<new>";
  }
  return shown(last_name(path));
}

void RecordingDisk::note(const std::string& call) {
  // Only a write is dropped when it equals the previous line: a run of writes to one file is noted
  // once, but a sync or a write to another file in between starts a new entry.
  if (call.rfind("write ", 0) == 0 && !calls_.empty() && calls_.back() == call) return;
  calls_.push_back(call);
}

int RecordingDisk::open_at(int dir, const std::string& name, int flags, mode_t mode) {
  const int fd = fs::RealDisk::open_at(dir, name, flags, mode);
  if (fd >= 0) linked_.erase(fd);  // a descriptor of a file closed before
  return fd;
}

int RecordingDisk::write(int fd, std::string_view bytes) {
  note("write " + name_of(fd));
  return fs::RealDisk::write(fd, bytes);
}

int RecordingDisk::write_at(int fd, std::string_view bytes, long long offset) {
  note("write " + name_of(fd));
  return fs::RealDisk::write_at(fd, bytes, offset);
}

fs::CopyResult RecordingDisk::copy(int from, long long from_offset, int to, long long to_offset,
                                   long long length, fs::SystemCopy allowed) {
  const fs::CopyResult r = fs::RealDisk::copy(from, from_offset, to, to_offset, length, allowed);
  // A copy the system refuses leaves the bytes to plain writes, which are written down then.
  if (!r.not_in_system) note("write " + name_of(to));
  return r;
}

int RecordingDisk::sync(int fd) {
  note("sync " + name_of(fd));
  return fs::RealDisk::sync(fd);
}

int RecordingDisk::sync_directory(int dir) {
  note("sync-dir " + name_of(dir));
  return fs::RealDisk::sync_directory(dir);
}

int RecordingDisk::rename_at(int from_dir, const std::string& from, int to_dir,
                             const std::string& to) {
  note("rename " + shown(from) + " > " + shown(to));
  for (auto& [fd, name] : linked_) {
    // Names are compared after masking, the way link_fd stored them, so a linked temporary file
    // that is renamed into place is shown under its new name afterwards.
    if (name == shown(from)) name = shown(to);
  }
  return fs::RealDisk::rename_at(from_dir, from, to_dir, to);
}

int RecordingDisk::link_fd(int fd, int to_dir, const std::string& to) {
  note("link " + name_of(fd) + " > " + shown(to));
  linked_[fd] = shown(to);
  return fs::RealDisk::link_fd(fd, to_dir, to);
}

int RecordingDisk::unlink_at(int dir, const std::string& name) {
  note("unlink " + shown(name));
  return fs::RealDisk::unlink_at(dir, name);
}

int RecordingDisk::truncate(int fd, long long size) {
  note("truncate " + name_of(fd));
  return fs::RealDisk::truncate(fd, size);
}

int RecordingDisk::reserve(int fd, long long offset, long long length) {
  note("reserve " + name_of(fd));
  return fs::RealDisk::reserve(fd, offset, length);
}

std::vector<std::string> RecordingDisk::only(const std::vector<std::string>& kinds) const {
  std::vector<std::string> out;
  for (const std::string& call : calls_) {
    const std::string kind = call.substr(0, call.find(' '));
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) out.push_back(call);
  }
  return out;
}

int NoBackupLinkDisk::link_fd(int fd, int to_dir, const std::string& to) {
  struct stat st {};
  // Returns EPERM only when the file already has a link count above zero; a new unnamed file, with
  // a count of 0, is linked and recorded as usual.
  if (to.rfind("tavr.$$$", 0) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return EPERM;
  return RecordingDisk::link_fd(fd, to_dir, to);
}

}  // namespace base
