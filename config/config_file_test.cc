#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "base/fs/file_error.h"
#include "base/line_reader.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace config {
namespace {

using base::read_file_bytes;
using base::write_file_bytes;

// A file that passes every check; cases add their lines behind it or replace it.
const std::string kValid =
    "NAME Sysop\r\nBBSPATH \r\nOUTPUT_FILE 1 FILEAREA.CTL\r\nFILEBASE_PATH c:\\files\\\r\n"
    "VERSION 3\r\n";

class ConfigFileTest : public testing::Test {
 protected:
  // Reads `bytes` as tavr.cfg and hands back what the reader stored, whether or not the file
  // then passed validation (the fields are filled before anything is validated).
  Settings read(const std::string& bytes) {
    write_file_bytes("tavr.cfg", bytes);
    return read_settings("tavr.cfg", Settings{}, false).settings;
  }

  base::TempDir dir_;
};

TEST_F(ConfigFileTest, TextKeysFollowTheSeparatorRule) {
  const struct {
    const char* why;
    std::string bytes;
    std::string Settings::*field;
    std::string expected;
  } kCases[] = {
      {"lower-case key", "name Sysop\r\n", &Settings::name, "Sysop"},
      {"mixed-case key", "Name Sysop\r\n", &Settings::name, "Sysop"},
      {"key not in column 1", "  NAME Sysop\r\n", &Settings::name, ""},
      {"second blank belongs to the value", "NAME  Sysop\r\n", &Settings::name, " Sysop"},
      {"any character separates", "NAMEXSysop\r\n", &Settings::name, "Sysop"},
      {"equals sign separates", "NAME=Sysop\r\n", &Settings::name, "Sysop"},
      {"trailing blanks kept", "NAME Big Sysop  \r\n", &Settings::name, "Big Sysop  "},
      {"chained keys: name keeps all", "NAME ACS Sysop\r\n", &Settings::name, "ACS Sysop"},
      {"chained keys: acs from the value", "NAME ACS Sysop\r\n", &Settings::acs, "Sysop"},
      {"last line wins", "NAME First\r\nNAME Second\r\n", &Settings::name, "Second"},
      {"ACS without value", "ACS\r\n", &Settings::acs, "disgrace"},
      {"ACS with a blank only", "ACS \r\n", &Settings::acs, "disgrace"},
      {"no ACS line", "NAME Sysop\r\n", &Settings::acs, ""},
      {"ACS value", "acs normal\r\n", &Settings::acs, "normal"},
      {"BBSPATH", "BBSPATH c:\\max\\\r\n", &Settings::bbspath, "c:\\max\\"},
      {"LOGFILE", "LOGFILE tavr.log\r\n", &Settings::logfile, "tavr.log"},
      {"UPLOAD_PATH", "UPLOAD_PATH c:\\up\\\r\n", &Settings::upload_path, "c:\\up\\"},
      {"FILEBASE_PATH", "FILEBASE_PATH c:\\fb\\\r\n", &Settings::filebase_path, "c:\\fb\\"},
      {"NG_SYS_PATH", "NG_SYS_PATH /opt/max\r\n", &Settings::ng_sys_path, "/opt/max"},
      {"NG_SYS_PATH chained behind the last key", "PAUSES NG_SYS_PATH /x\r\n",
       &Settings::ng_sys_path, "/x"},
      // Files saved by Linux editors end their lines with LF alone.
      {"LF-only file", "NAME Sysop\nBBSPATH max/\n", &Settings::bbspath, "max/"},
      {"comment lines at the end", "NAME Sysop\r\n;one\r\n;two\r\n", &Settings::name, "Sysop"},
      {"comment at the end, no line end", "NAME Sysop\r\n;one", &Settings::name, "Sysop"},
      {"lines after [EOF] still read", "[EOF]\r\nNAME Late\r\n", &Settings::name, "Late"},
      {"last line without line end", "NAME Sysop", &Settings::name, "Sysop"},
      {"a lone LF is part of a CR LF line", "NAME a\nb\r\n", &Settings::name, "a\nb"},
      {"0x1A ends the file",
       "NAME A\r\n\x1A"
       "NAME B\r\n",
       &Settings::name, "A"},
      {"NUL bytes are characters", std::string("NAME S\0p\r\n", 10), &Settings::name,
       std::string("S\0p", 3)},
      {"a long line keeps 255 characters", "NAME " + std::string(10000, 'x') + "\r\n",
       &Settings::name, std::string(250, 'x')},
      {"the line after a long line", "NAME " + std::string(10000, 'x') + "\r\nNAME ok\r\n",
       &Settings::name, "ok"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.expected, read(c.bytes).*c.field);
  }
}

// The version: its syntax, and the label the editor shows, which follows from it.
TEST_F(ConfigFileTest, VersionNamesTheSyntax) {
  const struct {
    const char* why;
    std::string bytes;
    std::optional<Syntax> syntax;
    std::string label;
  } kCases[] = {
      {"VERSION 2", "VERSION 2\r\n", Syntax::kMax2, "[1.xx/2.xx]"},
      {"VERSION 3", "version 3\r\n", Syntax::kMax3, "[3.xx or newer]"},
      {"VERSION NG", "VERSION NG\r\n", Syntax::kNg, "NG"},
      {"VERSION ng", "VERSION ng\r\n", Syntax::kNg, "NG"},
      {"VERSION 2.xx", "VERSION 2.xx\r\n", std::nullopt, "[NOT DETECTED]"},
      {"VERSION with a trailing blank", "VERSION 3 \r\n", std::nullopt, "[NOT DETECTED]"},
      {"a known version after an unknown one", "VERSION 4\r\nVERSION 2\r\n", Syntax::kMax2,
       "[1.xx/2.xx]"},
      {"an unknown version after a known one", "VERSION 2\r\nVERSION 4\r\n", std::nullopt,
       "[NOT DETECTED]"},
      {"no VERSION line", "NAME Sysop\r\n", std::nullopt, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const Settings s = read(c.bytes);
    EXPECT_EQ(c.syntax, s.syntax);
    EXPECT_EQ(c.label, s.version_label());
  }
}

// An output file whose name ends in ".toml" is an areas.toml whatever VERSION says; VERSION NG
// makes every entry one.
TEST_F(ConfigFileTest, EachOutputFileHasItsSyntax) {
  Settings s = read(
      "VERSION 2\r\nOUTPUT_FILE 1 FILEAREA.CTL\r\nOUTPUT_FILE 2 config/areas.TOML\r\n"
      "OUTPUT_FILE 3 areas.toml.bak\r\nOUTPUT_FILE 4 .toml\r\n");
  EXPECT_EQ(Syntax::kMax2, s.syntax_of(1));
  EXPECT_EQ(Syntax::kNg, s.syntax_of(2));
  EXPECT_EQ(Syntax::kMax2, s.syntax_of(3));
  EXPECT_EQ(Syntax::kNg, s.syntax_of(4));
  s = read("VERSION NG\r\nOUTPUT_FILE 1 FILEAREA.CTL\r\n");
  EXPECT_EQ(Syntax::kNg, s.syntax_of(1));
  s = read("OUTPUT_FILE 1 FILEAREA.CTL\r\nOUTPUT_FILE 2 areas.toml\r\n");
  EXPECT_EQ(std::nullopt, s.syntax_of(1));
  EXPECT_EQ(Syntax::kNg, s.syntax_of(2));
  // Division support inserts into a 3.xx control file only.
  s = read("VERSION 3\r\nFD-SUPPORT YES\r\n");
  EXPECT_TRUE(s.inserts_into_divisions());
  s = read("VERSION NG\r\nFD-SUPPORT YES\r\n");
  EXPECT_FALSE(s.inserts_into_divisions());
}

TEST_F(ConfigFileTest, FlagsAreTrueOnlyForYes) {
  const struct {
    std::string line;
    bool Settings::*field;
    bool expected;
  } kCases[] = {
      {"ASK_UL_PATH YES", &Settings::ask_ul_path, true},
      {"ASK_FL_PATH YES", &Settings::ask_fl_path, true},
      {"ADD_FB_PATH YES", &Settings::add_fb_path, true},
      {"CHECK_FCTL YES", &Settings::check_fctl, true},
      {"ASK_ACS YES", &Settings::ask_acs, true},
      {"FD-SUPPORT YES", &Settings::fd_support, true},
      {"fd-support yes", &Settings::fd_support, true},
      {"ASK_ACS Y", &Settings::ask_acs, false},
      {"ASK_ACS 1", &Settings::ask_acs, false},
      {"ASK_ACS", &Settings::ask_acs, false},
      {"ASK_ACS YES ", &Settings::ask_acs, false},
      {"ASK_ACS  YES", &Settings::ask_acs, false},
      {"ASK_ACS NO", &Settings::ask_acs, false},
      // ACS is tested before ASK_ACS, but "ASK_ACS" does not begin with "ACS".
      {"ASK_ACS YES", &Settings::ask_acs, true},
      // PAUSES is the one switch that is on without its line; any value but YES turns it off.
      {"PAUSES NO", &Settings::pauses, false},
      {"pauses=no", &Settings::pauses, false},
      {"PAUSES Y", &Settings::pauses, false},
      {"PAUSES YES", &Settings::pauses, true},
      {"NAME Sysop", &Settings::pauses, true},
      // Tested last: a value that begins with PAUSES is read as its line too, as for every key.
      {"OUTPUT_FILE PAUSES NO", &Settings::pauses, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const Settings s = read(c.line + "\r\n");
    EXPECT_EQ(c.expected, s.*c.field);
    EXPECT_EQ("", s.acs);
  }
}

// PAUSES is read ahead of the reading proper, which alone refuses: whatever cannot be read there
// keeps the pauses on and ends nothing.
TEST_F(ConfigFileTest, PausesAreReadAheadWithoutRefusing) {
  write_file_bytes("off.cfg", ";comment\r\nNAME x\r\npauses no\r\n");
  EXPECT_FALSE(read_pauses("off.cfg"));
  EXPECT_TRUE(read_pauses("missing.cfg"));
  EXPECT_TRUE(read_pauses(""));
  ASSERT_EQ(0, ::mkdir("dir.cfg", 0755));
  EXPECT_TRUE(read_pauses("dir.cfg"));

  ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0755));
  write_file_bytes("secret.cfg", "PAUSES NO\r\n");
  ASSERT_EQ(0, ::chmod("secret.cfg", 0));
  EXPECT_EQ(5,
            base::error_as_ordinary_user([] { read_settings("secret.cfg", Settings{}, false); }));
  // Error 7 would say that the switch was read as off or that reading it ended the run.
  EXPECT_EQ(0, base::error_as_ordinary_user([] {
              if (!read_pauses("secret.cfg")) base::fs::fail_file(7, base::fs::FileOp::kRead);
            }));
}

TEST_F(ConfigFileTest, OutputFileLinesFillTheTable) {
  const struct {
    std::string bytes;
    std::string index;  // entry 1
    std::string file;
    int count;
    bool several;
  } kCases[] = {
      {"OUTPUT_FILE 1 FILEAREA.CTL\r\n", "1", "FILEAREA.CTL", 1, false},
      {"OUTPUT_FILE a AREAS.CTL\r\n", "A", "AREAS.CTL", 1, false},
      {"output_file \x84 X.CTL\r\n", "\x8E", "X.CTL", 1, false},  // cp437 umlaut upper-cased
      {"OUTPUT_FILE FILEAREA.CTL\r\n", "F", "LEAREA.CTL", 1, false},
      {"OUTPUT_FILE 1\r\n", "1", "", 1, false},
      {"OUTPUT_FILE\r\n", "", "", 1, false},
      {"OUTPUT_FILE 1 A.CTL\r\nOUTPUT_FILE 2 B.CTL\r\n", "1", "A.CTL", 2, true},
      {"NAME x\r\n", "", "", 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Settings s = read(c.bytes);
    EXPECT_EQ(c.index, s.output_file[0].index);
    EXPECT_EQ(c.file, s.output_file[0].file);
    EXPECT_EQ(c.count, s.output_file_count);
    EXPECT_EQ(c.several, s.several_output_files);
  }
}

TEST_F(ConfigFileTest, MoreThanTenOutputFilesKeepTheFirstTen) {
  std::string bytes;
  for (int i = 0; i < 14; ++i) bytes += "OUTPUT_FILE " + std::string(1, 'a' + i) + " F.CTL\r\n";
  bytes += "NAME after\r\n";
  const Settings s = read(bytes);
  EXPECT_EQ(10, s.output_file_count);
  EXPECT_TRUE(s.several_output_files);
  EXPECT_EQ("A", s.output_file[0].index);
  EXPECT_EQ("J", s.output_file[9].index);
  EXPECT_EQ("after", s.name);
}

TEST_F(ConfigFileTest, EveryFiftyFirstLineOfACommentRunIsHandedBack) {
  std::string bytes;
  for (int i = 1; i <= 120; ++i) bytes += ";comment " + std::to_string(i) + "\r\n";
  bytes += "NAME Sysop\r\n";
  write_file_bytes("tavr.cfg", bytes);
  base::LineReader file = base::LineReader::open("tavr.cfg");
  EXPECT_EQ(";comment 51", read_config_line(file));
  EXPECT_EQ(";comment 102", read_config_line(file));
  EXPECT_EQ("NAME Sysop", read_config_line(file));
  EXPECT_TRUE(file.eof());
  file.close();

  // Such a line begins with ";" and so matches no key, even when the rest would.
  bytes.clear();
  for (int i = 1; i <= 50; ++i) bytes += ";\r\n";
  bytes += ";NAME Hidden\r\nNAME Sysop\r\n";
  EXPECT_EQ("Sysop", read(bytes).name);
}

TEST_F(ConfigFileTest, AnEmptyLineEndsAReadAndOnlyTheLastCommentOfTheFileComesBack) {
  write_file_bytes("tavr.cfg", ";a\r\n\r\n;b\r\n;c");
  base::LineReader file = base::LineReader::open("tavr.cfg");
  EXPECT_EQ("", read_config_line(file));
  EXPECT_EQ(";c", read_config_line(file));
  EXPECT_TRUE(file.eof());
  file.close();
}

// Outside input: whatever the bytes, the reader ends with a result or a refusal.
TEST_F(ConfigFileTest, GarbageEndsInARefusalNotACrash) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    // 0x1A would end the file within the first few hundred bytes; keep it out of the garbage.
    for (int i = 0; i < 20000; ++i) {
      const int b = byte(gen);
      bytes += static_cast<char>(b == 0x1A ? 0 : b);
    }
    write_file_bytes("tavr.cfg", bytes);
    const SettingsResult r = read_settings("tavr.cfg", Settings{}, false);
    ASSERT_TRUE(r.refusal.has_value());
    EXPECT_TRUE(r.file_read);
  }
  // A megabyte of comments without a single line end, and one of many comment lines.
  EXPECT_EQ("", read(";" + std::string(1 << 20, 'c')).name);
  std::string many;
  for (int i = 0; i < 100000; ++i) many += ";c\r\n";
  EXPECT_EQ("Sysop", read(many + "NAME Sysop\r\n").name);
}

