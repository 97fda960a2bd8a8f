#include "areas/division_insert.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "areas/block_writer.h"
#include "base/file_error.h"
#include "base/text.h"
#include "base/text_file.h"
#include "config/program.h"

// How this file works: the control file is read once, line by line. Every line goes unchanged to
// the backup "tavr.$$$" and to a new file beside the control file; the block follows the first
// line that opens the division (or ends the new file when none does). Only when the backup and the
// new file are both on disk does the new file take the control file's place, by rename(), which
// the system performs whole: whatever happens before that moment (a full disk, a killed process,
// a power cut), the control file still holds its old content, and afterwards its new content.
//
// Lines are carried in pieces of bounded size, so a line of any length reaches both files
// unchanged and memory does not grow with the file. The division test looks at the first 255
// characters of a line, the part a line string has always held.

namespace areas {

namespace {

constexpr const char* kBackupName = "tavr.$$$";
constexpr const char* kKeyword = "FILEDIVISIONBEGIN";
constexpr std::size_t kKeywordLength = 17;
// Pieces after the first one of a long line: big enough to copy quickly, small enough to bound
// memory.
constexpr std::size_t kPieceSize = 64 * 1024;

// The keyword in capitals at `at` (from 0). The keyword is plain ASCII, so folding a-z is all
// that upper-casing can change in the piece compared.
bool keyword_at(std::string_view line, std::size_t at) {
  if (line.size() < at + kKeywordLength) return false;
  for (std::size_t i = 0; i < kKeywordLength; ++i) {
    char c = line[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kKeyword[i]) return false;
  }
  return true;
}

std::string created_line() { return std::string("%created by Tavrin ") + config::kVersion; }
std::string backup_line() { return std::string("%backup-file created by Tavrin ") + config::kVersion; }

// A control file that does not exist yet starts with Tavrin's header, which names no division.
void write_header(base::TextFile& file) {
  file.create();
  file.write_line(created_line());
  file.write_line(std::string("%") + config::kNotice);
  file.write_line("");
  file.write_line("%errors found!");
  file.write_line("");
  file.sync();
  file.close();
}

// The file the control file's name leads to: a control file reached through a symbolic link is
// replaced at the link's target, so the link stays a link.
std::string resolve(const std::string& name) {
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) base::fail_errno(errno, name, base::FileOp::kStat);
  std::string out(real);
  std::free(real);
  return out;
}

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void close_quietly(base::TextFile& file) {
  if (!file.is_open()) return;
  try {
    file.close();
  } catch (...) {
    // Already on the way out with the first failure; that one is the one to report.
  }
}

// The new content of the control file, built under a unique name in the control file's own
// directory so that the final rename never crosses a file system. Removed again unless it has
// taken the control file's place.
class Replacement {
 public:
  Replacement(std::string target, const struct stat& old)
      : target_(std::move(target)), mode_(old.st_mode & 07777), uid_(old.st_uid), gid_(old.st_gid) {
    name_ = target_ + ".tavr-XXXXXX";
    fd_ = ::mkstemp(name_.data());
    if (fd_ < 0) base::fail_errno(errno, name_, base::FileOp::kCreate);
    file_.bind(name_);
  }
  ~Replacement() {
    if (!placed_) ::unlink(name_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  base::TextFile& file() { return file_; }

  /// Puts the content on disk with the control file's permission bits, runs `before_replace`,
  /// then renames it over the control file and makes the rename itself durable.
  void replace(const std::function<void()>& before_replace) {
    file_.sync();
    file_.close();
    if (::fchmod(fd_, mode_) != 0) base::fail_errno(errno, name_, base::FileOp::kCreate);
    const bool same_owner = take_owner();
    if (before_replace) before_replace();
    if (!same_owner) {
      rewrite_in_place();
      return;
    }
    if (::rename(name_.c_str(), target_.c_str()) != 0)
      base::fail_errno(errno, target_, base::FileOp::kRename);
    placed_ = true;
    sync_directory();
  }

 private:
  // Gives the new file the control file's owner and group where the system lets it (root, or a
  // member of the group for the group alone). True when both are the old ones.
  bool take_owner() {
    if (::fchown(fd_, uid_, gid_) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), gid_) != 0) {
      // Not allowed: the file is someone else's; checked below.
    }
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_uid == uid_ && st.st_gid == gid_;
  }

