#include "base/csv.h"

namespace base {

CsvResult parse_csv(std::string_view text) {
  CsvResult result;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  long line = 1;
  std::size_t i = 0;
  const auto at_line_end = [&](std::size_t at) {
    return at >= text.size() || text[at] == '\n' || (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
  };
  const auto pass_line_end = [&] {
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++line;
  };
  while (i < text.size()) {
    if (at_line_end(i)) {  // an empty line
      pass_line_end();
      continue;
    }
    CsvRecord record;
    record.line = line;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        const long opened_on = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            result.error_line = opened_on;
            result.error = "a quoted field is not closed";
            return result;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field.push_back(text[i++]);
        }
        if (i < text.size() && text[i] != ',' && !at_line_end(i)) {
          result.error_line = line;
          result.error = "text after a quoted field";
          return result;
        }
      } else {
        while (i < text.size() && text[i] != ',' && !at_line_end(i)) {
          if (text[i] == '"') {
            result.error_line = line;
            result.error = "a double quote inside a field that does not start with one";
            return result;
          }
          field.push_back(text[i++]);
        }
      }
      record.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    result.records.push_back(std::move(record));
    if (i < text.size()) pass_line_end();
  }
  return result;
}

std::string csv_field(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace base
