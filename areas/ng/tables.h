#ifndef AREAS_NG_TABLES_H_
#define AREAS_NG_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file areas of Maximus NG, config/areas/file/areas.toml, as the BBS reads them (measured with
// its own loader and database builder). The file is UTF-8 text in a TOML dialect of its own:
//
// - Lines end at LF (a CR in front of it is part of the line end). A line over 4095 bytes, a
//   literal string ('...'), a multi-line string or array, a line that is neither a table, a key
//   nor a comment, and a byte-order mark in front of a table or comment make it refuse the whole
//   file. A byte-order mark in front of a key becomes part of that key.
// - A key is the text in front of the first "=": a quoted key keeps its quotes, a dotted key is
//   one flat key; neither is one the BBS knows. Of two values of one key the last wins. Text after
//   a value and a string without its closing quote are read silently.
// - Basic strings know \" \\ \b \t \n \f \r, also \a and \xHH, but not \u or \U; an unknown
//   escape loses its backslash ("\g" reads "g", "\u00fc" reads "u00fc"). Bytes that are no UTF-8
//   pass through.
//
// From the [[division]] and [[area]] tables the BBS builds its area database: each division in
// file order with its areas (full name "<key>.<name>", cut to 119 bytes), then every top-level
// area (its name); division keys are compared without case (ASCII), an area of an unknown
// division is dropped, a division with an empty key collects the top-level areas too. Every path
// that does not start with "/" or "\" is joined to the installation's sys_path, a drive letter's
// and an empty upload's or file list's too ("" is stored as "<sys_path>/"). A record over 960
// bytes (480 for a division) or a joined path over 119 bytes fails the whole database. Nothing of
// this is ever reported by the BBS: a refused file or failed database leaves it on old area files,
// or stops it at start-up.
//
// read_ng_tables models the reader and reports every place where the BBS reads something else
// than TOML 1.0 does; areas/ng/database.h builds the database from its tables. Time is linear in
// the size of the file, and so is memory: a table keeps only the keys the BBS reads (a digest
// stands for the others), and the keys of the table being read cost a few bytes each until its
// end. Texts are UTF-8 as in the file, except describe()'s (code page 437).

namespace areas::ng {

/// The limits of the BBS's reader and database.
inline constexpr std::size_t kNgMaxLine = 4095;    // bytes of a line
inline constexpr std::size_t kNgMaxPath = 119;     // a full name, a path
inline constexpr std::size_t kNgAreaRecord = 960;  // 1 + each value of an area with its end byte
inline constexpr std::size_t kNgDivisionRecord = 480;  // the same for a division
inline constexpr std::size_t kNgIndexName = 15;        // the index's copy of a full name
inline constexpr std::string_view kNgDefaultSysPath = "/var/max";
/// The largest areas.toml (and maximus.toml) Tavrin reads (64 MiB, some hundred thousand areas):
/// a larger one is refused as a whole before anything of it is read, so that a file that grew by
/// accident or was made to cannot hold a run for long or take its memory.
inline constexpr std::size_t kNgMaxFileSize = std::size_t{64} << 20;

/// The most problems kept of one file: of any more only their number is kept (a file made of
/// nothing but faults would else take many times its size in memory, and no one reads them all).
inline constexpr std::size_t kNgMaxProblems = 10000;

/// The keys the BBS reads from an [[area]] table, and from a [[division]] table.
inline constexpr std::string_view kNgAreaKeys[] = {"name",      "description", "acs",    "menu",
                                                   "division",  "download",    "upload", "filelist",
                                                   "barricade", "types"};
inline constexpr std::string_view kNgDivisionKeys[] = {"name", "key",          "description",
                                                       "acs",  "display_file", "level"};

/// A value as read: a string, an array, or anything else (number, boolean, date, inline table).
struct NgValue {
  enum class Kind { kString, kArray, kOther };
  Kind kind = Kind::kOther;
  std::string text;            ///< a string's bytes; the token of anything else, as written
  std::vector<NgValue> items;  ///< an array's elements
  long line = 0;               ///< where the value starts, from 1
  long column = 0;             ///< its column, in characters from 1
};

/// An [[area]] or [[division]] table with the keys the BBS reads (kNgAreaKeys, kNgDivisionKeys),
/// each once: the last value written wins. Every other key counts only in `others`. The values
/// are kept packed (a few bytes besides their texts), and given out as NgValue when asked for.
struct NgTable {
  enum class Kind : std::uint8_t { kArea, kDivision };
  /// The other keys with their values, as a sum of ng_digest(key, value): the same for the same
  /// keys and values in any order, so that two readings of one table can be compared.
  std::uint64_t others = 0;
  std::int32_t line = 0;       ///< the line of its header, from 1
  std::int32_t last_line = 0;  ///< the last line that holds one of its keys (its header's if none)
  Kind kind = Kind::kArea;

