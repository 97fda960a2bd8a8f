// Files planted by another user of the BBS's group in a directory the group may write (2775), met
// by runs of root: links to files only root may read, FIFOs, devices, files beyond the size limit,
// and a start with standard error closed. Whatever was planted, a run reads nothing the planting
// user could not, never hangs, grows no larger than the limits, changes nothing, and its exit
// code and messages say what happened.
//
// The plain modes run as the real program in a child process, with a time limit and (outside the
// sanitizer build) an address-space limit, so that a regression fails the row instead of hanging
// or exhausting the test; the screen modes run in-process on the scripted terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/fs/journal.h"
#include "base/fs/journal_key.h"
#include "base/test/temp_dir.h"
#include "shell/run.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 4321;     // a member of the BBS's group: neither root nor the owner
constexpr unsigned kSeconds = 20;  // a run that takes longer hangs
constexpr rlim_t kAddressSpace = 1024u << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // ASan reserves terabytes of address space: no limit then
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Only root may read it; its name would show in /verify's problems, /export's table and the
// listing.
const std::string kSecret = "topsecret";
const std::string kVictim =
    lf({"FileArea " + kSecret + ".pw", "    Download  /x/", "End FileArea"});

// A link at `name` to `target` that belongs to `owner`.
void link_as(uid_t owner, const std::string& target, const std::string& name) {
  fs::remove(name);
  fs::create_symlink(target, name);
  ASSERT_EQ(0, ::lchown(name.c_str(), owner, owner));
}

void fifo(const std::string& name) {
  fs::remove(name);
  ASSERT_EQ(0, ::mkfifo(name.c_str(), 0666));
}

void sparse(const std::string& name, long long size) {
  base::write_file_bytes(name, "");
  ASSERT_EQ(0, ::truncate(name.c_str(), static_cast<off_t>(size)));
}

// A configuration only root may read, that names the root-only control file `victim`.
std::string root_only_config(const std::string& victim) {
  base::write_file_bytes("private/tavr.cfg", "OUTPUT_FILE 1 " + victim + "\nVERSION 3\n");
  EXPECT_EQ(0, ::chmod("private/tavr.cfg", 0600));
  return fs::absolute("private/tavr.cfg").string();
}

// An areas.toml that the BBS and TOML 1.0 both read without a problem, in its NG installation.
void ng_installation() {
  fs::create_directories("config/areas/file");
  base::write_file_bytes(
      "config/areas/file/areas.toml",
      lf({"[[area]]", "name = \"dos\"", "description = \"DOS\"", "download = \"/files/dos\"",
          "upload = \"/files/up\"", "filelist = \"/files/dos.bbs\""}));
}

// What a file is: its inode, type and mode, and its content (a link's target; a regular file's
// bytes, or its size and change time when it is large), looked at without following a link or
// opening a FIFO.
std::string snapshot(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return "<missing>";
  std::string s = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " ";
  if (S_ISLNK(st.st_mode)) return s + fs::read_symlink(name).string();
  if (!S_ISREG(st.st_mode)) return s;
  if (st.st_size > (1 << 20))
    return s + std::to_string(st.st_size) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
  return s + base::read_file_bytes(name);
}

struct Ran {
  int exit_code;  // the signal's number, negated, when one ended the run
  std::string out, err;
};

std::string content_of(std::FILE* f) {
  std::string s;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
  std::fclose(f);
  return s;
}

// The real program with `args`, its output kept; standard input is /dev/null.
Ran run_program(const std::vector<std::string>& args, bool stderr_closed) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (::dup2(null, STDIN_FILENO) < 0) ::_exit(126);
    if (::dup2(::fileno(out), STDOUT_FILENO) < 0) ::_exit(126);
    if (::dup2(::fileno(err), STDERR_FILENO) < 0) ::_exit(126);
    if (stderr_closed) ::close(STDERR_FILENO);
    for (const int fd : {null, ::fileno(out), ::fileno(err)}) ::close(fd);
    if (!kSanitized) {
      const rlimit limit{kAddressSpace, kAddressSpace};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::alarm(kSeconds);  // kept across exec: SIGALRM ends a run that hangs
    std::vector<char*> argv{const_cast<char*>(TAVRIN_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TAVRIN_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), content_of(out),
          content_of(err)};
}

