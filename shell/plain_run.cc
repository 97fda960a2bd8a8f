/*
 * Shared pieces of the plain-text modes (--help, --version, /verify, /scan, /import, /export),
 * which write to two streams and never touch a screen. run_plain wraps both streams in
 * base::PlainOutput and hands the parsed command line to run_mode, which picks the mode; faults
 * become exit codes at two levels. A file RuntimeError inside a mode is reported and its own
 * number returned; an OutputError from either stream becomes kOutputFailed, and any other
 * std::exception becomes kInternalFault. The helpers read the configuration, name unreadable files
 * and print problems as "FILE:LINE: message", and the signal handlers remove held lock files
 * before the signal ends the process.
 */
#include "shell/plain_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <ostream>

#include "areas/ng/tables.h"
#include "base/cp437.h"
#include "base/error_report.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/output_stream.h"
#include "base/text.h"
#include "base/version.h"
#include "config/config_file.h"
#include "shell/command_line.h"
#include "shell/export_run.h"
#include "shell/import_run.h"
#include "shell/run.h"
#include "shell/scan_run.h"
#include "shell/verify_run.h"

namespace shell {

namespace {

// Where the manual lies: installed beside the program, under share/doc/tavrin of its prefix.
std::string manual_path() {
  std::error_code ec;
  // /proc/self/exe is the running program on Linux; the error_code overloads set `ec` instead of
  // throwing, so any failure falls through to the descriptive text.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // lexically_normal folds the "bin/.." step: a program at /usr/bin/tavrin gives
    // /usr/share/doc/tavrin/TAVR.DOK.
    const std::filesystem::path dok =
        (exe.parent_path() / ".." / "share" / "doc" / "tavrin" / "TAVR.DOK").lexically_normal();
    // An error while checking counts as not found.
    if (std::filesystem::exists(dok, ec)) return dok.string();
  }
  // Not a path but a sentence, printed after "The manual: " in the usage text.
  return "share/doc/tavrin/TAVR.DOK under the prefix Tavrin is installed in";
}

// The short usage text of --help.
void write_usage(base::PlainOutput& out) {
  // manual_path is looked up each time the usage is written, so the text shows where this
  // installation's manual actually lies.
  out << "Usage: tavrin [/cfg=FILE]          the area editor (FILE, or tavr.cfg here)\n"
         "       tavrin /cf [/cfg=FILE]      the area editor; creates the first control file\n"
         "       tavrin /i                   the install questionnaire: writes a new tavr.cfg\n"
         "       tavrin /check               checks tavr.cfg and lists the areas\n"
         "       tavrin /?                   the help screen\n"
         "       tavrin /verify [/cfg=FILE]  checks the configured control files as Maximus\n"
         "                                   reads them: FILE:LINE: message per problem\n"
         "       tavrin /verify FILE...      checks the control files named\n"
         "       tavrin /verify FILE.toml    checks an areas.toml of Maximus NG as the BBS and\n"
         "                                   TOML 1.0 read it\n"
         "       tavrin /scan DIR [/cfg=FILE]  lists the directories below DIR that hold\n"
         "                                   files and are no area yet, as CSV for /import\n"
         "       tavrin /import CSV [/cfg=FILE]  checks every row of CSV as the form would, then\n"
         "                                   writes all its areas in one pass\n"
         "       tavrin /export FILE...      the areas of control files or areas.toml files as "
         "CSV\n"
         "                                   for /import\n"
         "       tavrin --help               this text\n"
         "       tavrin --version            the version\n"
         "Every switch may start with - instead of /. /import reads standard input for CSV \"-\".\n"
         "An OUTPUT_FILE ending in .toml (or VERSION NG) is an areas.toml of Maximus NG: the\n"
         "editor, /check, /verify, /scan, /import and /export work on it (TAVR.DOK,\n"
         "section 15).\n"
         "Exit codes:\n"
         "  0       done as asked, or ended by the operator (\"0\"; \"n\" in the install run)\n"
         "  1       keyboard input ended; /verify or /import found problems; /import left\n"
         "          out values a file cannot hold; /export read an areas.toml the BBS refuses\n"
         "  2       /verify, /scan, /import, /export: a file or the configuration unreadable\n"
         "  2-5, 32, 100-105  a file error: \"Runtime error N\", then its file and cause\n"
         "  64      parameter error (ERROR[54])\n"
         "  65      install run: an answer left empty or not in code page 437 (ERR[00])\n"
         "  66      a file missing: configuration (000), control file (011, ERROR[11])\n"
         "  69      the terminal is smaller than 80x24\n"
         "  70      a fault inside Tavrin\n"
         "  73      install run: the configuration file exists (ERROR[32/0])\n"
         "  74      output could not be written\n"
         "  78      the configuration cannot be used (054, 088, ?77, 023)\n"
         "  128+s   ended by the signal s (143 SIGTERM, 129 SIGHUP)\n"
         "The manual: "
      << manual_path() << " (and man tavrin).\n";
}

}  // namespace

// Only exactly 1 takes `one`; 0 and negatives take `many`, so counted(0, "file", "files") gives "0
// files".
std::string counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string plain_config_file(const std::vector<std::string>& args, std::size_t at) {
  // Only the argument at `at` is looked at; substr(5) keeps what follows the five-character
  // "/cfg=" prefix.
  if (at < args.size() && names_config_file(args[at])) return args[at].substr(5);
  return "tavr.cfg";
}

