#include "config/config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "base/cp437.h"
#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/site.h"
#include "base/fs/trust.h"
#include "base/line_reader.h"
#include "base/path.h"
#include "base/text.h"
#include "config/origin.h"

// How the reader works: every line is tested against the sixteen keys in a fixed order, and the
// tests do not exclude one another. A matching test cuts the key and the one character after it
// from the line, so the later tests see the value; "NAME ACS Sysop" therefore also sets the ACS.
// Hand-edited files have relied on this for years, so the chain stays as it is.
//
// The file is outside input. It is read line by line through the text-file layer, which keeps at
// most 255 characters of a line and passes over the rest, so neither a huge line nor a huge file
// makes memory grow, and any byte (NUL included) is just a character of a line.

namespace config {

namespace {

enum class Key {
  kName,
  kBbsPath,
  kLogFile,
  kAcs,
  kVersion,
  kUploadPath,
  kAskUlPath,
  kAskFlPath,
  kFilebasePath,
  kAddFbPath,
  kCheckFctl,
  kAskAcs,
  kFdSupport,
  kOutputFile,
  kPauses,
  kNgSysPath,
};

// The order of this table is the order of the tests on every line.
constexpr struct {
  std::string_view text;
  Key key;
} kKeys[] = {
    {"NAME", Key::kName},
    {"BBSPATH", Key::kBbsPath},
    {"LOGFILE", Key::kLogFile},
    {"ACS", Key::kAcs},
    {"VERSION", Key::kVersion},
    {"UPLOAD_PATH", Key::kUploadPath},
    {"ASK_UL_PATH", Key::kAskUlPath},
    {"ASK_FL_PATH", Key::kAskFlPath},
    {"FILEBASE_PATH", Key::kFilebasePath},
    {"ADD_FB_PATH", Key::kAddFbPath},
    {"CHECK_FCTL", Key::kCheckFctl},
    {"ASK_ACS", Key::kAskAcs},
    {"FD-SUPPORT", Key::kFdSupport},
    {"OUTPUT_FILE", Key::kOutputFile},
    // Added last, so that no line that worked before reads any differently.
    {"PAUSES", Key::kPauses},
    {"NG_SYS_PATH", Key::kNgSysPath},
};

bool flag(const std::string& value) { return base::upstr(value) == "YES"; }

// The VERSION values and the syntax each names; any other value is a version Tavrin does not
// know, which validation refuses.
constexpr struct {
  std::string_view value;
  Syntax syntax;
} kVersions[] = {{"2", Syntax::kMax2}, {"3", Syntax::kMax3}, {"NG", Syntax::kNg}};

void set_version(Settings& s, const std::string& value) {
  const std::string v = base::upstr(value);
  s.syntax.reset();
  s.version_unknown = true;
  for (const auto& known : kVersions) {
    if (v == known.value) {
      s.syntax = known.syntax;
      s.version_unknown = false;
    }
  }
}

void add_output_file(Settings& s, std::string value) {
  // The table has ten places; an eleventh line and later ones are passed over.
  if (s.output_file_count >= static_cast<int>(s.output_file.size())) return;
  ++s.output_file_count;
  OutputFile& entry = s.output_file[static_cast<std::size_t>(s.output_file_count - 1)];
  entry.index = base::upstr(base::copy_str(value, 1, 1));
  base::delete_str(value, 1, 2);
  entry.file = value;
  if (s.output_file_count > 1) s.several_output_files = true;
}

void store(Settings& s, Key key, const std::string& value) {
  switch (key) {
    case Key::kName:
      s.name = value;
      break;
    case Key::kBbsPath:
      s.bbspath = value;
      break;
    case Key::kLogFile:
      s.logfile = value;
      break;
    case Key::kAcs:
      s.acs = value.empty() ? std::string("disgrace") : value;
      break;
    case Key::kVersion:
      set_version(s, value);
      break;
    case Key::kUploadPath:
      s.upload_path = value;
      break;
    case Key::kAskUlPath:
      s.ask_ul_path = flag(value);
      break;
    case Key::kAskFlPath:
      s.ask_fl_path = flag(value);
      break;
    case Key::kFilebasePath:
      s.filebase_path = value;
      break;
    case Key::kAddFbPath:
      s.add_fb_path = flag(value);
      break;
    case Key::kCheckFctl:
      s.check_fctl = flag(value);
      break;
    case Key::kAskAcs:
      s.ask_acs = flag(value);
      break;
    case Key::kFdSupport:
      s.fd_support = flag(value);
      break;
    case Key::kOutputFile:
      add_output_file(s, value);
      break;
    case Key::kPauses:
      s.pauses = flag(value);
      break;
    case Key::kNgSysPath:
      s.ng_sys_path = value;
      break;
  }
}

void apply_key_tests(Settings& s, std::string line) {
  for (const auto& k : kKeys) {
    const long n = static_cast<long>(k.text.size());
    if (base::upstr(base::copy_str(line, 1, n)) != k.text) continue;
    base::delete_str(line, 1, n + 1);  // the key and its separator, whatever character that is
    store(s, k.key, line);
  }
}

// Made whole where no file is, and never through a link that another user planted. A file that
// another process made meanwhile is the control file then, as it is.
void create_empty(const std::string& name) {
  (void)base::fs::make_new_file(name, std::string(), base::fs::real_disk());
}

Refusal refusal(std::string code, std::string message) {
  return Refusal{std::move(code), std::move(message), {}};
}

}  // namespace

// A comment line handed back (the 51st of a run, or the last line) begins with ";" and matches no
// key.
std::string read_config_line(base::LineReader& file) { return base::read_past_comments(file, ';'); }

void read_keys(base::LineReader& file, Settings& settings) {
  while (!file.eof()) apply_key_tests(settings, read_config_line(file));
}

bool read_pauses(const std::string& config_file) {
  if (!base::file_exists(config_file)) return true;
  try {
    base::LineReader file = base::LineReader::open(config_file);
    Settings s;
    read_keys(file, s);
    file.close();
    return s.pauses;
  } catch (const base::fs::RuntimeError&) {
    return true;  // the reading proper meets the same failure and ends the run by the rule
  }
}

SettingsResult read_settings(const std::string& config_file, Settings preset,
                             bool create_control_file) {
  SettingsResult result;
  result.settings = std::move(preset);
  Settings& s = result.settings;
  if (!base::file_exists(config_file)) {
    result.refusal = refusal(
        "000",
        base::join(base::join("No config-file found! [", base::cp437_from_path(config_file)), "]"));
    return result;
  }
  base::LineReader file = base::LineReader::open(config_file);
  // Who could have written what is read: the descriptor read, not the name.
  if (struct stat st{}; ::fstat(file.descriptor(), &st) == 0)
    s.origin = {true, st.st_uid, st.st_gid, st.st_mode};
  read_keys(file, s);
  file.close();
  result.file_read = true;

  if (s.entry(1).file.empty()) {
    result.refusal = refusal("054", "Can't find output-file");
  } else if (s.name.empty()) {
    result.refusal = refusal("088", "config-error (name!)");
  } else if (!s.syntax) {
    // Without a VERSION line the editor would know no block format and write nothing for a new
    // area while still reporting it done; such a file is refused like an unknown version.
    result.refusal =
        refusal("?77", "Your Maximus version isn't supported by Tavrin yet! (config-error?)");
    result.refusal->texts = {"Your Max(/2) version isn't supported by Tavrin yet!",
                             "Please use Max(/2) 2.xx or 3.xx or a newer version of Tavrin !"};
  } else if (s.filebase_path.empty()) {
    result.refusal = refusal("023", "No filebase-path found!");
  } else {
    const std::string control = s.control_file(1);
    if (create_control_file && !base::file_exists(control)) {
      // Made only where the configuration's writers could make it themselves.
      const base::fs::Site site = base::fs::find_site(control);
      if (const std::optional<std::string> reason =
              beyond_origin(s.origin, config_file, site.directory_status(), {}, ::geteuid())) {
        base::fs::fail_file(5, base::fs::FileOp::kCreate, control, *reason);
      }
      create_empty(control);
    }
    if (!base::file_exists(control)) {
      // The path tried, BBSPATH and the entry's file, so that a BBSPATH carried over from DOS or
      // OS/2 ("C:\MAX\") shows at once; as the code page 437 screen shows a name on disk.
      result.refusal = refusal(
          "011",
          base::join(base::join("Can't find output-file! [", base::cp437_from_path(control)), "]"));
    }
  }
  return result;
}

}  // namespace config