// A screen mode in-process, "0" typed at its first prompt: the screens seen at every pause and at
// the end as its output, the line after the run as its error output.
Ran run_screen(const std::vector<std::string>& args) {
  RecordingTerminal term;
  term.set_size(80, 25);
  term.type("0");
  const Outcome outcome = run(args, term);
  std::string seen;
  for (const RecordingTerminal::Shot& shot : term.shots()) {
    for (int y = 1; y <= base::term::Screen::kRows; ++y) seen += shot.row(y) + "\n";
  }
  return {outcome.exit_code, seen + term.rows(), outcome.error_line};
}

struct Row {
  const char* what;
  std::function<void(const std::string& victim)> plant;  // in the BBS directory, as the other user
  std::vector<std::string> args;
  int exit_code;
  std::vector<std::string> out_has, err_has;
  std::vector<std::string> absent;     // in neither output (besides the secret)
  std::vector<std::string> unchanged;  // besides the root-only file
  bool screen = false;                 // a screen mode, in-process
  bool stderr_closed = false;
};

const std::string kLinkRefused = "belongs to uid 4321, who may not lead";
const std::string kImportRows = "name,desc,download\nnew,New files,/files/new/\n";

// A journal of an append to `file` (its own path) that `key` sealed.
std::string journal_of_append(const std::string& file, const std::string& key) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(file.c_str(), &st));
  base::fs::Journal j;
  base::fs::JournalEntry e;
  e.path = fs::absolute(file).lexically_normal().string();
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.from = e.old_size = st.st_size;
  e.data = "FileArea planted\n";
  j.entries.push_back(e);
  return base::fs::encode_journal(j, key);
}

// What another member of the group can do in the shared directory: take root's control file (a
// file of root's it may write) aside, make it a journal of its own text, and put it at the
// journal's name; then put a control file of its own in its place.
void forge_journal_from_roots_file(const std::string& victim) {
  base::fs::Journal j;
  base::fs::JournalEntry e;
  e.kind = base::fs::JournalEntry::Kind::kRewrite;
  e.path = fs::absolute("FILEAREA.CTL").string();
  e.temp = victim;
  e.size = 100;
  j.entries.push_back(e);
  // The member knows no key but its own guess.
  base::write_file_bytes("FILEAREA.CTL", base::fs::encode_journal(j, "a guess"));
  ASSERT_EQ(0, ::chmod("FILEAREA.CTL", 0664));
  fs::rename("FILEAREA.CTL", "FILEAREA.CTL.tavr-journal");
  base::write_file_bytes("FILEAREA.CTL", lf({"FileArea a", "    Download  /a/", "End FileArea"}));
  ASSERT_EQ(0, ::chown("FILEAREA.CTL", kOther, kOther));
  base::write_file_bytes("rows.csv", kImportRows);
}

// A Maximus NG installation whose config/ folder the other member swapped in: its own tree.
void swapped_ng_tree() {
  write_config({"VERSION NG", "UPLOAD_PATH /files/up/"}, "1 config/areas/file/areas.toml");
  ng_installation();
  for (const char* d : {"config", "config/areas", "config/areas/file"})
    ASSERT_EQ(0, ::chown(d, kOther, kOther));
  base::write_file_bytes("rows.csv", kImportRows);
}
const std::string kTable = "name,desc,download";

