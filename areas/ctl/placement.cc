#include "areas/ctl/placement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "areas/ctl/division_match.h"
#include "areas/model/block_lines.h"
#include "base/fs/file_error.h"
#include "base/line_end.h"
#include "base/line_reader.h"
#include "base/line_writer.h"
#include "base/text.h"

// How the plan is made: the lines are read as whole runs where the reader hands them out (lines
// that copy unchanged), and one by one in pieces where it cannot; in a run only the lines that may
// open a division are looked at (find_division_line). A line is plain when the reader used the
// line and one whole line end of the file's style; only the file's last line may lack its line
// end. Points are offsets in the file read: behind a line, which is the same place whichever way
// the new file is then written, as long as the lines are split the same way.

namespace areas::ctl {

namespace {

// Pieces after the first one of a long line: big enough to copy quickly, small enough to bound
// memory.
constexpr std::size_t kPieceSize = 64 * 1024;
// The rest of a file is only looked at, in larger pieces: fewer calls for the same bytes.
constexpr std::size_t kLookPiece = 1024 * 1024;

using Opened = std::vector<std::size_t>;

// The blocks with their divisions looked up by division lines, and which are placed.
struct Blocks {
  explicit Blocks(const std::vector<model::PlacedBlock>& b)
      : index([&] {
          std::vector<std::string> divisions;
          for (const model::PlacedBlock& block : b) divisions.push_back(block.division);
          return DivisionIndex(divisions);
        }()),
        placed(b.size(), false),
        lines_to_go(b.size()),
        left(b.size()) {
    for (std::size_t i = 0; i < b.size(); ++i)
      lines_to_go[i] = std::max<std::size_t>(1, b[i].occurrence);
  }
  DivisionIndex index;
  std::vector<bool> placed;
  std::vector<std::size_t> lines_to_go;  // the lines of its name still to pass, this one included
  std::size_t left;

  // The blocks not yet placed whose line `line` is, from the last to the first: a block typed
  // later goes in front of one typed earlier, as one insertion after the other puts them. Each
  // line is handed over once, in file order.
  Opened opened_by(std::string_view line) {
    Opened out;
    const std::vector<std::size_t> opened = index.opened_by(line);
    for (auto i = opened.rbegin(); i != opened.rend(); ++i) {
      if (!placed[*i] && --lines_to_go[*i] == 0) out.push_back(*i);
    }
    return out;
  }
  void place(const Opened& opened) {
    for (const std::size_t i : opened) placed[i] = true;
    left -= opened.size();
  }
};

// Writes the blocks `opened` of `list` into `out` and marks them placed.
void write_blocks(base::LineWriter& out, const std::vector<model::PlacedBlock>& list,
                  const Opened& opened, std::vector<bool>& placed) {
  for (const std::size_t i : opened) {
    for (const std::string_view line : list[i].lines) out.write_line(line);
    placed[i] = true;
  }
}

// The blocks whose division no line opens go to the end, in the order they came.
void write_unplaced(base::LineWriter& out, const std::vector<model::PlacedBlock>& list,
                    std::vector<bool>& placed) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!placed[i]) write_blocks(out, list, {i}, placed);
  }
}

// True when `p[0, n)` holds no 0x1A and, in a CR LF file, a LF follows every CR that has a byte
// behind it in the piece.
bool plain_piece(const char* p, std::size_t n, bool crlf) {
  if (std::memchr(p, base::kEndOfFileMark, n) != nullptr) return false;
  return !crlf || n == 0 || base::find_lone_cr(std::string_view(p, n)) >= n - 1;
}

