#ifndef SHELL_IMPORT_TABLE_H_
#define SHELL_IMPORT_TABLE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "areas/area_import.h"
#include "areas/ctl/control_file.h"

// The table of `tavrin /import`, read as a stream: one buffer and the record being read, never
// the whole file, so that memory grows only with the rows that will be written. A field longer
// than any line Maximus reads is refused as soon as it is seen, and so is a record with far more
// fields than a table has columns; the table is read no further then.

namespace shell {

/// The longest field a table may hold: 254 characters, the longest line Maximus reads
/// (areas::ctl::kMaxTopLine). A value is only part of a line, so no longer field could ever be
/// written; characters are counted in UTF-8, as the table is written.
inline constexpr std::size_t kMaxImportField = areas::ctl::kMaxTopLine;

/// The most fields a record may hold: far more than the eight columns of a table, so that a
/// header or row with a few too many is still reported field by field.
inline constexpr std::size_t kMaxImportFields = 64;

/// A table as read: its rows as code page 437 text (the way the form stores what is typed) with
/// the problems found in it; or why it could not be read at all.
struct ImportTable {
  std::vector<areas::model::ImportRow> rows;
  std::vector<areas::model::RowProblem> problems;  ///< in line order
  bool whole = false;      ///< read to its end, with a header that names the columns right
  std::string unreadable;  ///< why it could not be read ("" when it could), in words
};

/// Whether the rows for the output file `file` (the row's file column, "" for the first entry)
/// keep the table's UTF-8 texts: rows for an areas.toml do.
using KeepsUtf8 = std::function<bool(const std::string& file)>;

/// Reads the table `path`: a regular file or a pipe (FIFO), or "-" for standard input `stdin_fd`.
/// A directory, a device or a socket is refused before anything is read (standard input may
/// also be a terminal). Texts are made code page 437, except in the rows `keeps_utf8` names.
ImportTable read_import_table(const std::string& path, int stdin_fd = 0,
                              const KeepsUtf8& keeps_utf8 = {});

}  // namespace shell

#endif  // SHELL_IMPORT_TABLE_H_
