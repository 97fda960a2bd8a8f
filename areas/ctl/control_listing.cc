#include "areas/ctl/control_listing.h"

#include "base/line_reader.h"
#include "base/path.h"
#include "base/text.h"

namespace areas::ctl {

namespace {

// The four header forms, tried in this order: the keyword at character 1 or 2, and the text that
// goes (the keyword and the one character after it, whatever that is).
struct HeaderPattern {
  const char* keyword;
  long at;
};
constexpr HeaderPattern kPatterns[] = {{"FILEAREA", 1}, {"FILEAREA", 2}, {"AREA", 1}, {"AREA", 2}};

// Reads lines until one is not a "%" comment, the end of the file is reached, or 51 lines have
// been read in this call; returns the last line read.
std::string read_ctl_line(base::LineReader& file) { return base::read_past_comments(file, '%'); }

}  // namespace

std::optional<std::string> area_name(const std::string& line) {
  for (const HeaderPattern& p : kPatterns) {
    const std::string keyword = p.keyword;
    const long n = static_cast<long>(keyword.size());
    if (base::upstr(base::copy_str(line, p.at, n)) != keyword) continue;
    std::string name = line;
    base::delete_str(name, p.at, n + 1);
    return name;
  }
  return std::nullopt;
}

model::Listing list_areas(
    const std::string& path,
    const std::function<void(short number, const std::string& name)>& on_area) {
  if (!base::file_exists(path)) return model::Listing::kMissing;
  base::LineReader file = base::LineReader::open(path);
  short area_count = 0;  // wraps after 32767 areas, as the count has always done
  bool found = false;
  while (!file.eof()) {
    const std::optional<std::string> shown = area_name(read_ctl_line(file));
    if (!shown) continue;
    ++area_count;
    found = true;
    on_area(area_count, *shown);
  }
  file.close();
  return found ? model::Listing::kListed : model::Listing::kNoArea;
}

}  // namespace areas::ctl