// Looks at the bytes [from, size) of the control file `fd` (named `name`), the part behind the
// division line that is copied as it is, without copying them anywhere. Returns what their last
// line lacks of its line end (see PlacementPlan::completion), or std::nullopt when the bytes are
// not plain (a 0x1A, a lone CR inside a CR LF file) or the file has become shorter.
std::optional<std::string_view> look_at_rest(int fd, const std::string& name, long long from,
                                             long long size, base::LineEnd style) {
  const std::string_view end = base::line_end_bytes(style);
  if (from >= size) return std::string_view();
  const bool crlf = style == base::LineEnd::kCrLf;
  bool plain = true;
  char before_last = 0;
  char last = 0;
  const base::fs::ReadResult read = base::fs::read_pieces(
      fd, from, size - from, kLookPiece, [&](std::string_view bytes, long long) {
        const std::size_t n = bytes.size();
        // A CR at the end of the piece before must be followed by its LF.
        plain = !(last == '\r' && crlf && bytes[0] != '\n') && plain_piece(bytes.data(), n, crlf);
        before_last = n > 1 ? bytes[n - 2] : last;
        last = bytes[n - 1];
        return plain;
      });
  if (read.error != 0) base::fs::fail_errno(read.error, name, base::fs::FileOp::kRead);
  if (read.ended_early || !plain) return std::nullopt;
  if (!crlf) return last == '\n' ? std::string_view() : end;
  if (last == '\r') return end.substr(1);
  return before_last == '\r' && last == '\n' ? std::string_view() : end;
}

// Writes `length` bytes of `from` at `offset` behind what `out` holds: copied by the system, or
// through this program where the system refuses.
void append_bytes(base::LineWriter& out, int from, const std::string& from_name, long long offset,
                  long long length, base::fs::SystemCopy allowed) {
  if (out.copy_from(from, offset, length, allowed)) return;
  const base::fs::ReadResult read = base::fs::read_pieces(from, offset, length, kPieceSize,
                                                          [&](std::string_view bytes, long long) {
                                                            out.write(bytes);
                                                            return true;
                                                          });
  // Ended early: the file is shorter than it was a moment ago (EIO).
  if (!read.ok()) base::fs::fail_errno(read.needed_all(), from_name, base::fs::FileOp::kRead);
}

}  // namespace

PlacementPlan plan_placement(base::LineReader& ctl, const std::vector<model::PlacedBlock>& list,
                             long long size, bool stop_when_not_plain) {
  const base::LineEnd style = ctl.line_end();
  const std::size_t line_end_size = base::line_end_bytes(style).size();
  Blocks blocks(list);
  PlacementPlan plan;
  const auto found = [&](long long offset, Opened opened) {
    blocks.place(opened);
    plan.points.push_back({offset, std::move(opened)});
  };
  std::string piece;
  while (!ctl.eof() && blocks.left > 0 && (plan.plain || !stop_when_not_plain)) {
    const long long run_at = ctl.position();
    std::string_view run = ctl.take_plain_lines();
    if (!run.empty()) {
      long long at = run_at;
      while (blocks.left > 0) {
        Opened opened;
        const std::size_t behind = find_division_line(run, style, [&](std::string_view line) {
          opened = blocks.opened_by(line);
          return !opened.empty();
        });
        if (behind == std::string_view::npos) break;
        at += static_cast<long long>(behind);
        run.remove_prefix(behind);
        found(at, std::move(opened));
      }
      plan.end = ctl.position();
      continue;
    }
    const long long line_at = ctl.position();
    piece.clear();
    bool finished = ctl.read_piece(piece, base::kMaxString);
    Opened opened = blocks.opened_by(piece);
    long long length = static_cast<long long>(piece.size());
    while (!finished) {
      piece.clear();
      finished = ctl.read_piece(piece, kPieceSize);
      length += static_cast<long long>(piece.size());
    }
    const auto used = static_cast<std::size_t>(ctl.position() - line_at - length);
    if (used != line_end_size) {
      // Only the file's last line may lack its line end, or its LF; a lone CR inside the file or
      // a 0x1A (where reading stops short of the file's end) is not copied as it is.
      if (!ctl.eof() || ctl.position() != size || used > line_end_size) {
        plan.plain = false;
      } else {
        plan.completion = base::line_end_bytes(style).substr(used);
      }
    }
    plan.end = ctl.position();
    if (!opened.empty()) found(ctl.position(), std::move(opened));
  }
  // All placed: the plan ends behind the last division line; else the whole file was read, which
  // is plain only to its very end (not stopped at a 0x1A, not changed meanwhile).
  if (!plan.plain) return plan;
  if (blocks.left == 0 && !plan.points.empty()) {
    plan.end = plan.points.back().offset;
    if (plan.end < size) plan.completion = {};
  } else if (ctl.position() != size) {
    plan.plain = false;
  }
  return plan;
}

