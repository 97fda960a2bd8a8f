#ifndef AREAS_CTL_CONTROL_FILE_H_
#define AREAS_CTL_CONTROL_FILE_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/fs/file_error.h"
#include "config/settings.h"

// A control file as Maximus's control-file compiler reads it (measured on its Linux build):
//
// - A line ends at LF; a CR in front of it stays in the line. Outside a block a line is read up
//   to 254 characters, inside a block up to 119; the rest would be read as a line of its own.
// - A line whose first character other than blanks and digits is a punctuation mark is a
//   comment; a line of blanks and digits alone is empty. (A line that starts with a 0x1A is
//   reported as the mark alone, not as an unknown statement as well.)
// - Outside a block: "FileArea <name>" opens an area block, a line whose first word is "End"
//   closes it; "FileDivisionBegin <name> <acs> <display file> <description>" opens a division and
//   "FileDivisionEnd" closes it. Divisions nest, and every name inside one gets "<division>." in
//   front, so the full names read "games.dos" or "games.old.dos".
// - Inside a block only ACS, Download, Upload, FileList, Desc, Description, Barricade, Type,
//   MenuName, Override, App and Application are statements; each statement line is cut at its
//   first "%" or ";". Override, Type, Barricade and MenuName have their arguments checked
//   (areas/ctl/area_statements.h).
// - The name is the first word after the keyword; a name holding "." is refused. Names are looked
//   up without regard to case, and of two areas with one full name only the first is ever found.
//   Open blocks and divisions at the end, and an area without Download, compile silently.
//
// Maximus 2.xx files ("Area <name>" ... "End Area") are read with the rules that do not depend
// on the 3.xx statement list: line ends and lengths, names, "%" and ";", open blocks, duplicates.
//
// ControlReader walks a file once, a line at a time, keeping only the open divisions and the
// block it is in (and, when asked, the names seen, to find duplicates): memory does not grow with
// the file. It reports every area with its full name and line, and every problem it finds.

namespace areas::ctl {

/// The configuration's syntax type: a control file is read as 3.xx (FileArea blocks, divisions)
/// or 2.xx (Area blocks).
using config::Syntax;

/// A control file's syntax found from the file itself: its first statement decides, "Area" for
/// 2.xx, anything else 3.xx. What a ControlReader is given for a file of no known version.
inline constexpr std::optional<Syntax> kDetect = std::nullopt;

/// The longest line Maximus reads outside a block, and inside one.
inline constexpr std::size_t kMaxTopLine = 254;
inline constexpr std::size_t kMaxBlockLine = 119;

/// An area as the BBS will know it.
struct AreaEntry {
  std::string full_name;  ///< the name behind the prefixes of the divisions open at its line
  std::string name;       ///< the first word after the keyword, as written
  long line = 0;          ///< the physical line of its opening, from 1
};

/// A file division as the BBS will know it (3.xx files).
struct DivisionEntry {
  std::string full_name;  ///< its name behind the names of the divisions it lies in ("games.old")
  std::string acs;        ///< the words of its line: access level, display file, description
  std::string display_file;
  std::string description;
  long line = 0;
};

/// What can be wrong in a control file.
enum class ProblemKind {
  kCrLf,              ///< CR LF line ends (reported once, at the first)
  kEofMark,           ///< a 0x1A (reported once)
  kTooLong,           ///< a line longer than Maximus reads there
  kNoName,            ///< FileArea, Area or FileDivisionBegin without a name
  kNameDot,           ///< a name holding "."
  kNameCut,           ///< a name holding "%" or ";"
  kNameWords,         ///< more than one word where the name stands
  kCut,               ///< "%" or ";" in a statement line
  kUnknownTop,        ///< an unknown statement outside a block
  kUnknownInBlock,    ///< an unknown statement inside a block
  kOpenBlock,         ///< a block not closed (at the end, or by the next Area in a 2.xx file)
  kOpenDivision,      ///< a division not closed at the end
  kStrayEnd,          ///< "End" with no block open
  kStrayDivisionEnd,  ///< "FileDivisionEnd" with no division open
  kNoDownload,        ///< an area without a Download statement
  kDuplicate,         ///< a second area of one full name
  kMissingArgument,   ///< a statement short of an argument its form asks for
  kUnknownOption,     ///< an Override option that is none of Maximus's menu options
  kUnknownType,       ///< a Type word that is none of Maximus's area types
};

/// One problem. Texts are code page 437, as in the file.
struct Problem {
  ProblemKind kind{};
  long line = 0;        ///< the physical line, from 1; 0 when the problem has none
  std::string text;     ///< the name, word or keyword concerned
  std::string detail;   ///< kNameWords: the word Maximus takes; kNameDot: the division prefix;
                        ///< kMissingArgument: the argument missing; kUnknownOption: a likely option
  long other_line = 0;  ///< kDuplicate: the first area's line; kUnknownInBlock: the block's
  std::size_t length = 0;  ///< kTooLong: the line's length
  bool in_block = false;   ///< kTooLong: the line lies inside a block (Maximus reads less there)
  bool division = false;   ///< the name problem is a division's
  bool max2 = false;       ///< found in a 2.xx file (texts name "End Area")
};

/// `problem` as a sysop reads it, without file name and line (code page 437). `file` is used
/// only in the fix of kCrLf.
std::string describe(const Problem& problem, std::string_view file);

class ControlReader {
 public:
  struct Events {
    std::function<void(const AreaEntry&)> area;   ///< at each area's opening line
    std::function<void(const Problem&)> problem;  ///< as found; open blocks at finish()
    /// The value of each Download statement in a block (2.xx and 3.xx), blanks around it removed.
    std::function<void(std::string_view value)> download;
    /// Each statement in a block other than its end (2.xx and 3.xx): the keyword as written and
    /// what Maximus reads after it (up to a "%" or ";" in 3.xx), blanks around it removed.
    std::function<void(std::string_view keyword, std::string_view value)> statement;
    /// At each FileDivisionBegin line, once the division is open.
    std::function<void(const DivisionEntry&)> division;
  };