  /// The value of `key`, if the table has it (only the keys the BBS reads are kept).
  std::optional<NgValue> find(std::string_view key) const;
  /// The value of `key` when it is a string.
  std::optional<std::string> string(std::string_view key) const;
  /// Sets `key` (one the BBS reads; ng_known_key) to `value`.
  void set(std::string_view key, const NgValue& value);
  /// The keys with their values, in the order set (a key set again: where it was set last).
  std::vector<std::pair<std::string, NgValue>> values() const;

  NgTable() = default;
  NgTable(const NgTable& other) { *this = other; }
  NgTable(NgTable&&) = default;
  NgTable& operator=(const NgTable& other);
  NgTable& operator=(NgTable&&) = default;
  ~NgTable() = default;

 private:
  // Each key as the byte of its place among the known keys, then its value packed: a table of a
  // dozen keys costs a few bytes besides their texts, a table without any a pointer.
  std::string_view bytes() const;
  void assign(std::string_view bytes);
  std::unique_ptr<char[]> data_;  // the size of the bytes in its first four, then the bytes
};

/// True for a key the BBS reads from one of its tables (kNgAreaKeys or kNgDivisionKeys).
bool ng_known_key(std::string_view key);

/// A digest of `key` with `value` (its kind, text and items), for NgTable::others.
std::uint64_t ng_digest(std::string_view key, const NgValue& value);

/// What can be wrong in an areas.toml file. The first group makes the BBS refuse the file.
enum class NgProblemKind {
  kTooLarge,  // over kNgMaxFileSize: Tavrin reads none of it (the BBS might)
  kLongLine,
  kBomRefused,
  kUnreadable,
  kLiteralString,
  kMultiLineString,
  kMultiLineArray,
  // read otherwise than TOML 1.0 reads it
  kBomKey,
  kUnicodeEscape,
  kForkEscape,
  kUnknownEscape,
  kWindowsPath,
  kQuotedKey,
  kDottedKey,
  kJunk,
  kUnterminated,
  kDuplicateKey,
  kNotUtf8,
  kControlChar,
  kNul,
  kAreaKey,
  // TOML 1.0 alone
  kTomlSyntax,
  kTomlDiffers,
  // the database
  kNoAreas,
  kNoName,
  kNotString,
  kDropped,
  kEmptyKey,
  kSameKey,
  kDuplicateName,
  kLevel,
  kRecordTooLong,
  kDivisionRecordTooLong,
  kNameCut,
  kPathCut,
  kJoinedTooLong,
  kPathEmptied,
  kNoDownload,
  kNoPath,
  kDriveLetter,
  kTypesNotArray,
  kTypeUnknown,
};

/// One problem. Texts are UTF-8 (or whatever bytes the file has).
struct NgProblem {
  NgProblemKind kind{};
  long line = 0;         ///< from 1; 0: the file as a whole
  long column = 0;       ///< in characters from 1; 0 when it has none
  std::string key;       ///< the key concerned
  std::string text;      ///< the name, value, escape or construct concerned, as written
  std::string detail;    ///< what the BBS reads; TOML's reading or message; the division keys
  long other_line = 0;   ///< the line of the first of two
  std::size_t size = 0;  ///< a size in bytes
};

/// True for the problems that make the BBS refuse the whole file.
bool refuses_file(NgProblemKind kind);
/// True for the problems of the BBS's reader (the first two groups), not of TOML or the database.
inline bool from_reader(NgProblemKind kind) { return kind < NgProblemKind::kTomlSyntax; }
/// True for the problems that make the whole area database fail.
bool fails_database(NgProblemKind kind);

/// True when the file `name` is an areas.toml file: its name ends in ".toml" (any case).
bool is_ng_file_name(std::string_view name);

/// True when `text` is valid UTF-8 (as TOML 1.0 needs every byte of the file to be).
bool ng_valid_utf8(std::string_view text);
/// The offset of the first byte of `text` that is no part of valid UTF-8, or npos.
std::size_t ng_utf8_error(std::string_view text);

/// `problem` as a sysop reads it, without file name and line (code page 437).
std::string describe(const NgProblem& problem);

/// The tables of `text` as the BBS's reader gives them, and what it reads otherwise than TOML. A
/// text over kNgMaxFileSize gives no table and the one problem kTooLarge (its size), refused.
struct NgReading {
  std::vector<NgTable> tables;      ///< [[area]] and [[division]] tables in file order
  std::vector<NgProblem> problems;  ///< the first kNgMaxProblems found, in file order
  std::size_t more_problems = 0;    ///< found after those
  bool refused = false;
};
NgReading read_ng_tables(std::string_view text);
/// The same, each table handed to `each` when it ends instead of kept in `tables`.
NgReading read_ng_tables(std::string_view text, const std::function<void(NgTable&&)>& each);

}  // namespace areas::ng

#endif  // AREAS_NG_TABLES_H_