class RefusalTest : public testing::Test {
 protected:
  base::TempDir dir_;
};

// The refusals in the order they are tested, each with its code, its message and, for an
// unsupported version, the two texts shown before the stop.
TEST_F(RefusalTest, EachRefusalHasItsCodeAndMessage) {
  const std::string kCtl = "OUTPUT_FILE 1 FILEAREA.CTL\r\n";
  const std::string kBase = "NAME n\r\nOUTPUT_FILE 1 FILEAREA.CTL\r\nFILEBASE_PATH f\r\n";
  const std::string kVersionMessage =
      "Your Maximus version isn't supported by Tavrin yet! (config-error?)";
  const struct {
    const char* why;
    std::string bytes;  // "-" for no configuration file
    bool ctl_exists;
    std::string code;
    std::string message;
  } kCases[] = {
      {"no configuration file", "-", true, "000", "No config-file found! [tavr.cfg]"},
      {"empty file", "", true, "054", "Can't find output-file"},
      {"comment lines only", ";a\r\n;b\r\n", true, "054", "Can't find output-file"},
      {"first entry without file", "OUTPUT_FILE 1\r\nOUTPUT_FILE 2 B.CTL\r\nNAME n\r\n", true,
       "054", "Can't find output-file"},
      {"no name", kCtl + "VERSION 3\r\nFILEBASE_PATH f\r\n", true, "088", "config-error (name!)"},
      {"name is tested before the version", kCtl + "VERSION 9\r\n", true, "088",
       "config-error (name!)"},
      {"VERSION 2.xx", kBase + "VERSION 2.xx\r\n", true, "?77", kVersionMessage},
      {"a good version followed by a bad one", kBase + "VERSION 2\r\nVERSION x\r\n", true, "?77",
       kVersionMessage},
      // Without a version the editor would know no block format to write.
      {"no VERSION line", kBase, true, "?77", kVersionMessage},
      // The version is tested before the filebase path and the control file.
      {"no VERSION line, no filebase path, no control file", "NAME n\r\nOUTPUT_FILE 1 F.CTL\r\n",
       false, "?77", kVersionMessage},
      {"no filebase path", kCtl + "NAME n\r\nVERSION 2\r\n", true, "023",
       "No filebase-path found!"},
      {"missing control file", kValid, false, "011", "Can't find output-file! [FILEAREA.CTL]"},
      // The path that was tried: a BBSPATH carried over from OS/2 shows at once.
      {"control file named with the BBS path", kValid + "BBSPATH C:\\MAX\\\r\n", false, "011",
       "Can't find output-file! [C:\\MAX\\FILEAREA.CTL]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::TempDir dir;
    if (c.bytes != "-") write_file_bytes("tavr.cfg", c.bytes);
    if (c.ctl_exists) write_file_bytes("FILEAREA.CTL", "");
    const SettingsResult r = read_settings("tavr.cfg", Settings{}, false);
    ASSERT_TRUE(r.refusal.has_value());
    EXPECT_EQ(c.code, r.refusal->code);
    EXPECT_EQ(c.message, r.refusal->message);
    EXPECT_EQ(c.bytes != "-", r.file_read);
    if (c.code == "?77") {
      EXPECT_EQ((std::vector<std::string>{
                    "Your Max(/2) version isn't supported by Tavrin yet!",
                    "Please use Max(/2) 2.xx or 3.xx or a newer version of Tavrin !"}),
                r.refusal->texts);
    } else {
      EXPECT_TRUE(r.refusal->texts.empty());
    }
  }
}

TEST_F(RefusalTest, AcceptedFileKeepsThePresetUnlessItSaysOtherwise) {
  const std::string bytes = kValid + "CHECK_FCTL NO\r\n";
  write_file_bytes("tavr.cfg", bytes);
  write_file_bytes("FILEAREA.CTL", "x");
  Settings preset;
  preset.check_fctl = true;  // the editor's preset; the file overrides it
  const SettingsResult r = read_settings("tavr.cfg", preset, false);
  EXPECT_FALSE(r.refusal.has_value());
  EXPECT_FALSE(r.settings.check_fctl);
  EXPECT_EQ("Sysop", r.settings.name);
  // A file without CHECK_FCTL keeps the preset.
  write_file_bytes("tavr.cfg", kValid);
  EXPECT_TRUE(read_settings("tavr.cfg", preset, false).settings.check_fctl);
  // Reading changes no file.
  EXPECT_EQ("x", read_file_bytes("FILEAREA.CTL"));
}

TEST_F(RefusalTest, CreateSwitchMakesAnEmptyFirstControlFile) {
  for (const bool create : {true, false}) {
    SCOPED_TRACE(create);
    base::TempDir dir;
    ASSERT_EQ(0, ::mkdir("max", 0755));
    write_file_bytes("tavr.cfg", kValid + "BBSPATH max/\r\nOUTPUT_FILE 2 OTHER.CTL\r\n");
    const SettingsResult r = read_settings("tavr.cfg", Settings{}, create);
    if (create) {
      EXPECT_FALSE(r.refusal.has_value());
      EXPECT_EQ("", read_file_bytes("max/FILEAREA.CTL"));
    } else {
      ASSERT_TRUE(r.refusal.has_value());
      EXPECT_EQ("011", r.refusal->code);
      EXPECT_EQ("<missing>", read_file_bytes("max/FILEAREA.CTL"));
    }
    // Entries after the first are neither tested nor created.
    EXPECT_EQ("<missing>", read_file_bytes("max/OTHER.CTL"));
  }
  // An existing control file stays as it is.
  write_file_bytes("tavr.cfg", kValid);
  write_file_bytes("FILEAREA.CTL", "FileArea Games\r\n");
  EXPECT_FALSE(read_settings("tavr.cfg", Settings{}, true).refusal.has_value());
  EXPECT_EQ("FileArea Games\r\n", read_file_bytes("FILEAREA.CTL"));
}

TEST_F(RefusalTest, DirectoriesAreNoFiles) {
  // A directory given as the configuration name is no configuration file.
  ASSERT_EQ(0, ::mkdir("cfgdir", 0755));
  const auto code_of = [](const SettingsResult& r) {
    return r.refusal ? r.refusal->code : "<no refusal>";
  };
  EXPECT_EQ("000", code_of(read_settings("cfgdir", Settings{}, false)));

  // A directory where the control file should be is refused; the create switch cannot make a
  // file there, which ends the run by the file-error rule.
  write_file_bytes("tavr.cfg", kValid);
  ASSERT_EQ(0, ::mkdir("FILEAREA.CTL", 0755));
  EXPECT_EQ("011", code_of(read_settings("tavr.cfg", Settings{}, false)));
  EXPECT_EQ(5, base::error_of([] { read_settings("tavr.cfg", Settings{}, true); }));
}

}  // namespace
}  // namespace config
