#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/line_reader.h"
#include "base/path.h"
#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/models.h"
#include "shell/program_end.h"
#include "shell/run.h"
#include "shell/screen_layout.h"
#include "shell/settings_screen.h"

namespace fuzz {

namespace {

// The settings that the key rules make of the configuration `data`, worked out from its text
// lines alone. check_fctl starts false, every other field as a fresh Settings has it.
config::Settings model_settings(std::string_view data) {
  // The lines that reach the key tests: ";" comments passed over.
  const std::vector<std::string> handed = model_handed_lines(data, ';');

  config::Settings s;
  s.check_fctl = false;
  const std::string keys[] = {"NAME",          "BBSPATH",     "LOGFILE",     "ACS",
                              "VERSION",       "UPLOAD_PATH", "ASK_UL_PATH", "ASK_FL_PATH",
                              "FILEBASE_PATH", "ADD_FB_PATH", "CHECK_FCTL",  "ASK_ACS",
                              "FD-SUPPORT",    "OUTPUT_FILE", "PAUSES",      "NG_SYS_PATH"};
  for (std::string line : handed) {
    // Every test in turn, each on what the tests before it left of the line.
    for (const std::string& key : keys) {
      if (model_upstr(line.substr(0, key.size())) != key) continue;
      line = line.size() > key.size() + 1 ? line.substr(key.size() + 1) : "";
      const std::string& value = line;
      const bool yes = model_upstr(value) == "YES";
      if (key == "NAME") s.name = value;
      if (key == "BBSPATH") s.bbspath = value;
      if (key == "LOGFILE") s.logfile = value;
      if (key == "ACS") s.acs = value.empty() ? "disgrace" : value;
      if (key == "VERSION") {
        const std::string v = model_upstr(value);
        s.syntax.reset();
        s.version_unknown = v != "2" && v != "3" && v != "NG";
        if (v == "2") s.syntax = config::Syntax::kMax2;
        if (v == "3") s.syntax = config::Syntax::kMax3;
        if (v == "NG") s.syntax = config::Syntax::kNg;
      }
      if (key == "NG_SYS_PATH") s.ng_sys_path = value;
      if (key == "UPLOAD_PATH") s.upload_path = value;
      if (key == "ASK_UL_PATH") s.ask_ul_path = yes;
      if (key == "ASK_FL_PATH") s.ask_fl_path = yes;
      if (key == "FILEBASE_PATH") s.filebase_path = value;
      if (key == "ADD_FB_PATH") s.add_fb_path = yes;
      if (key == "CHECK_FCTL") s.check_fctl = yes;
      if (key == "ASK_ACS") s.ask_acs = yes;
      if (key == "FD-SUPPORT") s.fd_support = yes;
      if (key == "PAUSES") s.pauses = yes;
      if (key == "OUTPUT_FILE" && s.output_file_count < 10) {
        config::OutputFile& entry = s.output_file[static_cast<std::size_t>(s.output_file_count)];
        entry.index = model_upstr(value.substr(0, 1));
        entry.file = value.size() > 2 ? value.substr(2) : "";
        ++s.output_file_count;
        if (s.output_file_count == 2) s.several_output_files = true;
      }
    }
  }
  return s;
}

// The first field in which two settings differ, or "".
std::string settings_difference(const config::Settings& got, const config::Settings& want) {
  const auto text = [](const std::string& field, const std::string& g, const std::string& w) {
    return g == w ? std::string() : field + " is " + show(g) + ", want " + show(w);
  };
  const auto flag = [](const std::string& field, bool g, bool w) {
    return g == w ? std::string()
                  : field + " is " + (g ? "true" : "false") + ", want " + (w ? "true" : "false");
  };
  std::vector<std::string> found = {
      text("name", got.name, want.name),
      text("bbspath", got.bbspath, want.bbspath),
      text("logfile", got.logfile, want.logfile),
      text("acs", got.acs, want.acs),
      text("version_label", got.version_label(), want.version_label()),
      text("ng_sys_path", got.ng_sys_path, want.ng_sys_path),
      text("upload_path", got.upload_path, want.upload_path),
      flag("ask_ul_path", got.ask_ul_path, want.ask_ul_path),
      flag("ask_fl_path", got.ask_fl_path, want.ask_fl_path),
      text("filebase_path", got.filebase_path, want.filebase_path),
      flag("add_fb_path", got.add_fb_path, want.add_fb_path),
      flag("check_fctl", got.check_fctl, want.check_fctl),
      flag("ask_acs", got.ask_acs, want.ask_acs),
      flag("fd_support", got.fd_support, want.fd_support),
      flag("pauses", got.pauses, want.pauses),
  };
  for (std::size_t i = 0; i < want.output_file.size(); ++i) {
    const std::string entry = "output_file[" + std::to_string(i) + "]";
    found.push_back(text(entry + ".index", got.output_file[i].index, want.output_file[i].index));
    found.push_back(text(entry + ".file", got.output_file[i].file, want.output_file[i].file));
  }
  if (got.output_file_count != want.output_file_count)
    found.push_back("output_file_count is " + std::to_string(got.output_file_count) + ", want " +
                    std::to_string(want.output_file_count));
  found.push_back(
      flag("several_output_files", got.several_output_files, want.several_output_files));
  for (const std::string& f : found)
    if (!f.empty()) return f;
  return "";
}

// Every key line of the file read into fresh settings, without validation: the settings are
// exactly the model's, field for field.
std::string check_key_lines(std::string_view data) {
  base::write_file_bytes("keys.cfg", data);
  config::Settings got;
  got.check_fctl = false;
  base::LineReader file = base::LineReader::open("keys.cfg");
  config::read_keys(file, got);
  file.close();
  remove_file("keys.cfg");
  const std::string broken = settings_difference(got, model_settings(data));
  return broken.empty() ? "" : "read_keys: " + broken;
}

}  // namespace

std::string check_config_reader(std::string_view data) {
  if (std::string broken = check_key_lines(data); !broken.empty()) return broken;

  base::write_file_bytes("tavr.cfg", data);
  // The editor presets CHECK_FCTL, the check run does not; each has its own rows.
  const bool check_run = data.size() % 2 == 1;
  config::Settings preset;
  preset.check_fctl = !check_run;
  const config::SettingsResult result = config::read_settings("tavr.cfg", preset, false);
  // The same reading as a run draws it: accepted settings return, a refusal ends at the stop
  // screen.
  base::term::ScriptedTerminal term;
  base::term::Console con(term);
  const shell::SettingsRows rows = check_run ? shell::SettingsRows{shell::kCheckMessageRow, false}
                                             : shell::SettingsRows{shell::kStatusRow, true};
  bool returned = false;
  std::optional<shell::StopRequest> stop;
  const shell::Outcome out = shell::run_to_end(con, [&] {
    try {
      shell::load_settings(con, "tavr.cfg", preset, false, rows);
    } catch (const shell::StopRequest& request) {
      stop = request;
      throw;
    }
    returned = true;
  });
  // The first control file may be the configuration itself.
  const bool control_exists = !result.refusal && base::file_exists(result.settings.control_file(1));
  remove_file("tavr.cfg");
  // A refusal ends with 66 for the missing control file, 78 for any other; settings returned end
  // nothing.
  const int want_exit = !result.refusal ? 0 : result.refusal->code == "011" ? 66 : 78;
  if (out.exit_code != want_exit || !out.error_line.empty())
    return "the reader ended with " + outcome_text(out);
  if (returned != !result.refusal) return "the run and the reader disagree about the refusal";

  if (returned) {
    const config::Settings& s = result.settings;
    for (const std::string* text : {&s.name, &s.bbspath, &s.logfile, &s.acs, &s.ng_sys_path,
                                    &s.upload_path, &s.filebase_path})
      if (text->size() > kMax) return "a setting longer than 255: " + show(*text);
    if (s.name.empty()) return "settings returned without a name";
    if (s.filebase_path.empty()) return "settings returned without a file-base path";
    if (s.output_file[0].index.size() != 1 || s.output_file[0].file.empty())
      return "settings returned without a first output file";
    if (!control_exists) return "settings returned with a missing control file";
    const std::string label = s.version_label();
    if (!s.syntax || (label != "[1.xx/2.xx]" && label != "[3.xx or newer]" && label != "NG"))
      return "settings returned with version " + show(label);
    for (const config::OutputFile& f : s.output_file) {
      if (f.index.size() > 1) return "an output-file index of more than one character";
      if (f.index != model_upstr(f.index)) return "an output-file index not upper-cased";
      if (f.file.size() > kMax) return "an output-file name longer than 255";
    }
    if (s.several_output_files != (s.output_file_count > 1))
      return "several_output_files does not follow the count of OUTPUT_FILE lines";
    return "";
  }

  // A refusal: one of the reader's codes with its message, through the stop screen.
  if (!stop) return "neither settings nor a refusal";
  if (stop->code != result.refusal->code || stop->message != result.refusal->message)
    return "the stop screen shows another refusal than the reader's";
  // The path tried, BBSPATH and the entry's file, as the code page 437 screen shows a name on disk.
  const std::string file_message =
      "Can't find output-file! [" +
      base::cp437_from_path(result.settings.bbspath + result.settings.output_file[0].file) + "]";
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"054", "Can't find output-file"},
      {"088", "config-error (name!)"},
      {"?77", "Your Maximus version isn't supported by Tavrin yet! (config-error?)"},
      {"023", "No filebase-path found!"},
      {"011", cut(file_message)},
  };
  const auto known =
      std::find(refusals.begin(), refusals.end(), std::make_pair(stop->code, stop->message));
  if (known == refusals.end()) return "a refusal " + show(stop->code) + " " + show(stop->message);
  // A file name in the message shows its control characters as hex: none moves the cursor.
  if (term.row(1) != "PROGRAMM STOPPED!" || term.row(3) != "ERR-CODE[]: " + stop->code ||
      term.row(4).find(model_escaped(stop->message).substr(0, 60)) == std::string::npos)
    return "the stop screen shows " + show(term.row(1)) + " " + show(term.row(3)) + " " +
           show(term.row(4));
  return "";
}

}  // namespace fuzz
