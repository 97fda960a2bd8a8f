#include "areas/block_writer.h"

#include "areas/new_area.h"
#include "base/text_file.h"
#include "config/settings.h"

// A block is assembled as whole lines first and written afterwards. The lines are plain
// std::string joins, not 255-character joins: a file-base path joined to a download directory can
// pass 255 characters, and a cut line would send Maximus to a directory that does not exist.

namespace areas {

namespace {

// The download path: the file-base path goes in front only when the settings ask for it, and is
// joined as it is (the sysop ends it with its separator).
std::string download_path(const config::Settings& settings, const NewArea& area) {
  return settings.add_fb_path ? settings.filebase_path + area.download : area.download;
}

// The upload path: typed per area when the form asks for it, otherwise the configured default.
const std::string& upload_path(const config::Settings& settings, const NewArea& area) {
  return settings.ask_ul_path ? area.upload : settings.upload_path;
}

// The keyword columns of one block format: the opening keyword with its blank, the keyword
// columns of the value lines, and the closing line.
struct BlockFormat {
  const char* open;
  const char* acs;
  const char* desc;
  const char* download;
  const char* filelist;
  const char* upload;
  const char* close;
};

// Maximus 3.xx: four blanks, the keyword, blanks up to the 14th character.
constexpr BlockFormat kFileArea = {"FileArea ",      "    ACS       ", "    Desc      ",
                                   "    Download  ", "    Filelist  ", "    Upload    ",
                                   "End FileArea"};
// Maximus 2.xx: two blanks, the keyword, blanks up to the 15th character.
constexpr BlockFormat kArea = {"Area ",           "  FileAccess   ", "  FileInfo     ",
                               "  Download     ", "  Filelist     ", "  Upload       ",
                               "End Area"};

std::vector<std::string> block(const BlockFormat& format, const config::Settings& settings,
                               const NewArea& area) {
  std::vector<std::string> lines;
  lines.push_back(format.open + area.name);
  lines.push_back(format.acs + area.acs);
  lines.push_back(format.desc + area.desc);
  lines.push_back(format.download + download_path(settings, area));
  if (settings.ask_fl_path) lines.push_back(format.filelist + area.filelist);
  lines.push_back(format.upload + upload_path(settings, area));
  lines.push_back(format.close);
  lines.push_back("");
  return lines;
}

}  // namespace

std::vector<std::string> filearea_block(const config::Settings& settings, const NewArea& area) {
  return block(kFileArea, settings, area);
}

std::vector<std::string> area_block(const config::Settings& settings, const NewArea& area) {
  return block(kArea, settings, area);
}

void append_block(const std::string& path, const std::vector<std::string>& lines) {
  base::TextFile file;
  file.bind(path);
  if (!base::file_exists(path)) {
    file.create();
    file.close();
  }
  file.open_append();
  // A file saved by an editor without a final line end: the "FileArea" or "Area" line must not
  // run on from its last line, or Maximus would never see the new area.
  if (file.ends_mid_line()) file.end_line();
  for (const std::string& line : lines) file.write_line(line);
  // The editor says "Done!" and logs the area next; neither may come before the block is safe.
  file.sync();
  file.close();
}

void append_filearea_block(const config::Settings& settings, const NewArea& area, const std::string& path) {
  append_block(path, filearea_block(settings, area));
}

void append_area_block(const config::Settings& settings, const NewArea& area, const std::string& path) {
  append_block(path, area_block(settings, area));
}

}  // namespace areas
