#include <fcntl.h>

#include <string>

#include "base/fs/fd.h"
#include "base/line_reader.h"
#include "base/line_writer.h"
#include "base/path.h"
#include "base/test/temp_dir.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/models.h"

namespace fuzz {

namespace {

// `piece` is the size asked for when the file is read a second time in pieces.
std::string check_reading(std::string_view data, std::size_t piece) {
  const ModelText m = model_text(data);
  base::write_file_bytes("lines.txt", data);

  base::LineReader whole = base::LineReader::open("lines.txt");
  if ((whole.line_end() == base::LineEnd::kLf) != m.lf)
    return std::string("line-end style is ") + (m.lf ? "CR LF, want LF" : "LF, want CR LF");
  std::size_t i = 0;
  while (!whole.eof()) {
    if (i >= m.lines.size())
      return "more lines than the file holds (" + std::to_string(i + 1) + ")";
    const std::string line = whole.read_line();
    if (line.size() > kMax) return "line " + std::to_string(i + 1) + " longer than 255";
    if (line != cut(m.lines[i]))
      return "line " + std::to_string(i + 1) + " is " + show(line) + ", want " +
             show(cut(m.lines[i]));
    ++i;
  }
  if (i != m.lines.size())
    return "end of file after " + std::to_string(i) + " lines, want " +
           std::to_string(m.lines.size());
  for (int extra = 0; extra < 2; ++extra) {
    if (!whole.read_line().empty()) return "a read after the end gave text";
    if (!whole.eof()) return "end of file no longer true after reading past it";
  }
  whole.close();

  // Reading in pieces gives back every line whole, however long.
  base::LineReader pieces = base::LineReader::open("lines.txt");
  std::size_t calls = 0;
  for (i = 0; !pieces.eof(); ++i) {
    if (i >= m.lines.size()) return "pieces: more lines than the file holds";
    std::string line;
    for (;;) {
      if (++calls > data.size() + m.lines.size() + 2) return "pieces: reading does not end";
      const std::size_t before = line.size();
      const bool done = pieces.read_piece(line, piece);
      if (line.size() - before > piece) return "pieces: a piece longer than asked for";
      if (done) break;
      if (line.size() == before) return "pieces: an unfinished piece without a character";
    }
    if (line != m.lines[i])
      return "pieces: line " + std::to_string(i + 1) + " is " + show(line) + ", want " +
             show(m.lines[i]);
  }
  if (i != m.lines.size()) return "pieces: end of file too early";
  pieces.close();
  return "";
}

std::string check_appending(std::string_view data) {
  base::write_file_bytes("append.txt", data);
  const std::size_t from = data.size() > 128 ? data.size() - 128 : 0;
  const std::size_t mark = data.find('\x1A', from);
  const std::string_view kept = mark == std::string_view::npos ? data : data.substr(0, mark);
  const bool lf = model_lf(data);  // the style of the whole file's tail, as reading sees it
  const bool mid_line = !kept.empty() && kept.back() != '\r' && kept.back() != '\n';

  // The plan of an append: where the lines go, and their bytes (a last line without its line end
  // gets one first).
  const base::fs::UniqueFd fd(::open("append.txt", O_RDONLY | O_CLOEXEC));
  const base::AppendPlan plan = base::plan_append(fd.get(), "append.txt", {"X"});
  if (plan.from != static_cast<long long>(kept.size()))
    return "appending: the lines go at " + std::to_string(plan.from) + ", want " +
           std::to_string(kept.size());
  const std::string want = std::string(kept) + (mid_line ? eol(lf) : "") + "X" + eol(lf);
  const std::string got = std::string(kept) + plan.data;
  if (got != want) return first_difference("appending: the file", got, want);
  return "";
}

}  // namespace

std::string check_line_reader(std::string_view data) {
  std::string broken = check_reading(data, 1 + data.size() % 7);
  if (broken.empty() && !data.empty()) {
    // The reader refills a 64 KiB buffer: put the input across that boundary too, behind a long
    // first line that ends somewhere in the last 64 bytes of the first buffer.
    const std::size_t lead = 65536 - 1 - static_cast<unsigned char>(data[0]) % 64;
    // Pieces of a few hundred characters: each piece costs a scan of the buffer.
    broken = check_reading(std::string(lead, 'x') + std::string(data), 200 + data.size() % 64);
    if (!broken.empty()) broken = "behind a long first line: " + broken;
  }
  if (broken.empty()) broken = check_appending(data);
  remove_file("lines.txt");
  remove_file("append.txt");
  return broken;
}

}  // namespace fuzz
