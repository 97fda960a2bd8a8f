#include "areas/division_insert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "areas/block_writer.h"
#include "areas/new_area.h"
#include "base/disk.h"
#include "base/fd.h"
#include "base/file_error.h"
#include "base/file_lock.h"
#include "base/file_metadata.h"
#include "base/place.h"
#include "base/temp_file.h"
#include "base/text.h"
#include "base/text_file.h"
#include "base/transaction.h"
#include "base/version.h"
#include "config/settings.h"

// How this file works: the backup and the new control file are made beside their places and put
// on disk; the backup then takes its name, and the new file the control file's (see the header for
// the one exception).
//
// Most control files are plain: every line ends with the file's own line end, no 0x1A ends them
// early. Copied as they are, such bytes give exactly what reading and writing them line by line
// gives, so the system copies them without passing them through this program (copy_in_system:
// on file systems with reflinks the backup even shares the old file's blocks):
//   1. the backup: the whole old file, copied first, so that the disk writes it while the lines
//      are looked at;
//   2. the lines up to the first one that opens the division, read from the start and split by
//      the file's first line end, and the bytes behind it looked at (not copied) for a 0x1A or a
//      lone CR; when there is no such line the whole file is read. Then the file's own line-end
//      style, that of its last line end (base/text_file.h), must be the one the lines were split
//      by;
//   3. the backup ends with its two closing lines, goes on disk and takes its name;
//   4. the new file: the old bytes up to and including the division line, the block, the rest of
//      the old bytes, each copied by the system; at the end when no line opens the division.
// A last line without its line end gets one in both files, as line by line. When the file is not
// plain, not a regular file, or the system cannot copy between the files (no such calls, other
// file systems), the insertion takes the older path before anything has taken a name: the file
// is read from its start, line by line, and every line written to both files.
//
// Lines are carried in pieces of bounded size, so a line of any length reaches both files
// unchanged and memory does not grow with the file. The division test looks at the first 255
// characters of a line, the part a line string has always held.

namespace areas {

namespace {

constexpr std::string_view kKeyword = "FILEDIVISIONBEGIN";
constexpr std::size_t kKeywordLength = kKeyword.size();
// Pieces after the first one of a long line: big enough to copy quickly, small enough to bound
// memory.
constexpr std::size_t kPieceSize = 64 * 1024;

// The keyword, in any case, at `at` (from 0).
bool keyword_at(std::string_view line, std::size_t at) {
  return line.size() >= at + kKeywordLength && base::equal_upper(line.substr(at, kKeywordLength), kKeyword);
}

std::string created_line() { return std::string("%created by Tavrin ") + base::kVersion; }
std::string backup_line() { return std::string("%backup-file created by Tavrin ") + base::kVersion; }

// Which of the blocks to insert a line opens the division of: their indices, from the last.
using Opened = std::vector<std::size_t>;

// The blocks to insert with their divisions looked up by division lines, and which are placed.
struct Blocks {
  explicit Blocks(const std::vector<PlacedBlock>& b)
      : index([&] {
          std::vector<std::string> divisions;
          for (const PlacedBlock& block : b) divisions.push_back(block.division);
          return DivisionIndex(divisions);
        }()),
        placed(b.size(), false), left(b.size()) {}
  DivisionIndex index;
  std::vector<bool> placed;
  std::size_t left;
};

// The blocks not yet placed whose division `line` opens, from the last to the first: a block
// typed later goes in front of one typed earlier, as one insertion after the other puts them.
Opened opened_by(std::string_view line, const Blocks& blocks) {
  Opened out;
  const std::vector<std::size_t> opened = blocks.index.opened_by(line);
  for (auto i = opened.rbegin(); i != opened.rend(); ++i) {
    if (!blocks.placed[*i]) out.push_back(*i);
  }
  return out;
}

// In `run`, whole lines each ended by the line end of `style`: the
// offset behind the first line that opens the division of a block not yet placed, and those
// blocks; std::string_view::npos when there is none. Only a line with the keyword at its first or
// second character can open one, so the lines are not looked at one by one: the keyword's first
// and last letters, 16 bytes apart, are looked for in the whole run, and only a line where they
// stand at such a place is tested.
std::size_t find_division_line(std::string_view run, const Blocks& blocks, base::LineEnd style, Opened& opened) {
  const char* p = run.data();
  const std::size_t n = run.size();
  const char line_end = base::line_end_bytes(style).front();
  const std::size_t end_size = base::line_end_bytes(style).size();
  // The line around a possible keyword at `at`: tested when the keyword would be at its first or
  // second character.
  const auto test = [&](std::size_t at) -> std::size_t {
    const void* before = at == 0 ? nullptr : ::memrchr(p, line_end, at);
    const std::size_t start = before == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(before) - p) + end_size;
    if (at - start > 1) return std::string_view::npos;
    const std::size_t stop = run.find(line_end, start);
    opened = opened_by(run.substr(start, stop - start), blocks);
    if (opened.empty()) return std::string_view::npos;
    return stop + end_size;
  };
  constexpr std::size_t kLast = kKeywordLength - 1;  // from the keyword's F to its N
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lower = _mm_set1_epi8(0x20);  // a letter with this bit set is in small letters
  const __m128i f = _mm_set1_epi8('f');
  const __m128i last = _mm_set1_epi8('n');
  for (; i + kLast + 16 <= n; i += 16) {
    const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lower);
    const __m128i end = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kLast)), lower);
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, f), _mm_cmpeq_epi8(end, last))));
    for (; hits != 0; hits &= hits - 1) {
      if (const std::size_t behind = test(i + static_cast<std::size_t>(__builtin_ctz(hits))); behind != std::string_view::npos)
        return behind;
    }
  }