void report_no_config(base::PlainOutput& err, const std::string& config_file) {
  err << config_file
      << ": no configuration file - \"tavrin /i\" makes one, \"/cfg=FILE\" names another\n";
}

std::optional<config::Settings> plain_settings(const std::string& config_file,
                                               base::PlainOutput& err, bool writes) {
  config::SettingsResult result = config::read_settings(config_file, config::Settings{}, false);
  // No refusal: the settings read are used as they are.
  if (!result.refusal) return std::move(result.settings);
  // The file itself could not be read, so the refusal's own code is not shown; the
  // no-configuration message says how to make one instead.
  if (!result.file_read) {
    report_no_config(err, config_file);
    return std::nullopt;
  }
  // "011" is the refusal for a control file that does not exist.
  const bool missing = result.refusal->code == "011";
  // A writing mode whose first output file has NG syntax is let through despite the refusal,
  // because its write creates the areas.toml.
  if (writes && missing && result.settings.syntax_of(1) == config::Syntax::kNg)
    return std::move(result.settings);
  // The refusal's message is code page 437 text and is converted for output.
  err << config_file << ": " << base::Cp437{result.refusal->message} << " (code "
      << result.refusal->code << ")\n";
  // The hint about /cf and NG output is given only to writing modes, where a missing file is
  // something the operator can make.
  if (writes && missing) {
    err << config_file
        << ": a new control file is made by tavrin /cf; for an areas.toml of Maximus NG, "
           "VERSION NG or an OUTPUT_FILE ending in .toml says so, and /import makes it\n";
  }
  return std::nullopt;
}

void report_unreadable(base::PlainOutput& err, const std::string& name, int error) {
  // The errno value becomes the system's text and goes through the string overload, so both forms
  // print the same shape.
  report_unreadable(err, name, std::strerror(error));
}

void report_unreadable(base::PlainOutput& err, const std::string& name, const std::string& reason) {
  err << name << ": cannot be read (" << reason << ")\n";
}

std::optional<std::string> read_ng_text(const std::string& path, std::string& text) {
  // Found and opened as every check reads (the rule for links, regular files only), and refused
  // by its size before a byte is read.
  if (const std::optional<base::fs::RuntimeError> failure =
          base::fs::read_whole_file(path, text, areas::ng::kNgMaxFileSize)) {
    // Whatever was partly read is dropped, so callers never see part of a file that was refused.
    text.clear();
    return base::fs::cause_of(*failure);
  }
  return std::nullopt;
}

void report_problem(base::PlainOutput& out, const std::string& file, long line,
                    std::string_view cp437_message) {
  out << file << ":";
  // A line of 0 or less leaves the number out: "FILE: message".
  if (line > 0) out << line << ":";
  out << " " << base::Cp437{cp437_message} << "\n";
}

namespace {

void end_by_signal(int signal) {
  // Removes the lock files this run holds, so an ended run leaves none behind.
  base::fs::remove_held_lock_files();
  // With the default action restored, the re-raised signal ends the process itself, giving the
  // parent the 128+s status the usage lists.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void clean_up_on_ending_signals() {
  // All four ending signals share one handler.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(signal, end_by_signal);
}

namespace {

// The mode itself, with every end but a failed output turned into its exit code.
int run_mode(const CommandLine& command_line, base::PlainOutput& out, base::PlainOutput& err) {
  try {
    // Only base::fs::RuntimeError is caught here; an OutputError or any other exception passes up
    // to run_plain.
    switch (command_line.dispatch) {
      case Dispatch::kUsage:
        write_usage(out);
        return 0;
      case Dispatch::kVersion:
        out << "tavrin " << base::kVersionNumber << "\n";
        return 0;
      case Dispatch::kVerify:
        return run_verify(command_line.args, out, err);
      case Dispatch::kScan:
        return run_scan(command_line.args, out, err);
      case Dispatch::kImport:
        return run_import(command_line.args, out, err);
      case Dispatch::kExport:
        return run_export(command_line.args, out, err);
      // Every other dispatch is a screen mode, which this path does not run.
      default:
        err << "tavrin: not a plain-text mode\n";
        return 2;
    }
  } catch (const base::fs::RuntimeError& e) {
    // The report is written without escaping, and e.number (2-5, 32, 100-105) becomes the exit
    // code.
    err.write_as_is(base::error_report(e));
    return e.number;
  }
}

}  // namespace

int run_plain(const CommandLine& command_line, std::ostream& out_stream, std::ostream& err_stream) {
  base::PlainOutput out(out_stream);
  base::PlainOutput err(err_stream);
  try {
    const int code = run_mode(command_line, out, err);
    // Flushing inside the try lets a write failure found only at flush time reach the same
    // handlers as one found earlier.
    out.flush();
    err.flush();
    return code;
  } catch (const base::OutputError& e) {
    // Said on standard error while it still takes text; its own failure ends without a word.
    try {
      // e.fd tells which stream failed; if standard error itself failed, this write may throw
      // again, and the empty catch below ends quietly.
      err << "tavrin: " << (e.fd == STDERR_FILENO ? "standard error" : "standard output")
          << " could not be written (" << std::strerror(e.error) << ")\n";
      err.flush();
    } catch (...) {
    }
    return kOutputFailed;
  } catch (const std::exception& e) {
    try {
      err << "Tavrin: internal fault: " << e.what() << "\n";
      err.flush();
    } catch (...) {
    }
    return kInternalFault;
  }
}

}  // namespace shell