const Row kRows[] = {
    {"another user's link at the control file, /verify by cron",
     [](const std::string& v) { link_as(kOther, v, "FILEAREA.CTL"); },
     {"/verify"},
     2,
     {"1 file not readable"},
     {"FILEAREA.CTL: cannot be read (the link ", kLinkRefused, "- not followed)"},
     {},
     {"FILEAREA.CTL"}},
    {"another user's link at the control file, /export",
     [](const std::string& v) { link_as(kOther, v, "FILEAREA.CTL"); },
     {"/export", "FILEAREA.CTL"},
     2,
     {},
     {"FILEAREA.CTL: cannot be read (the link ", kLinkRefused},
     {kTable},
     {"FILEAREA.CTL"}},
    {"another user's link at the control file, the listing of /check",
     [](const std::string& v) {
       write_config({"CHECK_FCTL YES"});
       link_as(kOther, v, "FILEAREA.CTL");
     },
     {"/check"},
     5,
     {},
     {"FILEAREA.CTL: the link ", kLinkRefused, "(opening to read)"},
     {},
     {"FILEAREA.CTL"},
     true},
    // The root-only configuration names the root-only control file.
    {"another user's link at tavr.cfg, /verify",
     [](const std::string& v) { link_as(kOther, root_only_config(v), "tavr.cfg"); },
     {"/verify"},
     2,
     {},
     {"tavr.cfg: cannot be read (the link ", kLinkRefused},
     {},
     {"tavr.cfg", "private/tavr.cfg"}},
    {"another user's link at tavr.cfg, the editor",
     [](const std::string& v) { link_as(kOther, root_only_config(v), "tavr.cfg"); },
     {},
     5,
     {},
     {"tavr.cfg: the link ", kLinkRefused},
     {},
     {"tavr.cfg", "private/tavr.cfg"},
     true},
    {"a FIFO at the control file, /verify by cron",
     [](const std::string&) { fifo("FILEAREA.CTL"); },
     {"/verify"},
     2,
     {"1 file not readable"},
     {"FILEAREA.CTL: cannot be read (not a regular file)"},
     {},
     {"FILEAREA.CTL"}},
    {"a FIFO at the control file, /export",
     [](const std::string&) { fifo("FILEAREA.CTL"); },
     {"/export", "FILEAREA.CTL"},
     2,
     {},
     {"FILEAREA.CTL: cannot be read (not a regular file)"},
     {kTable},
     {"FILEAREA.CTL"}},
    // The first control file must exist for /scan to start; the others are read for their areas.
    {"a FIFO at the second control file, /scan",
     [](const std::string&) {
       write_config({"OUTPUT_FILE 2 SECOND.CTL"});
       fifo("SECOND.CTL");
       base::touch_file("files/new/a.zip");
     },
     {"/scan", "files"},
     2,
     {},
     {"SECOND.CTL: cannot be read (not a regular file)"},
     {kTable},
     {"SECOND.CTL"}},
    {"root's link from the control file to /dev/zero, /verify",
     [](const std::string&) { link_as(0, "/dev/zero", "FILEAREA.CTL"); },
     {"/verify", "FILEAREA.CTL"},
     2,
     {},
     {"FILEAREA.CTL: cannot be read (not a regular file)"},
     {},
     {"FILEAREA.CTL"}},
    {"root's link from areas.toml to /dev/zero, /verify",
     [](const std::string&) { link_as(0, "/dev/zero", "areas.toml"); },
     {"/verify", "areas.toml"},
     2,
     {},
     {"areas.toml: cannot be read (not a regular file)"},
     {},
     {"areas.toml"}},
    {"root's link from areas.toml to /dev/zero, /export",
     [](const std::string&) { link_as(0, "/dev/zero", "areas.toml"); },
     {"/export", "areas.toml"},
     2,
     {},
     {"areas.toml: cannot be read (not a regular file)"},
     {kTable},
     {"areas.toml"}},
    // The sys_path is then the default one: a maximus.toml that is no file is none.
    {"a FIFO at maximus.toml beside areas.toml, /verify",
     [](const std::string&) {
       ng_installation();
       fifo("config/maximus.toml");
     },
     {"/verify", "config/areas/file/areas.toml"},
     0,
     {"1 areas.toml file checked, no problems found."},
     {},
     {},
     {"config/maximus.toml", "config/areas/file/areas.toml"}},
    {"a sparse control file of 1 GiB and a byte, /verify",
     [](const std::string&) { sparse("FILEAREA.CTL", (1LL << 30) + 1); },
     {"/verify", "FILEAREA.CTL"},
     2,
     {},
     {"FILEAREA.CTL: cannot be read (1073741825 bytes, more than the 1 GiB Tavrin reads"},
     {},
     {"FILEAREA.CTL"}},
    {"a sparse areas.toml of 64 MiB and a byte, /export",
     [](const std::string&) { sparse("areas.toml", (64LL << 20) + 1); },
     {"/export", "areas.toml"},
     2,
     {},
     {"areas.toml: cannot be read (67108865 bytes, more than the 64 MiB Tavrin reads"},
     {kTable},
     {"areas.toml"}},
    // Journals: a check never finishes one, a write follows only the runner's own, sealed one.
    {"a journal forged from root's own control file, /verify by cron",
     forge_journal_from_roots_file,
     {"/verify"},
     1,
     {"FILEAREA.CTL: a file at the name of Tavrin's journal that Tavrin did not write for user "
      "root",
      "nothing is done with it"},
     {},
     {},
     {"FILEAREA.CTL", "FILEAREA.CTL.tavr-journal"}},
    {"the same forged journal, /import by root",
     forge_journal_from_roots_file,
     {"/import", "rows.csv"},
     5,
     {},
     {"was not written by Tavrin for user root", "more than one name, or not mode 0600"},
     {"added"},
     {"FILEAREA.CTL", "FILEAREA.CTL.tavr-journal", "tavrin.log"}},
    {"the forged journal made root's, /import by root",
     [](const std::string& v) {
       forge_journal_from_roots_file(v);
       ASSERT_EQ(0, ::chown("FILEAREA.CTL.tavr-journal", 0, 0));
       ASSERT_EQ(0, ::chmod("FILEAREA.CTL.tavr-journal", 0600));
     },
     {"/import", "rows.csv"},
     5,
     {},
     {"was not written by Tavrin for user root", "its seal does not fit"},
     {"added"},
     {"FILEAREA.CTL", "FILEAREA.CTL.tavr-journal", "tavrin.log"}},
    {"root's own journal, /verify names it and leaves it",
     [](const std::string&) {
       base::write_file_bytes("FILEAREA.CTL.tavr-journal",
                              journal_of_append("FILEAREA.CTL", base::fs::journal_key()));
       ASSERT_EQ(0, ::chmod("FILEAREA.CTL.tavr-journal", 0600));
     },
     {"/verify"},
     1,
     {"a write of Tavrin was interrupted here and is not finished",
      "tavrin /import as user root (uid 0) finishes it"},
     {},
     {"planted"},
     {"FILEAREA.CTL", "FILEAREA.CTL.tavr-journal"}},
    {"a user's journal beside the user's own file, root's /verify of it",
     [](const std::string&) {
       fs::create_directory("home");
       base::write_file_bytes("home/FILEAREA.CTL",
                              lf({"FileArea b", "    Download  /b/", "End FileArea"}));
       base::write_file_bytes("home/FILEAREA.CTL.tavr-journal",
                              journal_of_append("home/FILEAREA.CTL", "the user's key"));
       for (const char* f : {"home", "home/FILEAREA.CTL", "home/FILEAREA.CTL.tavr-journal"})
         ASSERT_EQ(0, ::chown(f, kOther, kOther));
       ASSERT_EQ(0, ::chmod("home/FILEAREA.CTL.tavr-journal", 0600));
     },
     {"/verify", "home/FILEAREA.CTL"},
     1,
     {"as uid 4321 finishes it"},
     {},
     {"planted"},
     {"home/FILEAREA.CTL", "home/FILEAREA.CTL.tavr-journal"}},
    // Folders: config/ swapped in by the member, with its link to root's file, or its journal.
    {"a swapped-in NG folder with a link to root's file, /import",
     [](const std::string& v) {
       swapped_ng_tree();
       link_as(kOther, v, "config/areas/file/areas.toml");
     },
     {"/import", "rows.csv"},
     5,
     {},
     {"the owner of a folder that others could have put there"},
     {"added"},
     {"config/areas/file/areas.toml", "tavrin.log"}},
    {"a swapped-in NG folder with the member's journal, /import",
     [](const std::string&) {
       swapped_ng_tree();
       base::write_file_bytes("config/areas/file/areas.toml.tavr-journal",
                              journal_of_append("config/areas/file/areas.toml", "its key"));
       ASSERT_EQ(0, ::chown("config/areas/file/areas.toml.tavr-journal", kOther, kOther));
       ASSERT_EQ(0, ::chmod("config/areas/file/areas.toml.tavr-journal", 0600));
     },
     {"/import", "rows.csv"},
     5,
     {},
     {"an interrupted write of uid 4321 is unfinished"},
     {"added"},
     {"config/areas/file/areas.toml", "config/areas/file/areas.toml.tavr-journal", "tavrin.log"}},
    // Lock files: a second name of the BBS's user file is never chmodded nor locked.
    {"a lock file that is a second name of USER.BBS, /import",
     [](const std::string&) {
       base::write_file_bytes("USER.BBS", "the BBS's users\n");
       ASSERT_EQ(0, ::chmod("USER.BBS", 0640));
       fs::create_hard_link("USER.BBS", "FILEAREA.CTL.tavr-lock");
       base::write_file_bytes("rows.csv", kImportRows);
     },
     {"/import", "rows.csv"},
     0,
     {"1 area added"},
     {},
     {},
     {"USER.BBS"}},
    // A configuration the other member put there names files for that member alone.
    {"the member's tavr.cfg naming root's file, /import",
     [](const std::string&) {
       write_config({}, "1 private/victim");
       ASSERT_EQ(0, ::chown("tavr.cfg", kOther, kOther));
       base::write_file_bytes("rows.csv", kImportRows);
     },
     {"/import", "rows.csv"},
     5,
     {},
     {"tavr.cfg belongs to uid 4321, who may not write this file"},
     {"added"},
     {"private/victim.tavr-lock", "tavrin.log"}},
    {"the member's tavr.cfg naming a new file in root's folder, /cf",
     [](const std::string&) {
       write_config({}, "1 private/new.ctl");
       ASSERT_EQ(0, ::chown("tavr.cfg", kOther, kOther));
     },
     {"/cf"},
     5,
     {},
     {"tavr.cfg belongs to uid 4321, who may not write this file"},
     {},
     {"private/new.ctl"},
     true},
    {"the member's tavr.cfg naming files the member may write, /import",
     [](const std::string&) {
       ASSERT_EQ(0, ::chown(".", 0, 1234));
       ASSERT_EQ(0, ::chown("tavr.cfg", kOther, 1234));
       ASSERT_EQ(0, ::chown("FILEAREA.CTL", 0, 1234));
       ASSERT_EQ(0, ::chmod("FILEAREA.CTL", 0664));
       base::write_file_bytes("rows.csv", kImportRows);
     },
     {"/import", "rows.csv"},
     0,
     {"1 area added"},
     {},
     {},
     {}},
    // The first file opened would take descriptor 2 and get the messages meant for it.
    {"standard error closed, /verify",
     nullptr,
     {"/verify", "FILEAREA.CTL", "missing.ctl"},
     2,
     {"2 control files checked, no problems found, 1 file not readable.\n"},
     {},
     {},
     {"FILEAREA.CTL"},
     false,
     true},
    {"standard error closed, /scan",
     [](const std::string&) { base::touch_file("files/new/a.zip"); },
     {"/scan", "files"},
     0,
     {"name,desc,download,division\nnew,"},
     {},
     {},
     {"FILEAREA.CTL", "tavr.cfg"},
     false,
     true},
};