#endif
  for (; i + kLast < n; ++i) {
    if ((p[i] | 0x20) == 'f' && (p[i + kLast] | 0x20) == 'n') {
      if (const std::size_t behind = test(i); behind != std::string_view::npos) return behind;
    }
  }
  return std::string_view::npos;
}

// Writes the blocks `opened` of `list` into `out` and marks them placed.
void write_blocks(base::TextFile& out, const std::vector<PlacedBlock>& list, const Opened& opened,
                  std::vector<bool>& placed) {
  for (const std::size_t i : opened) {
    for (const std::string& line : list[i].lines) out.write_line(line);
    placed[i] = true;
  }
}

// The blocks whose division no line opens go to the end, in the order they came.
void write_unplaced(base::TextFile& out, const std::vector<PlacedBlock>& list, std::vector<bool>& placed) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!placed[i]) write_blocks(out, list, {i}, placed);
  }
}

// Copies the control file line by line into `backup` and `next`, putting each block behind the
// first line that opens its division, or at the end. Runs of lines that need no change move in
// one piece; a line that does (a lone CR, a line longer than the buffer, the last line without
// its end) is carried in pieces of bounded size.
void rebuild(base::TextFile& ctl, base::TextFile& backup, base::TextFile& next,
             const std::vector<PlacedBlock>& list) {
  Blocks blocks(list);
  const auto place = [&](const Opened& opened) {
    write_blocks(next, list, opened, blocks.placed);
    blocks.left -= opened.size();
  };
  std::string piece;
  Opened opened;
  while (!ctl.eof()) {
    std::string_view run = ctl.take_plain_lines();
    if (!run.empty()) {
      backup.write(run);
      while (blocks.left > 0) {
        const std::size_t behind = find_division_line(run, blocks, ctl.line_end(), opened);
        if (behind == std::string_view::npos) break;
        next.write(run.substr(0, behind));
        run.remove_prefix(behind);
        place(opened);
      }
      next.write(run);
      continue;
    }
    piece.clear();
    bool finished = ctl.read_piece(piece, base::kMaxString);
    opened = blocks.left > 0 ? opened_by(piece, blocks) : Opened{};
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
    place(opened);
  }
  write_unplaced(next, list, blocks.placed);
}

// ---- copies inside the system -------------------------------------------------------------

// A place behind a division line and the blocks that go there.
struct Point {
  long long offset;
  Opened blocks;
};

// What reading the lines up to the divisions found.
struct Head {
  bool plain = false;  // every line read so far is copied unchanged by copying its bytes
  std::vector<Point> points;  // behind the division lines found, in file order
  long long end = 0;  // behind the last division line needed, or the file's end when a block's
                      // division is not in the file
  // What the file's last line lacks of its line end, when `end` is the file's end: the whole line
  // end, or the LF behind a lone CR.
  std::string_view completion;
};

