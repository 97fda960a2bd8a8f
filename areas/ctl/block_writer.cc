#include "areas/ctl/block_writer.h"

#include <optional>

#include "areas/model/block_lines.h"
#include "areas/model/new_area.h"
#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/line_writer.h"
#include "config/settings.h"

// A block is assembled as whole lines first and written afterwards. The lines are plain
// std::string joins, not 255-character joins: a file-base path joined to a download directory can
// pass 255 characters, and a cut line would send Maximus to a directory that does not exist.

namespace areas::ctl {

namespace {

// The keyword columns of one block format: the opening keyword with its blank, the keyword
// column of each value line (in BlockValue order), and the closing line.
struct BlockFormat {
  const char* open;
  const char* values[10];
  const char* close;
};

// Maximus 3.xx: four blanks, the keyword, blanks up to the 14th character.
constexpr BlockFormat kFileArea = {
    "FileArea ",
    {"    ACS       ", "    Desc      ", "    Download  ", "    Filelist  ", "    Upload    ",
     "    Type      ", "    Barricade ", "    MenuName  ", "    Override  ", "    App       "},
    "End FileArea"};
// Maximus 2.xx: two blanks, the keyword, blanks up to the 15th character.
constexpr BlockFormat kArea = {
    "Area ",
    {"  FileAccess   ", "  FileInfo     ", "  Download     ", "  Filelist     ", "  Upload       ",
     "  Type         ", "  Barricade    ", "  MenuName     ", "  Override     ", "  App          "},
    "End Area"};

const BlockFormat& format_of(bool max2) { return max2 ? kArea : kFileArea; }

std::vector<std::string> block(const BlockFormat& format, const config::Settings& settings,
                               const model::NewArea& area) {
  std::vector<std::string> lines;
  lines.push_back(format.open + area.name);
  for (const auto& [what, value] : block_values(settings, area)) {
    lines.push_back(format.values[static_cast<int>(what)] + value);
  }
  lines.push_back(format.close);
  lines.push_back("");
  return lines;
}

}  // namespace

std::vector<std::pair<BlockValue, std::string>> block_values(const config::Settings& settings,
                                                             const model::NewArea& area) {
  std::vector<std::pair<BlockValue, std::string>> values;
  if (area.as_is) {
    // Moved from another BBS: a line where the area had the value, none where it had none.
    for (const auto& [what, value] :
         {std::pair{BlockValue::kAcs, &area.acs}, std::pair{BlockValue::kDesc, &area.desc},
          std::pair{BlockValue::kDownload, &area.download},
          std::pair{BlockValue::kFilelist, &area.filelist},
          std::pair{BlockValue::kUpload, &area.upload}}) {
      if (!value->empty() || what == BlockValue::kDesc || what == BlockValue::kDownload)
        values.emplace_back(what, *value);
    }
  } else {
    values.emplace_back(BlockValue::kAcs, area.acs);
    values.emplace_back(BlockValue::kDesc, area.desc);
    values.emplace_back(BlockValue::kDownload, model::download_path(settings, area.download));
    if (settings.ask_fl_path) values.emplace_back(BlockValue::kFilelist, area.filelist);
    // The upload path: typed per area when the form asks for it, otherwise the configured default.
    values.emplace_back(BlockValue::kUpload,
                        settings.ask_ul_path ? area.upload : settings.upload_path);
  }
  const std::vector<std::string_view> types = model::list_values(area.types, ' ');
  if (!types.empty()) values.emplace_back(BlockValue::kType, model::joined(types, ' '));
  if (!base::trim_blanks(area.barricade).empty())
    values.emplace_back(BlockValue::kBarricade, std::string(base::trim_blanks(area.barricade)));
  if (!base::trim_blanks(area.menu).empty())
    values.emplace_back(BlockValue::kMenu, std::string(base::trim_blanks(area.menu)));
  for (const std::string_view o : model::list_values(area.overrides))
    values.emplace_back(BlockValue::kOverride, std::string(o));
  for (const std::string_view app : model::list_values(area.apps))
    values.emplace_back(BlockValue::kApp, std::string(app));
  return values;
}

std::size_t value_column(bool max2) { return std::string_view(format_of(max2).values[0]).size(); }

std::size_t open_length(bool max2) { return std::string_view(format_of(max2).open).size(); }

std::vector<std::string> filearea_block(const config::Settings& settings,
                                        const model::NewArea& area) {
  return block(kFileArea, settings, area);
}

std::vector<std::string> area_block(const config::Settings& settings, const model::NewArea& area) {
  return block(kArea, settings, area);
}

std::vector<std::string> block_for(const config::Settings& settings, const model::NewArea& area) {
  return block(format_of(settings.syntax == config::Syntax::kMax2), settings, area);
}

void prepare_append(base::fs::LockedFile& file, const std::vector<std::string>& lines,
                    base::fs::Transaction& transaction, base::fs::Disk& disk) {
  base::fs::make_missing(file, std::string(), disk);
  base::AppendPlan plan = base::plan_append(file.fd.get(), file.site.named(), lines);
  transaction.append(file, plan.from, std::move(plan.data));
}

void prepare_append(base::fs::LockedFile& file, const std::vector<model::PlacedBlock>& blocks,
                    base::fs::Transaction& transaction, base::fs::Disk& disk) {
  base::fs::make_missing(file, std::string(), disk);
  base::AppendPlan plan = base::plan_append(file.fd.get(), file.site.named());
  std::size_t lines = 0;
  std::size_t bytes = 0;
  for (const model::PlacedBlock& block : blocks) {
    lines += block.lines.count();
    bytes += block.lines.bytes() - block.lines.count();
  }
  plan.reserve(lines, bytes);
  for (const model::PlacedBlock& block : blocks) {
    for (const std::string_view line : block.lines) plan.add_line(line);
  }
  transaction.append(file, plan.from, std::move(plan.data));
}

}  // namespace areas::ctl
