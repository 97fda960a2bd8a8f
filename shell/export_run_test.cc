#include "shell/export_run.h"

#include <gtest/gtest.h>

#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

PlainResult export_areas(const std::vector<std::string>& args) {
  return run_captured(run_export, args);
}

// A control file and an areas.toml in one table, in the order named; a nested division's key is
// its full name.
TEST(Export, WritesTheAreasOfEveryFileNamedAsOneTable) {
  base::TempDir dir;
  base::write_file_bytes(
      "FILEAREA.CTL", lf({"FileDivisionBegin games Demo . Games",
                          "FileDivisionBegin old Demo . Old", "FileArea dos", "  Download /srv/dos",
                          "  Desc K\x84se", "End FileArea", "FileDivisionEnd", "FileDivisionEnd"}));
  base::write_file_bytes("areas.TOML", "[[area]]\nname = \"news\"\ndownload = \"/srv/news\"\n");
  const PlainResult r = export_areas({"/export", "FILEAREA.CTL", "areas.TOML"});
  EXPECT_EQ(lf({"name,desc,download,division,acs,upload,filelist,division_desc,division_acs",
                "dos,K\xC3\xA4se,/srv/dos,games.old,,,,Old,Demo", "news,,/srv/news,,,,,,"}),
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.exit_code);
}

TEST(Export, UnreadableFileWritesNothingAndRefusedFileWarns) {
  base::TempDir dir;
  base::write_file_bytes("areas.toml", "[[area]]\nname = 'news'\ndownload = \"/srv/news\"\n");
  const PlainResult missing = export_areas({"/export", "areas.toml", "missing.ctl"});
  EXPECT_EQ(2, missing.exit_code);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ(lf({"areas.toml: the BBS refuses this file; its areas are exported as read (tavrin "
                "/verify areas.toml "
                "tells why)",
                "missing.ctl: cannot be read (No such file or directory)"}),
            missing.err);

  const PlainResult refused = export_areas({"/export", "areas.toml"});
  EXPECT_EQ(1, refused.exit_code);
  EXPECT_EQ(lf({"name,desc,download,division,acs,upload,filelist,division_desc,division_acs",
                "news,,/srv/news,,,,,,"}),
            refused.out);
  EXPECT_EQ(2, export_areas({"/export"}).exit_code);
}

}  // namespace
}  // namespace shell
