/*
 * Checks which division a typed answer picks, end to end. Each case writes its control file, locks
 * it and runs the format's check_in_file for an area "new" under the answer. A refusal must match
 * the expected reason and leave the file byte for byte as written. An accepted area is prepared
 * and committed in a transaction, the lock is released, and the file is read back with
 * ControlReader. Exactly one area named "new" must then appear, under the full name the check
 * announced.
 */
#include "areas/ctl/area_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "areas/ctl/control_file.h"
#include "areas/ctl/control_format.h"
#include "areas/model/area_format.h"
#include "areas/model/new_area.h"
#include "base/fs/disk.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/test/temp_dir.h"
#include "config/settings.h"

namespace areas::ctl {
namespace {

// Which division a typed answer means, as Maximus opens them: the area is checked and written as
// the form does it, and the control file then read back as Maximus reads it. The BBS must know
// the new area by the full name the checks announced, or the area is refused with its reason.
TEST(DivisionChoice, TheAnswerMeansOneDivisionOrIsRefused) {
  // "dosgames" is closed, then "dos" is left open so that each case closes it. "dos" is then the
  // whole name of one division and the start of two, while "do" starts both names and fits
  // "dosgames" and "dos".
  const std::string dos = "FileDivisionBegin dosgames\nFileDivisionEnd\nFileDivisionBegin dos\n";
  // Two divisions named "old" lie in different parents. The bare name "old" fits both, so it is
  // refused, while "apps.old" fits one.
  const std::string nested =
      "FileDivisionBegin games\n FileDivisionBegin old\n FileDivisionEnd\nFileDivisionEnd\n"
      "FileDivisionBegin apps\n FileDivisionBegin old\n FileDivisionEnd\nFileDivisionEnd\n";
  const struct {
    const char* why;
    std::string ctl;
    std::string typed;
    std::string full_name;  // the new area's, or "" when refused
    // Compared against the refusal, or against "" where there is none, so an accepted case must
    // carry an empty reason.
    std::string reason;
  } kCases[] = {
      {"the whole name beside one that starts with it", dos + "FileDivisionEnd\n", "dos", "dos.new",
       ""},
      {"the whole name in another case", dos + "FileDivisionEnd\n", "DOS", "dos.new", ""},
      {"the start of one name only", dos + "FileDivisionEnd\n", "dosg", "dosgames.new", ""},
      {"the start of two names", dos + "FileDivisionEnd\n", "do", "",
       "division \"do\": fits dosgames, dos - type one whole"},
      {"two blanks before the name", "FileDivisionBegin  games Demo\nFileDivisionEnd\n", "games",
       "games.new", ""},
      {"tabs between the words", "\tFileDivisionBegin\tgames\tDemo\nFileDivisionEnd\n", "games",
       "games.new", ""},
      {"a nested division by its name", nested, "old", "",
       "division \"old\": fits games.old, apps.old - type one whole"},
      {"a nested division by its full name", nested, "apps.old", "apps.old.new", ""},
      {"the full name before a nested one of that name",
       "FileDivisionBegin apps\n FileDivisionBegin games\n FileDivisionEnd\nFileDivisionEnd\n"
       "FileDivisionBegin games\nFileDivisionEnd\n",
       "games", "games.new", ""},
      {"a division only in a comment", "%FileDivisionBegin games\nFileArea a\nDownload /a/\nEnd\n",
       "games", "", "division \"games\": FILEAREA.CTL has none - \".\" for the top level"},
      {"not there", dos + "FileDivisionEnd\n", "dosx", "",
       "division \"dosx\": not in FILEAREA.CTL, which has dosgames, dos"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const base::TempDir dir;
    base::write_file_bytes("FILEAREA.CTL", c.ctl);
    config::Settings settings;
    settings.syntax = config::Syntax::kMax3;
    settings.fd_support = true;
    settings.output_file[0] = {"1", "FILEAREA.CTL"};
    model::NewArea area;
    area.division = c.typed;
    area.name = "new";
    area.download = "/n/";
    const std::unique_ptr<model::AreaFormat> format = make_control_format(settings);
    base::fs::Disk& disk = base::fs::real_disk();
    // The lock is taken before the check, as for the form, and check_in_file and prepare both read
    // the file through lock->file(0).
    std::optional<base::fs::FileLock> lock = base::fs::lock_for_writing({"FILEAREA.CTL"}, {}, disk);
    ASSERT_TRUE(lock);
    const model::FileCheck checked = format->check_in_file(area, lock->file(0), "FILEAREA.CTL");
    EXPECT_EQ(c.reason, checked.refusal.value_or(""));
    if (checked.refusal) {
      EXPECT_EQ(c.ctl, base::read_file_bytes("FILEAREA.CTL"));
      continue;
    }
    EXPECT_EQ(c.full_name, checked.full_name);
    base::fs::Transaction transaction(disk);
    format->prepare(area, checked, lock->file(0), transaction, disk);
    transaction.commit();
    // Released only after the commit, so the read-back sees the written file.
    lock.reset();

    std::vector<std::string> new_areas;
    ControlReader::Events events;
    // Every area named "new" is collected, so a block written twice, or missing, fails the
    // equality below.
    events.area = [&](const AreaEntry& a) {
      if (a.name == "new") new_areas.push_back(a.full_name);
    };
    ControlReader reader(config::Syntax::kMax3, events);
    ASSERT_FALSE(read_control_file("FILEAREA.CTL", reader).has_value());
    EXPECT_EQ(std::vector<std::string>{c.full_name}, new_areas);
  }
}

}  // namespace
}  // namespace areas::ctl