// Reads the lines of `ctl` up to and including the first one that opens the division of each of
// `blocks`, and no further. `size` is the file's size when it was opened: a file that ends
// elsewhere has changed and is not taken as plain.
Head walk_to_divisions(base::TextFile& ctl, const std::vector<PlacedBlock>& list, long long size) {
  const base::LineEnd style = ctl.line_end();
  const std::size_t line_end_size = base::line_end_bytes(style).size();
  Blocks blocks(list);
  std::size_t& left = blocks.left;
  Head head;
  head.plain = true;
  const auto found = [&](long long offset, Opened opened) {
    for (const std::size_t i : opened) blocks.placed[i] = true;
    left -= opened.size();
    head.points.push_back({offset, std::move(opened)});
    head.end = offset;
  };
  std::string piece;
  Opened opened;
  while (!ctl.eof() && left > 0) {
    const long long run_at = ctl.position();
    std::string_view run = ctl.take_plain_lines();
    if (!run.empty()) {
      long long at = run_at;
      while (left > 0) {
        const std::size_t behind = find_division_line(run, blocks, style, opened);
        if (behind == std::string_view::npos) break;
        at += static_cast<long long>(behind);
        run.remove_prefix(behind);
        found(at, std::move(opened));
      }
      if (left == 0) return head;
      continue;
    }
    // A line that is no plain run (longer than the buffer, or its line end not a whole one): it
    // is plain when the reader used the line and one whole line end.
    const long long line_at = ctl.position();
    piece.clear();
    bool finished = ctl.read_piece(piece, base::kMaxString);
    opened = opened_by(piece, blocks);
    long long length = static_cast<long long>(piece.size());
    while (!finished) {
      piece.clear();
      finished = ctl.read_piece(piece, kPieceSize);
      length += static_cast<long long>(piece.size());
    }
    const auto used = static_cast<std::size_t>(ctl.position() - line_at - length);
    std::string_view completion;
    if (used != line_end_size) {
      // Only the file's last line may lack its line end, or its LF; a lone CR inside the file or
      // a 0x1A (where reading stops short of the file's end) is not copied as it is.
      if (!ctl.eof() || ctl.position() != size || used > line_end_size) return {};
      completion = base::line_end_bytes(style).substr(used);
    }
    if (!opened.empty()) found(ctl.position(), std::move(opened));
    if (!completion.empty()) {
      head.end = size;
      head.completion = completion;
      return head;
    }
  }
  if (left == 0) return head;
  if (ctl.position() != size) return {};  // stopped at a 0x1A, or the file changed meanwhile
  head.end = size;
  return head;
}

// True when `p[0, n)` holds no 0x1A and, in a CR LF file, a LF follows every CR that has a byte
// behind it in the piece.
bool plain_piece(const char* p, std::size_t n, bool crlf) {
  if (std::memchr(p, base::kEndOfFileMark, n) != nullptr) return false;
  return !crlf || n == 0 || base::find_lone_cr(std::string_view(p, n)) >= n - 1;
}

// Looks at the bytes [from, size) of the control file `fd` (named `name`), the part behind the
// division line that is copied as it is, without copying them anywhere. Returns what their last
// line lacks of its line end (see Head::completion), or std::nullopt when the bytes are not plain
// (a 0x1A, a lone CR inside a CR LF file) or the file has become shorter.
std::optional<std::string_view> look_at_rest(int fd, const std::string& name, long long from, long long size,
                                             base::LineEnd style) {
  const std::string_view end = base::line_end_bytes(style);
  if (from >= size) return std::string_view();
  const bool crlf = style == base::LineEnd::kCrLf;
  bool plain = true;
  char before_last = 0;
  char last = 0;
  const int error = base::read_pieces(fd, from, size - from, kPieceSize, [&](std::string_view bytes, long long) {
    const std::size_t n = bytes.size();
    // A CR at the end of the piece before must be followed by its LF.
    plain = !(last == '\r' && crlf && bytes[0] != '\n') && plain_piece(bytes.data(), n, crlf);
    before_last = n > 1 ? bytes[n - 2] : last;
    last = bytes[n - 1];
    return plain;
  });
  if (error > 0) base::fail_errno(error, name, base::FileOp::kRead);
  if (error == base::kEndedEarly || !plain) return std::nullopt;
  if (!crlf) return last == '\n' ? std::string_view() : end;
  if (last == '\r') return end.substr(1);
  return before_last == '\r' && last == '\n' ? std::string_view() : end;
}

