#include "areas/division_insert.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "areas/block_writer.h"
#include "areas/new_area.h"
#include "base/fd.h"
#include "base/file_error.h"
#include "base/replacement_file.h"
#include "base/text.h"
#include "base/text_file.h"
#include "base/version.h"
#include "config/settings.h"

// How this file works: the control file is read once, line by line. Every line goes unchanged to
// the backup and to a new file beside the control file; the block follows the first line that
// opens the division (or ends the new file when none does). The backup is put in place first, then
// the new file takes the control file's place (see the header for the one exception).
//
// Lines are carried in pieces of bounded size, so a line of any length reaches both files
// unchanged and memory does not grow with the file. The division test looks at the first 255
// characters of a line, the part a line string has always held.

namespace areas {

namespace {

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

std::string created_line() { return std::string("%created by Tavrin ") + base::kVersion; }
std::string backup_line() { return std::string("%backup-file created by Tavrin ") + base::kVersion; }

// A control file that does not exist yet starts with Tavrin's header, which names no division.
void write_header(const std::string& path) {
  base::TextFile file;
  file.bind(path);
  file.create();
  file.write_line(created_line());
  file.write_line(std::string("%") + base::kNotice);
  file.write_line("");
  file.write_line("%errors found!");
  file.write_line("");
  file.sync();
  file.close();
}

// The file the control file's name leads to: a control file reached through a symbolic link is
// replaced at the link's target, so the link stays a link.
std::string resolve(const std::string& name) {
  const std::unique_ptr<char, void (*)(void*)> real(::realpath(name.c_str(), nullptr), std::free);
  if (real == nullptr) base::fail_errno(errno, name, base::FileOp::kStat);
  return real.get();
}

// Gives the new file `fd` the owner and group `old` had, where the system lets it (root, or a
// member of the group for the group alone). True when both are the old ones.
bool take_owner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int r = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid;
}

// Copies `size` bytes from `from` into `to` at the same offsets, from the start. `after_first`
// runs once the first piece is written. Returns 0 or the errno of the failure.
int copy_bytes(int from, int to, off_t size, const std::function<void()>& after_first = {}) {
  std::vector<char> buf(64 * 1024);
  for (off_t at = 0; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(buf.size()), size - at));
    const ssize_t n = ::pread(from, buf.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // the source is shorter than it was a moment ago
    if (const int e = base::pwrite_all(to, std::string_view(buf.data(), static_cast<std::size_t>(n)), at); e != 0) {
      return e;
    }
    if (at == 0 && after_first) after_first();
    at += n;
  }
  return 0;
}

// The new content copied into the control file itself, for a control file that a renamed file
// would take away from its owner. The space is taken first, so a full disk is found before any
// old byte is overwritten; a failure while the bytes are copied puts the old content back from
// the backup, which is on disk already.
// Puts the old content back into the control file `out` from the backup: its bytes without the two
// closing lines. Best effort: the run ends with the failure that led here anyway.
void restore_from_backup(int out, const std::string& backup_name, off_t backup_size) {
  const base::UniqueFd backup(::open(backup_name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!backup.valid()) return;
  if (copy_bytes(backup.get(), out, backup_size) == 0 && ::ftruncate(out, backup_size) == 0) {
    [[maybe_unused]] const int r = ::fsync(out);
  }
}

void rewrite_in_place(int next_fd, const std::string& target, const std::string& backup_name,
                      off_t backup_size, const std::function<void()>& during_rewrite) {
  struct stat next_st {};
  if (::fstat(next_fd, &next_st) != 0) base::fail_errno(errno, target, base::FileOp::kStat);
  const base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (!out.valid()) base::fail_errno(errno, target, base::FileOp::kCreate);
  struct stat old_st {};
  if (::fstat(out.get(), &old_st) != 0) base::fail_errno(errno, target, base::FileOp::kStat);
  if (::fallocate(out.get(), 0, 0, next_st.st_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    const int e = errno;
    [[maybe_unused]] const int r = ::ftruncate(out.get(), old_st.st_size);
    base::fail_errno(e, target, base::FileOp::kWrite);
  }

  int error = 0;
  try {
    error = copy_bytes(next_fd, out.get(), next_st.st_size, during_rewrite);
    if (error == 0 && ::ftruncate(out.get(), next_st.st_size) != 0) error = errno;
    if (error == 0 && ::fsync(out.get()) != 0 && errno != EINVAL) error = errno;
  } catch (const base::RuntimeError&) {
    restore_from_backup(out.get(), backup_name, backup_size);
    throw;
  }
  if (error != 0) {
    restore_from_backup(out.get(), backup_name, backup_size);
    base::fail_errno(error, target, base::FileOp::kWrite);
  }
}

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

void insert_area_in_division(const config::Settings& settings, const NewArea& area,
                             const std::string& path, const std::string& backup_name,
                             const InsertionHooks& hooks) {
  if (!base::file_exists(path)) write_header(path);

  const std::string target = resolve(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) base::fail_errno(errno, target, base::FileOp::kStat);
  // A write-protected control file stays untouched; a rename alone would not notice the mark.
  if (::access(target.c_str(), W_OK) != 0) base::fail_errno(errno, target, base::FileOp::kCreate);
  // The backup's name must not be the control file's own (the same name, or a hard link to it):
  // putting the backup there would put it in the control file's place.
  struct stat backup_st {};
  if (::lstat(backup_name.c_str(), &backup_st) == 0 && backup_st.st_dev == st.st_dev &&
      backup_st.st_ino == st.st_ino) {
    base::fail_file(5, base::FileOp::kCreate);
  }

  base::TextFile ctl;
  ctl.bind(path);
  ctl.open_read();
  // Both files keep the line ends of the file read: a control file kept with CR LF stays so.
  const base::LineEnd style = ctl.line_end();
  base::ReplacementFile backup(backup_name, style);
  base::ReplacementFile next(target, style);
  rebuild(ctl, backup.file(), next.file(), area.division, filearea_block(settings, area));
  ctl.close();
  backup.file().write_line("");
  backup.file().write_line(backup_line());
  backup.sync();
  struct stat backup_done {};
  if (::fstat(backup.file().descriptor(), &backup_done) != 0) base::fail_errno(errno, backup_name, base::FileOp::kStat);
  const off_t old_size = backup_done.st_size - static_cast<off_t>(backup_line().size() + 2 * base::line_end_bytes(style).size());
  backup.place();

  next.sync();
  const int next_fd = next.file().descriptor();
  if (::fchmod(next_fd, st.st_mode & 07777) != 0) base::fail_errno(errno, next.name(), base::FileOp::kCreate);
  const bool same_owner = take_owner(next_fd, st);
  if (hooks.before_replace) hooks.before_replace();
  if (same_owner) {
    next.place();
  } else {
    rewrite_in_place(next_fd, target, backup_name, old_size, hooks.during_rewrite);
  }
}

}  // namespace areas