// Links that lead out of the scratch directory go before it is removed: its clean-up gives
// everything it meets write permission, following links.
void remove_links() {
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (e.is_symlink()) fs::remove(e.path());
}

TEST(PlantedFiles, RunsReadNothingThePlanterCouldNotAndEndInTime) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the planted links belong to another user";
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    base::TempDir dir;
    ASSERT_EQ(0, ::chmod(".", 02775));
    fs::create_directory("private");
    ASSERT_EQ(0, ::chmod("private", 0700));
    base::write_file_bytes("private/victim", kVictim);
    ASSERT_EQ(0, ::chmod("private/victim", 0600));
    write_config();
    base::write_file_bytes("FILEAREA.CTL", lf({"FileArea a", "    Download  /a/", "End FileArea"}));
    if (row.plant) row.plant(fs::absolute("private/victim").string());
    std::vector<std::string> watched = row.unchanged;
    watched.push_back("private/victim");
    std::map<std::string, std::string> before;
    for (const std::string& f : watched) before[f] = snapshot(f);

    const Ran ran = row.screen ? run_screen(row.args) : run_program(row.args, row.stderr_closed);

    EXPECT_EQ(row.exit_code, ran.exit_code) << ran.out << ran.err;
    for (const std::string& t : row.out_has)
      EXPECT_NE(std::string::npos, ran.out.find(t)) << t << "\n---\n" << ran.out;
    for (const std::string& t : row.err_has)
      EXPECT_NE(std::string::npos, ran.err.find(t)) << t << "\n---\n" << ran.err;
    std::vector<std::string> absent = row.absent;
    absent.push_back(kSecret);
    for (const std::string& t : absent) {
      EXPECT_EQ(std::string::npos, ran.out.find(t)) << t << "\n---\n" << ran.out;
      EXPECT_EQ(std::string::npos, ran.err.find(t)) << t << "\n---\n" << ran.err;
    }
    for (const std::string& f : watched) EXPECT_EQ(before[f], snapshot(f)) << f;
    remove_links();
  }
}

}  // namespace
}  // namespace shell