  /// `syntax` is 2.xx or 3.xx, or kDetect (an NG syntax has no control file: also found from
  /// the file). `find_duplicates` keeps the full name of every area to report a second one.
  ControlReader(std::optional<Syntax> syntax, Events events, bool find_duplicates = false);

  /// The next physical line, without its LF and without the CR in front of it (`crlf` tells
  /// whether there was one). `line` may hold only the start of a long line, at least 255
  /// characters; `length` is then the whole line's length, and `mark_in_rest` tells whether the
  /// part not passed holds a 0x1A.
  void read_line(std::string_view line, std::size_t length, bool crlf, bool mark_in_rest = false);
  /// A whole line without its LF; a CR at its end is the CR of a CR LF line end.
  void read_line(std::string_view line);
  /// The end of the file: reports the block and divisions still open.
  void finish();

  /// The physical lines read so far.
  long lines() const { return line_; }
  /// "<division>." for each division open now, outermost first.
  const std::string& prefix() const { return prefix_; }
  /// True while a block is open; then its opening line and name.
  bool in_block() const { return block_line_ != 0; }
  long block_line() const { return block_line_; }
  const std::string& block_name() const { return block_name_; }

 private:
  struct Division {
    long line;
    std::string name;
    std::size_t prefix_size;  // the prefix's size before this division
  };

  void report(Problem problem);
  void top_statement(std::string_view keyword, std::string_view rest, std::string_view line);
  void block_statement(std::string_view keyword, std::string_view line);
  void open_block(std::string_view rest);
  void close_block();
  void check_name(std::string_view rest, bool division);

  std::optional<Syntax> syntax_;
  Events events_;
  bool find_duplicates_;
  std::unordered_map<std::string, long> seen_;  // folded full name -> first line
  long line_ = 0;
  bool crlf_reported_ = false;
  bool mark_reported_ = false;
  std::string prefix_;
  std::vector<Division> divisions_;
  long block_line_ = 0;
  std::string block_name_;
  bool block_has_download_ = false;
};

/// Reads the file `path` as Maximus does, line by line at LF, into `reader`, then finish()es it.
/// `after_line`, when given, sees each line (without its LF and CR, at most `keep` characters)
/// once `reader` has read it. The file is opened by base::fs::open_to_read (the rule for links, a
/// regular file of at most base::fs::kMaxControlFileSize bytes). Returns the failure to open or
/// read it, if any (nothing is finished then). Memory stays bounded whatever the lengths of the
/// lines.
std::optional<base::fs::RuntimeError> read_control_file(
    const std::string& path, ControlReader& reader,
    const std::function<void(std::string_view)>& after_line = {}, std::size_t keep = 1024);

/// The same for the open descriptor `fd`, read from its start (a file opened and locked
/// elsewhere; its position moves).
[[nodiscard]] int read_control_descriptor(
    int fd, ControlReader& reader, const std::function<void(std::string_view)>& after_line = {},
    std::size_t keep = 1024);

}  // namespace areas::ctl

#endif  // AREAS_CTL_CONTROL_FILE_H_
