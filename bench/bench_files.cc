/*
 * Writes the benchmark's input files and runs the single operations that are timed against them.
 * ChunkWriter streams generated lines to disk in 64 KiB pieces and syncs at the end, so
 * write_control_file and write_config can make files of any size without holding them in memory.
 * prepare fills a Job with the settings the written configuration names and a new area aimed at
 * the target division. The *_once functions then append, insert, check-and-insert, read the
 * settings, list the areas or run the editor against FILEAREA.CTL. QuietTerminal hands the editor
 * its queued keys and drops screens and pauses.
 */
#include "bench/bench_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "areas/ctl/area_check.h"
#include "areas/ctl/block_writer.h"
#include "areas/ctl/control_listing.h"
#include "areas/ctl/division_insert.h"
#include "areas/ctl/test/insert_blocks.h"
#include "areas/model/new_area.h"
#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/test/locked_write.h"
#include "config/config_file.h"
#include "shell/listing_screen.h"
#include "shell/run.h"
#include "shell/screen_layout.h"

namespace bench {

namespace {

// A division takes up to 50 areas; the last one may hold fewer when the byte target is reached
// partway through.
constexpr int kAreasPerDivision = 50;
// The buffer is flushed once it reaches 64 KiB, so memory stays near one chunk plus one line
// whatever the file size.
constexpr std::size_t kChunk = 64 * 1024;

// Collects text and hands it to the file in chunks, so that a 100 MB file never sits in memory.
class ChunkWriter {
 public:
  ChunkWriter(const std::string& name, bool lf_only) : name_(name), eol_(lf_only ? "\n" : "\r\n") {
    // O_TRUNC makes each run replace the previous file rather than add to it.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) base::fs::fail_errno(errno, name, base::fs::FileOp::kCreate);
  }
  ~ChunkWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  void line(std::string_view text) {
    buf_.append(text);
    buf_.append(eol_);
    // The count includes line ends and text still in the buffer, so write_control_file's size
    // tests see every line given so far.
    written_ += text.size() + eol_.size();
    if (buf_.size() >= kChunk) flush();
  }
  std::size_t written() const { return written_; }
  // Writes out the rest and waits for the disk.
  void finish() {
    flush();
    // The sync puts the file on disk before a timed operation starts, so that operation does not
    // pay for the writeback.
    if (::fsync(fd_) != 0) base::fs::fail_errno(errno, name_, base::fs::FileOp::kSync);
  }

 private:
  void flush() {
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop resumes at `done` until the whole
    // buffer is out; a result of zero or less ends the operation.
    while (done < buf_.size()) {
      const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
      if (n <= 0) base::fs::fail_errno(errno, name_, base::fs::FileOp::kWrite);
      done += static_cast<std::size_t>(n);
    }
    buf_.clear();
  }

  std::string name_;
  std::string_view eol_;
  int fd_ = -1;
  std::string buf_;
  std::size_t written_ = 0;
};

// Joins pieces with append: GCC 12 warns falsely (-Wrestrict) about chains of operator+ here.
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view p : pieces) out.append(p);
  return out;
}

void write_area(ChunkWriter& out, long n) {
  char name[32];
  // Seven zero-padded digits: area 42 becomes "area0000042".
  std::snprintf(name, sizeof name, "area%07ld", n);
  out.line(join({"FileArea ", name}));
  out.line("    ACS       Normal");
  out.line(join({"    Desc      Files of ", name, ", uploaded by the users of this BBS"}));
  out.line(join({"    Download  /var/max/files/", name, "/"}));
  out.line("    Upload    /var/max/upload/");
  out.line("End FileArea");
  out.line("");
}

}  // namespace

void write_control_file(const std::string& name, std::size_t bytes, Division where, bool lf_only) {
  ChunkWriter out(name, lf_only);
  out.line("% FILEAREA.CTL - file areas of the benchmark BBS (Maximus 3.xx)");
  out.line("%");
  out.line("");
  long area = 0;
  bool target_written = false;
  // Sizes are checked only between lines, so the file ends at or past `bytes`. For bytes = 1024,
  // areas are added until the count reaches 1024, then "FileDivisionEnd" and a blank line follow.
  for (long division = 0; out.written() < bytes; ++division) {
    // kStart takes division 0. kMiddle takes the first division that begins at or past half the
    // target size. kMissing never matches. target_written keeps the name to one division.
    const bool target =
        !target_written && ((where == Division::kStart && division == 0) ||
                            (where == Division::kMiddle && out.written() >= bytes / 2));
    char div_name[32];
    std::snprintf(div_name, sizeof div_name, "div%05ld", division);
    // The target keeps its loop number, so that "divNNNNN" name is absent from the file.
    const std::string shown = target ? kTargetDivision : div_name;
    target_written = target_written || target;
    out.line(join({"FileDivisionBegin ", shown, " Normal ", shown, ".bbs Division ", shown}));
    out.line("");
    for (int i = 0; i < kAreasPerDivision && out.written() < bytes; ++i) write_area(out, area++);
    out.line("FileDivisionEnd");
    out.line("");
  }
  out.finish();
}

