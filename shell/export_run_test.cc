#include "shell/export_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "areas/ng/tables.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

// The header of every export: /import's columns.
const std::string kHeader =
    "name,desc,download,division,acs,upload,filelist,types,barricade,menu,override,app,"
    "division_desc,division_acs,division_display,kind";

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
  EXPECT_EQ(lf({kHeader, ",,,games,,,,,,,,,Games,Demo,.,division",
                ",,,games.old,,,,,,,,,Old,Demo,.,division",
                "dos,K\xC3\xA4se,/srv/dos,games.old,,,,,,,,,Old,Demo,.,area",
                "news,,/srv/news,.,,,,,,,,,,,,area"}),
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
  EXPECT_EQ(lf({kHeader, "news,,/srv/news,.,,,,,,,,,,,,area"}), refused.out);
  EXPECT_EQ(2, export_areas({"/export"}).exit_code);
  // The other plain modes take /cfg=; /export reads none, and says so.
  const PlainResult cfg = export_areas({"/export", "areas.toml", "/CFG=tavr.cfg"});
  EXPECT_EQ(2, cfg.exit_code);
  EXPECT_EQ("", cfg.out);
  EXPECT_EQ(
      "tavrin /export: /CFG=tavr.cfg - /export reads no configuration; name the control "
      "files or areas.toml files\n",
      cfg.err);
}

// The same description in both kinds of file comes out the same: no control character reaches the
// table (or a terminal it is shown on), each as the glyph a code page 437 screen shows for it; a
// C1 control, which a control file cannot hold, as its bytes in hex.
TEST(Export, ControlCharactersComeOutAlikeFromBothKindsOfFile) {
  base::TempDir dir;
  base::write_file_bytes("FILEAREA.CTL", lf({"FileArea esc", "  Download /srv/esc",
                                             "  Desc A\x1b[31mred\x7f\tend", "End FileArea"}));
  base::write_file_bytes("areas.toml",
                         "[[area]]\nname = \"esc\"\ndownload = \"/srv/esc\"\n"
                         "description = \"A\x1b[31mred\x7f\tend\"\nacs = \"c1\xC2\x9b\"\n");
  const PlainResult r = export_areas({"/export", "FILEAREA.CTL", "areas.toml"});
  const std::string desc =
      "A\xE2\x86\x90[31mred\xE2\x8C\x82\xE2\x97\x8B"
      "end";  // \u2190 \u2302 \u25CB
  EXPECT_EQ(lf({kHeader, "esc," + desc + ",/srv/esc,.,,,,,,,,,,,,area",
                "esc," + desc + ",/srv/esc,.,c1\\xc2\\x9b,,,,,,,,,,,area"}),
            r.out);
  EXPECT_EQ(0, r.exit_code);  // (the BBS reads the raw ESC and DEL; only TOML refuses them)
}

// An areas.toml over the largest size read is refused before it is read: a sparse file of more
// than 64 MiB costs neither time nor memory. The message names the file and the limit.
TEST(Export, RefusesAnAreasTomlOverTheSizeLimitAtOnce) {
  base::TempDir dir;
  base::write_file_bytes("areas.toml", "[[area]]\nname = \"news\"\ndownload = \"/srv/news\"\n");
  ASSERT_EQ(0, ::truncate("areas.toml", static_cast<off_t>(areas::ng::kNgMaxFileSize) + 1));
  const PlainResult r = export_areas({"/export", "areas.toml"});
  EXPECT_EQ(2, r.exit_code);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "areas.toml: cannot be read (67108865 bytes, more than the 64 MiB Tavrin reads of such a "
      "file - not read)\n",
      r.err);
}

}  // namespace
}  // namespace shell