std::optional<PlacementPlan> copy_backup(base::LineReader& ctl, long long size,
                                         base::LineWriter& backup,
                                         const std::vector<model::PlacedBlock>& blocks,
                                         base::fs::SystemCopy allowed) {
  if (!backup.copy_from(ctl.descriptor(), 0, size, allowed)) return std::nullopt;
  std::optional<PlacementPlan> plan = plan_plain(ctl, size, blocks);
  if (plan) backup.write(plan->completion);
  return plan;
}

std::optional<PlacementPlan> plan_plain(base::LineReader& ctl, long long size,
                                        const std::vector<model::PlacedBlock>& blocks) {
  PlacementPlan plan = plan_placement(ctl, blocks, size, true);
  if (!plan.plain) return std::nullopt;
  if (plan.end < size) {
    const std::optional<std::string_view> rest =
        look_at_rest(ctl.descriptor(), ctl.name(), plan.end, size, ctl.line_end());
    if (!rest) return std::nullopt;
    plan.completion = *rest;
  }
  // The lines were split by the first line end; the file's own style is that of its last one
  // (base/line_end.h). Only where both agree is the copy what reading the lines gives.
  if (base::detect_line_end(ctl.descriptor()) != ctl.line_end()) return std::nullopt;
  return plan;
}

void write_by_bytes(const PlacementPlan& plan, const base::LineReader& ctl, long long size,
                    base::LineWriter& next, const std::vector<model::PlacedBlock>& blocks,
                    base::fs::SystemCopy allowed) {
  const int in = ctl.descriptor();
  std::vector<bool> placed(blocks.size(), false);
  long long copied = 0;
  bool completed = false;
  const auto copy_to = [&](long long offset) {
    if (offset > copied) append_bytes(next, in, ctl.name(), copied, offset - copied, allowed);
    copied = offset;
    if (offset == size && !completed) {
      next.write(plan.completion);
      completed = true;
    }
  };
  for (const PlacementPlan::Point& point : plan.points) {
    copy_to(point.offset);
    write_blocks(next, blocks, point.blocks, placed);
  }
  copy_to(size);
  write_unplaced(next, blocks, placed);
}

void write_by_lines(const PlacementPlan& plan, base::LineReader& ctl, base::LineWriter& backup,
                    base::LineWriter& next, const std::vector<model::PlacedBlock>& blocks) {
  std::vector<bool> placed(blocks.size(), false);
  std::size_t point = 0;
  std::string piece;
  while (!ctl.eof()) {
    const long long run_at = ctl.position();
    std::string_view run = ctl.take_plain_lines();
    if (!run.empty()) {
      backup.write(run);
      // The points inside the run: its lines up to each, then the point's blocks.
      const long long run_end = run_at + static_cast<long long>(run.size());
      long long written = run_at;
      for (; point < plan.points.size() && plan.points[point].offset <= run_end; ++point) {
        const long long at = plan.points[point].offset;
        next.write(run.substr(static_cast<std::size_t>(written - run_at),
                              static_cast<std::size_t>(at - written)));
        written = at;
        write_blocks(next, blocks, plan.points[point].blocks, placed);
      }
      next.write(run.substr(static_cast<std::size_t>(written - run_at)));
      continue;
    }
    piece.clear();
    bool finished = ctl.read_piece(piece, base::kMaxString);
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
    if (point < plan.points.size() && plan.points[point].offset == ctl.position()) {
      write_blocks(next, blocks, plan.points[point++].blocks, placed);
    }
  }
  write_unplaced(next, blocks, placed);
}

}  // namespace areas::ctl