void write_config(bool fd_support) {
  ChunkWriter out("tavr.cfg", false);
  for (const char* line :
       {";benchmark configuration", "NAME Bench Sysop", "BBSPATH ", "OUTPUT_FILE 1 FILEAREA.CTL",
        "UPLOAD_PATH /var/max/upload/", "FILEBASE_PATH /var/max/files/", "LOGFILE tavrin.log",
        "VERSION 3", "ACS Normal", "ASK_ACS NO", "ASK_UL_PATH NO", "ASK_FL_PATH NO",
        "CHECK_FCTL YES", "ADD_FB_PATH YES"})
    out.line(line);
  out.line(fd_support ? "FD-SUPPORT YES" : "FD-SUPPORT NO");
  out.line("[EOF]");
  out.finish();
}

void prepare(Job& job, bool fd_support) {
  config::Settings& s = job.settings;
  s.name = "Bench Sysop";
  s.syntax = config::Syntax::kMax3;
  s.acs = "Normal";
  s.upload_path = "/var/max/upload/";
  s.filebase_path = "/var/max/files/";
  s.add_fb_path = true;
  s.fd_support = fd_support;
  // Entry "1" names FILEAREA.CTL, the file that control_file(1) returns for every operation.
  s.output_file[0] = {"1", kControlFile};
  s.output_file_count = 1;
  areas::model::NewArea& a = job.area;
  a.division = kTargetDivision;
  a.acs = s.acs;
  a.name = "newarea";
  a.desc = "A new area";
  a.download = "newarea/";
}

void QuietTerminal::type(const std::string& text) {
  // Each byte becomes one character key; going through uint8_t keeps bytes above 127 from turning
  // negative.
  for (const char c : text)
    keys_.push_back(base::term::Key::character(static_cast<std::uint8_t>(c)));
}

std::optional<base::term::Key> QuietTerminal::read_key() {
  if (keys_.empty()) return std::nullopt;
  const base::term::Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void append_once(const Job& job) {
  base::write_locked({job.settings.control_file(1)}, [&](base::fs::FileLock& lock,
                                                         base::fs::Transaction& transaction) {
    // The block goes to the end of the file, with the file held by the lock while the transaction
    // is prepared.
    areas::ctl::prepare_append(lock.file(0), areas::ctl::filearea_block(job.settings, job.area),
                               transaction, base::fs::real_disk());
  });
}

void insert_once(const Job& job) {
  areas::ctl::insert_blocks(
      {{areas::model::division_of(job.area), areas::ctl::filearea_block(job.settings, job.area)}},
      job.settings.control_file(1));
}

void form_insert_once(const Job& job) {
  // As the form makes it: the file locked, checked, and the block inserted in one transaction.
  base::fs::Disk& disk = base::fs::real_disk();
  std::optional<base::fs::FileLock> lock =
      base::fs::lock_for_writing({job.settings.control_file(1)}, {}, disk);
  // An empty result means another holder has the file.
  if (!lock) throw std::runtime_error("the control file is locked");
  const areas::ctl::CheckedInFile checked =
      areas::ctl::check_in_file(job.settings, job.area, true, lock->file(0), kControlFile);
  if (checked.refusal) throw std::runtime_error("the area was refused");
  base::fs::Transaction transaction(disk);
  // The division name and occurrence come from the check, so the block lands in the division the
  // form would choose, with a backup under kBackupName.
  areas::ctl::prepare_insertion(
      {{checked.placement.division.name, areas::ctl::filearea_block(job.settings, job.area),
        checked.placement.division.occurrence}},
      lock->file(0), areas::model::kBackupName, transaction, disk);
  // The prepared insertion takes effect on the file only here.
  transaction.commit();
}

// The result, refusal included, is discarded; only the cost of reading is measured.
void read_settings_once() { config::read_settings("tavr.cfg", config::Settings{}, false); }

void list_areas_once(const Job& job, base::term::Console& con) {
  shell::show_area_listing(con, job.settings.control_file(1), shell::kStatusRow);
}

int editor_run_once(base::term::Terminal& terminal) { return shell::run({}, terminal).exit_code; }

}  // namespace bench
