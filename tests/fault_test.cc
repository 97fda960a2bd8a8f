// Faults that need the program's own timing: a file that disappears while the run pauses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "shell/run.h"

namespace {

// Removes a file at the first pause after the status row shows `status`: the editor reads its
// settings right after it shows "Accessing TAVR.CFG", so the next pause lies between the
// settings (which found the control file) and the access test (which opens it).
class RemovingTerminal : public base::term::ScriptedTerminal {
 public:
  RemovingTerminal(std::string status, std::string file)
      : status_(std::move(status)), file_(std::move(file)) {}
  void delay(int ms, base::term::Wake wake) override {
    ScriptedTerminal::delay(ms, wake);
    if (!removed_ && screen().row_text(16).find(status_) != std::string::npos) {
      removed_ = ::unlink(file_.c_str()) == 0;
    }
  }
  bool removed() const { return removed_; }

 private:
  std::string status_;
  std::string file_;
  bool removed_ = false;
};

TEST(InjectedFault, ControlFileRemovedAfterTheSettingsEndsWithError2) {
  base::TempDir dir;
  base::write_file_bytes("tavr.cfg",
                         "NAME Sysop\r\nOUTPUT_FILE 1 FILEAREA.CTL\r\nFILEBASE_PATH D:\\FILES\\\r\n"
                         "VERSION 3\r\nLOGFILE tavr.log\r\n");
  base::write_file_bytes("FILEAREA.CTL", "FileArea Old\r\nEnd FileArea\r\n\r\n");
  RemovingTerminal term("Accessing TAVR.CFG", "FILEAREA.CTL");
  term.type("\r", "Name\r", "Desc\r", "X:\\\r", "0");
  const std::size_t typed = term.keys_left();

  const shell::Outcome out = shell::run({}, term);

  EXPECT_TRUE(term.removed());
  EXPECT_EQ(2, out.exit_code);
  // The runtime error line, then the line that names the file and the cause.
  EXPECT_TRUE(std::regex_match(
      out.error_line, std::regex("Runtime error 2 at [0-9A-F]{8}\\.\r\n"
                                 "Tavrin: FILEAREA.CTL: No such file or directory .*\r\n")))
      << out.error_line;
  // Nothing was made in its place, and no area reached the log.
  EXPECT_EQ("<missing>", base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("<missing>", base::read_file_bytes("tavr.log"));
  // The run never got to the start prompt.
  EXPECT_EQ(typed, term.keys_left());
}

}  // namespace