// Writes `length` bytes of `from` at `offset` behind what `out` holds: copied by the system, or
// through this program where the system refuses.
void append_bytes(base::TextFile& out, int from, const std::string& from_name, long long offset, long long length,
                  base::SystemCopy allowed) {
  if (out.copy_from(from, offset, length, allowed)) return;
  const int error = base::read_pieces(from, offset, length, kPieceSize, [&](std::string_view bytes, long long) {
    out.write(bytes);
    return true;
  });
  // kEndedEarly: the file is shorter than it was a moment ago.
  if (error != 0) base::fail_errno(error == base::kEndedEarly ? EIO : error, from_name, base::FileOp::kRead);
}

// Steps 1 and 2 of the top of this file: the backup's copy of the old bytes, with what the last
// line lacks; the lines read up to the division. `size` is the size of the regular file `ctl`,
// open for reading from its start. std::nullopt when the system cannot copy into the backup or
// the file is not plain: `backup` may then hold anything.
std::optional<Head> copy_backup(base::TextFile& ctl, long long size, base::TextFile& backup,
                                const std::vector<PlacedBlock>& blocks, base::SystemCopy allowed) {
  if (!backup.copy_from(ctl.descriptor(), 0, size, allowed)) return std::nullopt;
  Head head = walk_to_divisions(ctl, blocks, size);
  if (!head.plain) return std::nullopt;
  if (head.end < size) {
    const std::optional<std::string_view> rest =
        look_at_rest(ctl.descriptor(), ctl.name(), head.end, size, ctl.line_end());
    if (!rest) return std::nullopt;
    head.completion = *rest;
  }
  // The lines were split by the first line end; the file's own style is that of its last one
  // (base/text_file.h). Only where both agree is the copy what reading the lines gives.
  if (base::detect_line_end(ctl.descriptor()) != ctl.line_end()) return std::nullopt;
  backup.write(head.completion);
  return head;
}

// Step 4: the new file from the old bytes, the blocks behind their division lines (`head`) and,
// those whose division is not in the file, at the end in the order they came.
void copy_with_blocks(const base::TextFile& ctl, long long size, const Head& head, base::TextFile& next,
                      const std::vector<PlacedBlock>& blocks, base::SystemCopy allowed) {
  const int in = ctl.descriptor();
  std::vector<bool> placed(blocks.size(), false);
  long long copied = 0;
  bool completed = false;
  const auto copy_to = [&](long long offset) {
    if (offset > copied) append_bytes(next, in, ctl.name(), copied, offset - copied, allowed);
    copied = offset;
    if (offset == size && !completed) {
      next.write(head.completion);
      completed = true;
    }
  };
  for (const Point& point : head.points) {
    copy_to(point.offset);
    write_blocks(next, blocks, point.blocks, placed);
  }
  copy_to(size);
  write_unplaced(next, blocks, placed);
}

}  // namespace

DivisionIndex::DivisionIndex(const std::vector<std::string>& divisions) {
  for (std::size_t i = 0; i < divisions.size(); ++i) {
    if (divisions[i].empty()) continue;  // the top level: no line opens it
    by_folded_[base::upstr(divisions[i])].push_back(i);
    longest_ = std::max(longest_, divisions[i].size());
  }
}

