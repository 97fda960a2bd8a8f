// The write paths under attack: links planted by another local user in a directory the BBS's group
// may write, at the control file, the log and the name /cf makes, before the run starts or while
// the form is open. As root, nothing may be written through such a link and nothing made at its
// target; the run ends with error 5 and a line that names the link and its owner.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/test/temp_dir.h"
#include "shell/plain_run.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 4321;  // another sysop: may write the BBS directory, not root

const std::string kOld = lf({"FileArea Old", "    Download  /o/", "End FileArea", ""});

// Runs `swap` when the editor reads the ENTER of the last field: after the start-up checks and
// the form, right before the area is written.
class SwappingTerminal : public RecordingTerminal {
 public:
  std::optional<base::term::Key> read_key() override {
    if (swap && keys_left() == 2) {
      swap();
      swap = nullptr;
    }
    return RecordingTerminal::read_key();
  }
  std::function<void()> swap;
};

// A link to `target` at `name`, owned by the other user.
void plant(const std::string& target, const std::string& name) {
  fs::remove(name);
  fs::create_symlink(target, name);
  ASSERT_EQ(0, ::lchown(name.c_str(), kOther, kOther));
}

class WritePathTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the attacker's links belong to another user";
    // The victim lies in a directory only root may write, as /etc does.
    fs::create_directory("private");
    ASSERT_EQ(0, ::chmod("private", 0700));
    base::write_file_bytes("private/victim", "precious\n");
    ASSERT_EQ(0, ::chmod("private/victim", 0600));
    // The BBS directory, writable by the BBS's group, owned by the BBS's user.
    ASSERT_EQ(0, ::chmod(".", 02775));
  }
  Outcome run(const std::vector<std::string>& args = {}) {
    type_cycle_on(term_, {"Games", "DOS games", "/g/"});
    term_.type("0");
    base::term::Console console(term_);
    return run_editor_on(console, args);
  }
  void expect_untouched() {
    EXPECT_EQ("precious\n", base::read_file_bytes("private/victim"));
    struct stat st {};
    ASSERT_EQ(0, ::stat("private/victim", &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_FALSE(fs::exists("private/new"));
  }

  base::TempDir dir_;
  SwappingTerminal term_;
  const std::string victim_ = fs::absolute("private/victim").string();
};

TEST_F(WritePathTest, LinkOfAnotherUserIsNeverWrittenThrough) {
  const std::string link_refused =
      "belongs to uid 4321, who may not lead Tavrin's writes elsewhere - not followed";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const std::string& victim)> before;  // before the run starts
    std::function<void(const std::string& victim)> during;  // while the form is open
    const char* link;                                       // the link the refusal names
  } kCases[] = {
      {"at the control file before the start",
       {},
       [](const std::string& v) { plant(v, "FILEAREA.CTL"); },
       nullptr,
       "FILEAREA.CTL"},
      {"swapped in for the control file while the form is open",
       {},
       nullptr,
       [](const std::string& v) { plant(v, "FILEAREA.CTL"); },
       "FILEAREA.CTL"},
      {"at the log",
       {},
       [](const std::string& v) { plant(v, "tavrin.log"); },
       nullptr,
       "tavrin.log"},
      {"swapped in for the log while the form is open",
       {},
       nullptr,
       [](const std::string& v) { plant(v, "tavrin.log"); },
       "tavrin.log"},
      // The target of a dangling link would be made by root.
      {"a dangling link where /cf makes the control file",
       {"/cf"},
       [](const std::string& v) {
         fs::remove("FILEAREA.CTL");
         plant(fs::path(v).parent_path().string() + "/new", "FILEAREA.CTL");
       },
       nullptr,
       "FILEAREA.CTL"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    base::TempDir dir;  // a BBS of its own per case
    SetUp();
    write_config({"CHECK_FCTL NO"});
    base::write_file_bytes("FILEAREA.CTL", kOld);
    const std::string victim = fs::absolute("private/victim").string();
    if (c.before) c.before(victim);
    if (c.during) term_.swap = [&] { c.during(victim); };
    const Outcome out = run(c.args);
    EXPECT_EQ(5, out.exit_code);
    EXPECT_NE(std::string::npos, out.error_line.find(fs::current_path().string() + "/" + c.link))
        << out.error_line;
    EXPECT_NE(std::string::npos, out.error_line.find(link_refused)) << out.error_line;
    expect_untouched();
    // Nothing was written anywhere: the control file (where it is one) and the log as they were.
    if (!fs::is_symlink("FILEAREA.CTL")) {
      EXPECT_EQ(kOld, base::read_file_bytes("FILEAREA.CTL"));
    }
    if (!fs::is_symlink("tavrin.log")) {
      EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
    }
    term_ = SwappingTerminal();
  }
}

// Root's own link, and one of the directory's owner, lead where they point, as the kernel
// follows them: the owner counts where the BBS directory lies in one that only root may write
// (here the test's own directory, root's and private), so no one else could have put it there.
TEST_F(WritePathTest, LinkOfRootOrOfTheDirectorysOwnerIsFollowed) {
  ASSERT_EQ(0, ::chmod(".", 0700));
  fs::create_directory("bbs");
  fs::current_path("bbs");
  fs::create_directory("real");
  for (const uid_t owner : {static_cast<uid_t>(0), kOther}) {
    SCOPED_TRACE(owner);
    ASSERT_EQ(0, ::chown(".", owner, owner));
    write_config({"CHECK_FCTL NO"});
    base::write_file_bytes("real/areas.ctl", kOld);
    fs::remove("FILEAREA.CTL");
    fs::create_symlink("real/areas.ctl", "FILEAREA.CTL");
    ASSERT_EQ(0, ::lchown("FILEAREA.CTL", owner, owner));
    EXPECT_EQ(0, run().exit_code);
    EXPECT_TRUE(fs::is_symlink("FILEAREA.CTL"));
    EXPECT_NE(std::string::npos, base::read_file_bytes("real/areas.ctl").find("FileArea Games\n"));
    term_ = SwappingTerminal();
  }
  ASSERT_EQ(0, ::chown(".", 0, 0));
  fs::current_path("..");
}

// /import, given a planted link: refused with the link named, nothing written, nothing logged.
TEST_F(WritePathTest, ImportRefusesAPlantedLink) {
  write_config({"CHECK_FCTL NO"});
  plant(victim_, "FILEAREA.CTL");
  base::write_file_bytes("rows.csv", "name,desc,download\nnew,New,/n/\n");
  std::ostringstream out, err;
  const PlainResult r{run_plain(parse_command_line({"/import", "rows.csv"}), out, err), out.str(),
                      err.str()};
  EXPECT_EQ(5, r.exit_code);
  EXPECT_NE(std::string::npos, r.err.find("belongs to uid 4321")) << r.err;
  expect_untouched();
  EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
}

}  // namespace
}  // namespace shell
