#include "shell/import_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/cp437.h"
#include "base/csv.h"
#include "base/fs/fd.h"
#include "base/text.h"
#include "shell/plain_run.h"

// How a table is read: the input's kind is looked at before it is opened (so that a device is
// never opened, and a FIFO waits for its writer) and again once it is open (it may have been
// swapped in between); then the records come one at a time from the CSV reader, the first as
// the header, each further one made a row at once. Only the rows are kept.

namespace shell {

namespace {

// Why a file of mode `mode` is no table; "" for a regular file or a FIFO. Standard input may
// also be a terminal (the sysop types the table) or a socket (a service's input).
std::string not_a_table(mode_t mode, bool standard_input, int fd) {
  if (S_ISREG(mode) || S_ISFIFO(mode)) return "";
  if (standard_input && (S_ISSOCK(mode) || (S_ISCHR(mode) && ::isatty(fd) == 1))) return "";
  const char* kind = S_ISDIR(mode) ? "a directory" : S_ISSOCK(mode) ? "a socket" : "a device";
  return std::string(kind) +
         ", not a table: /import reads a file, a pipe or \"-\" (standard input)";
}

// The table opened for reading, or why not (in `why`).
std::optional<base::fs::UniqueFd> open_table(const std::string& path, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  if (why = not_a_table(st.st_mode, false, -1); !why.empty()) return std::nullopt;
  // A FIFO is opened blocking, so that it waits for its writer; a regular file is opened
  // without waiting, in case a device has been put in its place since the look.
  const int wait = S_ISFIFO(st.st_mode) ? 0 : O_NONBLOCK;
  base::fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | wait));
  if (!fd.valid()) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  if (::fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  if (why = not_a_table(st.st_mode, false, fd.get()); !why.empty()) return std::nullopt;
  // Opened without waiting for a FIFO's writer; its reads must wait for the data.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 ||
      ((flags & O_NONBLOCK) != 0 && ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  return fd;
}

// The message of a reading that stopped, for the line it names.
std::string stop_message(const base::CsvReader& reader) {
  switch (reader.stop()) {
    case base::CsvStop::kFieldTooLong:
      return "a field longer than " + std::to_string(kMaxImportField) +
             " characters - no line Maximus reads is that long";
    case base::CsvStop::kTooManyFields:
      return "more than " + std::to_string(kMaxImportFields) + " fields - a table has at most " +
             std::to_string(std::size(areas::model::kImportColumns)) + " columns";
    default:
      return reader.message();
  }
}

bool is_column(std::string_view name) {
  return std::any_of(std::begin(areas::model::kImportColumns),
                     std::end(areas::model::kImportColumns),
                     [&](const auto& c) { return base::equal_upper(c.first, name); });
}

// The separator of a table saved with another one than the comma (a spreadsheet's ";", or a tab):
// a header field that holds it between names of columns. Such a header reads as one unknown
// column, and its problems would not say why.
std::optional<char> other_separator(const base::CsvRecord& header) {
  for (const char separator : {';', '\t'}) {
    for (const std::string& field : header.fields) {
      std::size_t start = 0;
      for (std::size_t end = field.find(separator); end != std::string::npos;
           start = end + 1, end = field.find(separator, start)) {
        if (is_column(base::trim_blanks(std::string_view(field).substr(start, end - start))))
          return separator;
      }
      if (start > 0 && is_column(base::trim_blanks(std::string_view(field).substr(start))))
        return separator;
    }
  }
  return std::nullopt;
}

// The columns the header names, each once, the three that every area needs among them; false
// with the problems when it names them wrong.
bool read_header(const base::CsvRecord& header, std::vector<areas::model::ImportColumn>& columns,
                 std::vector<areas::model::RowProblem>& problems) {
  if (const std::optional<char> separator = other_separator(header)) {
    problems.push_back({header.line, std::string("columns separated by ") +
                                         (*separator == ';' ? "\";\"" : "tabs") +
                                         " - /import reads them separated by commas "
                                         "(name,desc,download ...)"});
    return false;
  }
  const std::size_t before = problems.size();
  for (const std::string& raw : header.fields) {
    const std::string_view name = base::trim_blanks(raw);
    const std::string shown = base::cp437_from_utf8_or(name, '?');  // messages are code page 437
    const auto known = std::find_if(
        std::begin(areas::model::kImportColumns), std::end(areas::model::kImportColumns),
        [&](const auto& c) { return base::equal_upper(c.first, name); });
    if (known == std::end(areas::model::kImportColumns)) {
      std::string names;
      for (const auto& column : areas::model::kImportColumns)
        names += (names.empty() ? "" : ", ") + std::string(column.first);
      problems.push_back(
          {header.line, "unknown column " + base::quoted(shown) + " (known: " + names + ")"});
    } else if (std::find(columns.begin(), columns.end(), known->second) != columns.end()) {
      problems.push_back({header.line, "column " + base::quoted(shown) + " twice"});
    }
    columns.push_back(known == std::end(areas::model::kImportColumns)
                          ? areas::model::ImportColumn::kFile
                          : known->second);
  }
  for (const auto& [name, column] : areas::model::kImportColumns) {
    const bool required = column == areas::model::ImportColumn::kName ||
                          column == areas::model::ImportColumn::kDesc ||
                          column == areas::model::ImportColumn::kDownload;
    if (required && std::find(columns.begin(), columns.end(), column) == columns.end()) {
      problems.push_back({header.line, "no column " + base::quoted(name)});
    }
  }
  return problems.size() == before;
}

// `record` as a row of the columns `columns`: its texts in code page 437, or kept in UTF-8 where
// `keeps_utf8` says so for the row's file; std::nullopt with a problem when it cannot be one.
std::optional<areas::model::ImportRow> make_row(
    const base::CsvRecord& record, const base::CsvRecord& header,
    const std::vector<areas::model::ImportColumn>& columns, const KeepsUtf8& keeps_utf8,
    std::vector<areas::model::RowProblem>& problems) {
  if (record.fields.size() != columns.size()) {
    problems.push_back(
        {record.line, counted(static_cast<long>(record.fields.size()), "field", "fields") +
                          ", the header names " + std::to_string(columns.size())});
    return std::nullopt;
  }
  areas::model::ImportRow row;
  row.line = record.line;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == areas::model::ImportColumn::kFile) row.file = record.fields[c];
  }
  row.utf8 = keeps_utf8 && keeps_utf8(row.file);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // Texts the way the form stores what is typed (code page 437), paths as the file system's
    // bytes.
    std::optional<std::string> value =
        row.utf8 ? std::optional<std::string>(record.fields[c])
                 : areas::model::field_from_table(columns[c], record.fields[c]);
    if (!value) {
      const std::string column = base::cp437_from_utf8_or(base::trim_blanks(header.fields[c]), '?');
      const std::optional<char32_t> lacking = base::first_without_cp437(record.fields[c]);
      problems.push_back({record.line, lacking ? column + ": " + base::code_point_name(*lacking) +
                                                     " has no code page 437 form"
                                               : column + ": bytes that are no UTF-8 - save the "
                                                          "table as UTF-8"});
      return std::nullopt;
    }
    areas::model::field_of(row, columns[c]) = std::move(*value);
  }
  return row;
}

}  // namespace