  // A file renamed into place would belong to whoever runs Tavrin, and the BBS, its owner, could
  // lose access to its own control file. So the new content is copied into the control file
  // itself. The backup holds the old content, complete and on disk, should this be cut short.
  void rewrite_in_place() {
    const int out = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) base::fail_errno(errno, target_, base::FileOp::kCreate);
    std::vector<char> buf(64 * 1024);
    off_t at = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, buf.data(), buf.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail_closing(out, errno, base::FileOp::kRead);
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) fail_closing(out, w < 0 ? errno : ENOSPC, base::FileOp::kWrite);
        done += w;
      }
      at += n;
    }
    if (::fsync(out) != 0 && errno != EINVAL) fail_closing(out, errno, base::FileOp::kSync);
    if (::close(out) != 0) base::fail_errno(errno, target_, base::FileOp::kClose);
  }

  [[noreturn]] void fail_closing(int fd, int errno_value, base::FileOp op) {
    ::close(fd);
    base::fail_errno(errno_value, target_, op);
  }

  // Without this the rename may still be lost in a power cut, bringing back the old content.
  void sync_directory() {
    const std::string dir = directory_of(target_);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) base::fail_errno(errno, dir, base::FileOp::kSync);
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int e = errno;
    ::close(fd);
    if (!ok) base::fail_errno(e, dir, base::FileOp::kSync);
  }

  std::string target_;
  mode_t mode_;
  uid_t uid_;
  gid_t gid_;
  std::string name_;
  int fd_ = -1;
  bool placed_ = false;
  base::TextFile file_;
};

// Copies the control file line by line into `backup` and `next`, putting `block` behind the first
// line that opens `division`, or at the end. Runs of lines that need no change move in one piece;
// a line that does (a lone CR, a line longer than the buffer, the last line without its end) is
// carried in pieces of bounded size.
void rebuild(base::TextFile& ctl, base::TextFile& backup, base::TextFile& next,
             const std::string& division, const std::vector<std::string>& block) {
  bool placed = false;
  const auto place = [&] {
    for (const std::string& line : block) next.write_line(line);
    placed = true;
  };
  const bool lf_only = ctl.line_end() == base::LineEnd::kLf;
  const char line_end = lf_only ? '\n' : '\r';
  const std::size_t line_end_size = lf_only ? 1 : 2;
  std::string piece;
  while (!ctl.eof()) {
    std::string_view run = ctl.take_plain_lines();
    if (!run.empty()) {
      backup.write(run);
      for (std::size_t at = 0; !placed && at < run.size();) {
        const std::size_t stop = run.find(line_end, at);  // the run holds whole lines only
        const std::size_t next_line = stop + line_end_size;
        if (opens_division(run.substr(at, std::min(stop - at, base::kMaxString)), division)) {
          next.write(run.substr(0, next_line));
          run.remove_prefix(next_line);
          place();
        }
        at = next_line;
      }
      next.write(run);
      continue;
    }
    piece.clear();
    bool finished = ctl.read_piece(piece, base::kMaxString);
    const bool opens = !placed && opens_division(piece, division);
    backup.write(piece);
    next.write(piece);
    while (!finished) {
      piece.clear();
      finished = ctl.read_piece(piece, kPieceSize);
      backup.write(piece);
      next.write(piece);
    }
    backup.end_line();
    next.end_line();
    if (opens) place();
  }
  if (!placed) place();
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

bool opens_division(std::string_view line, std::string_view division) {
  const std::optional<std::string_view> name = division_name_text(line);
  if (!name || name->size() < division.size()) return false;
  return base::equal_upper(name->substr(0, division.size()), division);
}

void insert_area_in_division(config::Program& program, const std::function<void()>& before_replace) {
  const std::string name = program.control_file(program.selected_output);
  base::TextFile& ctl = program.insertion_ctl_file;
  base::TextFile& backup = program.insertion_tmp_file;
  program.insertion_files_open = false;

  ctl.bind(name);
  if (!base::file_exists(name)) write_header(ctl);

  const std::string target = resolve(name);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) base::fail_errno(errno, target, base::FileOp::kStat);
  // A write-protected control file stays untouched; a rename alone would not notice the mark.
  if (::access(target.c_str(), W_OK) != 0) base::fail_errno(errno, target, base::FileOp::kCreate);

  // "tavr.$$$" is made anew below: were it the control file itself (the same name, or a link to
  // it), that would empty the control file before it is read.
  struct stat backup_st {};
  if (::stat(kBackupName, &backup_st) == 0 && backup_st.st_dev == st.st_dev &&
      backup_st.st_ino == st.st_ino) {
    base::fail_file(5, base::FileOp::kCreate);
  }

  Replacement next(target, st);
  try {
    backup.bind(kBackupName);
    ctl.open_read();
    // Both files keep the line ends of the file read: a control file kept with LF alone stays so.
    const base::LineEnd style = ctl.line_end();
    backup.create(style);
    next.file().create(style);
    rebuild(ctl, backup, next.file(), program.new_area.division,
            filearea_block(program.settings, program.new_area));
    ctl.close();
    backup.write_line("");
    backup.write_line(backup_line());
    backup.sync();
    backup.close();
    next.replace(before_replace);
  } catch (...) {
    close_quietly(ctl);
    close_quietly(backup);
    throw;
  }
}

}  // namespace areas