std::vector<std::size_t> DivisionIndex::opened_by(std::string_view line) const {
  std::vector<std::size_t> out;
  const std::optional<std::string_view> name = division_name_text(line.substr(0, std::min(line.size(), base::kMaxString)));
  if (!name) return out;
  // A division is opened when it is a prefix of the name text: look every prefix up once.
  const std::string folded = base::upstr(name->substr(0, std::min(name->size(), longest_)));
  std::string prefix;
  for (const char c : folded) {
    prefix.push_back(c);
    if (const auto at = by_folded_.find(prefix); at != by_folded_.end()) {
      out.insert(out.end(), at->second.begin(), at->second.end());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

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

std::string header_text() {
  std::string out;
  for (const std::string& line : {created_line(), std::string("%") + base::kNotice, std::string(), std::string("%errors found!"),
                                  std::string()}) {
    out += line + "\n";
  }
  return out;
}

void prepare_insertion(const std::vector<PlacedBlock>& blocks, base::LockedFile& ctl,
                       const std::string& backup_name, base::Transaction& transaction, base::Disk& disk,
                       const InsertionHooks& hooks) {
  base::make_missing(ctl, header_text(), disk);
  const std::string& name = ctl.place.named();
  // The backup's name must not be the control file's own (the same name, or a hard link to it):
  // putting the backup there would put it in the control file's place. A link at that name is
  // replaced as a name, never written through.
  const base::Place backup_place = base::find_place(backup_name, false);
  if (backup_place.existed() && backup_place.status().st_dev == ctl.status.st_dev &&
      backup_place.status().st_ino == ctl.status.st_ino) {
    base::fail_file(5, base::FileOp::kCreate, backup_name, "the control file itself - the backup would take its place");
  }
  // What runs killed while they wrote a backup here left behind.
  base::remove_stale_temps(backup_place, disk);
  struct stat ctl_st {};
  if (::fstat(ctl.fd.get(), &ctl_st) != 0) base::fail_errno(errno, name, base::FileOp::kStat);
  const long long size = ctl_st.st_size;

  base::TextFile in;
  // Split by the first line end, so that nothing behind the division line is read before the
  // line is found.
  in.borrow_for_reading(ctl.fd.get(), name, base::TextFile::StyleFrom::kFirstLineEnd);
  // Both files keep the line ends of the file read: a control file kept with CR LF stays so.
  // Both are made before anything is written, so that a directory that refuses one leaves
  // everything as it was.
  std::optional<base::TempFile> backup_temp(std::in_place, backup_place, disk);
  std::optional<base::TempFile> next_temp(std::in_place, ctl.place, disk);
  base::TextFile backup, next;
  backup.use_disk(disk);
  next.use_disk(disk);
  // Named as the sysop knows them, in messages.
  backup.borrow_for_writing(backup_temp->fd(), backup_name, in.line_end());
  next.borrow_for_writing(next_temp->fd(), name, in.line_end());
  std::optional<Head> head = copy_backup(in, size, backup, blocks, hooks.system_copy);
  if (!head) {
    // The older path: the file read once more from its start, every line through this program.
    if (hooks.line_by_line) hooks.line_by_line();
    backup.close();
    next.close();
    backup_temp.emplace(backup_place, disk);
    next_temp.emplace(ctl.place, disk);
    in.borrow_for_reading(ctl.fd.get(), name);
    backup.borrow_for_writing(backup_temp->fd(), backup_name, in.line_end());
    next.borrow_for_writing(next_temp->fd(), name, in.line_end());
    rebuild(in, backup, next, blocks);
  }
  backup.write_line("");
  backup.write_line(backup_line());
  backup.sync();
  backup.close();
  if (const int e = disk.rename_at(backup_temp->directory(), backup_temp->name(), backup_place.directory(),
                                   backup_place.leaf());
      e != 0) {
    base::fail_errno(e, backup_name, base::FileOp::kRename);
  }
  backup_temp->give_away();
  if (const int e = disk.sync_directory(backup_place.directory()); e != 0) {
    base::fail_errno(e, backup_place.directory_path(), base::FileOp::kSync);
  }

  if (head) {
    copy_with_blocks(in, size, *head, next, blocks, hooks.system_copy);
    next.start_sync();
  }
  in.close();
  next.flush();
  // Owner, group, mode and attributes as the control file has them; where they cannot all be
  // given to a new file (Tavrin run by another user who writes through the group), or where the
  // control file has more names than one, the new content is copied into the control file itself.
  const bool kept = base::carry_metadata(ctl.fd.get(), ctl_st, next_temp->fd(), next_temp->path().c_str(), disk);
  next.sync();
  next.close();
  if (hooks.before_replace) hooks.before_replace();
  if (kept && ctl_st.st_nlink == 1) {
    transaction.replace(ctl, std::move(*next_temp));
  } else {
    transaction.rewrite(ctl, std::move(*next_temp));
  }
}

void insert_blocks_in_divisions(const std::vector<PlacedBlock>& blocks, const std::string& path,
                                const std::string& backup_name, const InsertionHooks& hooks) {
  base::Disk& disk = hooks.disk != nullptr ? *hooks.disk : base::real_disk();
  std::optional<base::FileLock> lock = base::lock_for_writing({path}, {}, disk);
  if (!lock) base::fail_file(5, base::FileOp::kLock, path, "locked by another process");
  base::Transaction transaction(disk);
  transaction.after_first_piece = hooks.during_rewrite;
  prepare_insertion(blocks, lock->file(0), backup_name, transaction, disk, hooks);
  transaction.commit();
}

void insert_area_in_division(const config::Settings& settings, const NewArea& area,
                             const std::string& path, const std::string& backup_name,
                             const InsertionHooks& hooks) {
  insert_blocks_in_divisions({{division_of(area), filearea_block(settings, area)}}, path, backup_name, hooks);
}

}  // namespace areas