ImportTable read_import_table(const std::string& path, int stdin_fd, const KeepsUtf8& keeps_utf8) {
  ImportTable table;
  std::optional<base::fs::UniqueFd> opened;
  int fd = stdin_fd;
  if (path == "-") {
    struct stat st {};
    if (::fstat(stdin_fd, &st) != 0) {
      table.unreadable = std::strerror(errno);
      return table;
    }
    if (table.unreadable = not_a_table(st.st_mode, true, stdin_fd); !table.unreadable.empty())
      return table;
  } else {
    opened = open_table(path, table.unreadable);
    if (!opened) return table;
    fd = opened->get();
  }

  base::CsvReader reader(
      [fd](char* buf, std::size_t size) {
        for (;;) {
          const ssize_t n = ::read(fd, buf, size);
          if (n >= 0 || errno != EINTR) return static_cast<long>(n);
        }
      },
      base::CsvLimits{kMaxImportField, kMaxImportFields});
  std::optional<base::CsvRecord> header;
  std::vector<areas::model::ImportColumn> columns;
  bool header_right = false;
  while (std::optional<base::CsvRecord> record = reader.next()) {
    if (!header) {
      header = std::move(record);
      header_right = read_header(*header, columns, table.problems);
      if (!header_right) break;  // the rows cannot be made without their columns
      continue;
    }
    if (std::optional<areas::model::ImportRow> row =
            make_row(*record, *header, columns, keeps_utf8, table.problems)) {
      table.rows.push_back(std::move(*row));
    }
  }
  switch (reader.stop()) {
    case base::CsvStop::kNone:
      break;
    case base::CsvStop::kReadError:
      table.unreadable = std::strerror(reader.read_error());
      return table;
    default:
      table.problems.push_back({reader.stop_line(), stop_message(reader)});
      return table;
  }
  if (!header)
    table.problems.push_back({1, "no header naming the columns (name, desc, download ...)"});
  table.whole = header_right;
  return table;
}

}  // namespace shell
