#include "base/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/disk.h"
#include "base/file_error.h"
#include "base/journal.h"

// How a transaction runs:
//   1. append(), replace(), rewrite(): the new content is already on disk in temporary files;
//      appends and rewrites reserve their space now, so a full disk stops the run here, with
//      every file as it was.
//   2. commit(): with more than one change, or any change that is not a rename, the journal goes
//      beside every changed file (written under a temporary name, put on disk, renamed, the
//      directory synced): from then on the changes will be made, by this run or by the next.
//   3. The changes, in-place rewrites first, then appends, then renames (which cannot be taken
//      back); each is put on disk at once.
//   4. The journal's copies are removed.
// A later run that finds a journal (lock_for_writing) finishes each change from it: every change
// can be made again from its record, and the record says how to tell that it was made already.

namespace base {

namespace {

constexpr std::size_t kPiece = 8 * 1024 * 1024;

// Copies the bytes [0, size) of `from` into `to` at the same offsets; `after_first` runs once the
// first piece is written. 0 or the errno of the failure.
int copy_into(Disk& disk, int from, int to, long long size,
              const std::function<void()>& after_first) {
  for (long long done = 0; done < size;) {
    const long long step = std::min<long long>(static_cast<long long>(kPiece), size - done);
    int e = disk.copy(from, done, to, done, step, SystemCopy::kCopyOnly);
    if (e == kNoSystemCopy) {
      e = read_pieces(from, done, step, 64 * 1024, [&](std::string_view bytes, long long at) {
        e = disk.write_at(to, bytes, at);
        return e == 0;
      });
      if (e == kEndedEarly) e = EIO;  // the source is shorter than it was
    }
    if (e != 0) return e;
    done += step;
    if (done == step && after_first) after_first();
  }
  return 0;
}

// The bytes [offset, offset + length) of `fd`; false when they cannot all be read.
bool read_bytes(int fd, long long offset, long long length, std::string& out) {
  out.clear();
  const int e = read_pieces(fd, offset, length, 64 * 1024, [&](std::string_view bytes, long long) {
    out.append(bytes);
    return true;
  });
  return e == 0;
}

bool same_file(const struct stat& st, dev_t dev, ino_t ino) {
  return st.st_dev == dev && st.st_ino == ino;
}

// The file at `path` opened as it is, without following a link at its name; -1 when missing.
int open_at_path(const std::string& path, int flags, Place& place) {
  place = find_place(path, false);
  if (!place.existed()) return -1;
  return ::openat(place.directory(), place.leaf().c_str(),
                  flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

struct Transaction::Change {
  Change(const LockedFile& f, JournalEntry::Kind kind) : file(&f) {
    entry.kind = kind;
    entry.path = f.place.path();
    entry.dev = f.status.st_dev;
    entry.ino = f.status.st_ino;
  }

  JournalEntry entry;
  const LockedFile* file = nullptr;
  std::optional<TempFile> temp;
  std::optional<TempFile> old;  // kRewrite: the old content, byte for byte
  bool applied = false;
};

Transaction::Transaction(Disk& disk) : disk_(&disk) {}

Transaction::~Transaction() {
  if (!committed_) {
    for (const auto& step : or_else_) step();
  }
}

std::string journal_name(const std::string& leaf) { return leaf + ".tavr-journal"; }

void Transaction::append(const LockedFile& file, long long from, std::string data) {
  Change c(file, JournalEntry::Kind::kAppend);
  JournalEntry& e = c.entry;
  e.from = from;
  e.old_size = file.status.st_size;
  if (from < e.old_size && !read_bytes(file.fd.get(), from, e.old_size - from, e.tail)) {
    fail_errno(errno, file.place.named(), FileOp::kRead);
  }
  e.data = std::move(data);
  if (const int err = disk_->reserve(file.fd.get(), from, static_cast<long long>(e.data.size()));
      err != 0) {
    fail_errno(err, file.place.named(), FileOp::kWrite);
  }
  changes_.push_back(std::move(c));
}

void Transaction::replace(const LockedFile& file, TempFile next) {
  Change c(file, JournalEntry::Kind::kReplace);
  JournalEntry& e = c.entry;
  struct stat st {};
  if (::fstat(next.fd(), &st) != 0) fail_errno(errno, next.path(), FileOp::kStat);
  e.temp = next.path();
  e.temp_dev = st.st_dev;
  e.temp_ino = st.st_ino;
  e.size = st.st_size;
  c.temp.emplace(std::move(next));
  changes_.push_back(std::move(c));
}

void Transaction::rewrite(const LockedFile& file, TempFile next) {
  replace(file, std::move(next));
  Change& c = changes_.back();
  c.entry.kind = JournalEntry::Kind::kRewrite;
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) fail_errno(errno, file.place.named(), FileOp::kStat);
  c.entry.old_size = st.st_size;
  c.old.emplace(file.place, *disk_);
  int err = copy_into(*disk_, file.fd.get(), c.old->fd(), c.entry.old_size, {});
  if (err == 0) err = disk_->sync(c.old->fd());
  if (err != 0) fail_errno(err, c.old->path(), FileOp::kWrite);
  // The new content must fit before the old one is overwritten.
  if (const int e = disk_->reserve(file.fd.get(), 0, c.entry.size); e != 0) {
    fail_errno(e, file.place.named(), FileOp::kWrite);
  }
}

void Transaction::apply(Change& c) {
  const JournalEntry& e = c.entry;
  const int fd = c.file->fd.get();
  const std::string& name = c.file->place.named();
  switch (e.kind) {
    case JournalEntry::Kind::kRewrite: {
      int err = copy_into(*disk_, c.temp->fd(), fd, e.size, after_first_piece);
      if (err == 0) err = disk_->truncate(fd, e.size);
      if (err == 0) err = disk_->sync(fd);
      if (err != 0) fail_errno(err, name, FileOp::kWrite);
      break;
    }
    case JournalEntry::Kind::kAppend: {
      int err = e.from < e.old_size ? disk_->truncate(fd, e.from) : 0;
      if (err == 0) err = disk_->write_at(fd, e.data, e.from);
      if (err == 0 && after_first_piece) after_first_piece();
      if (err == 0) err = disk_->sync(fd);
      if (err != 0) fail_errno(err, name, FileOp::kWrite);
      break;
    }
    case JournalEntry::Kind::kReplace: {
      const int err = disk_->rename_at(c.temp->directory(), c.temp->name(),
                                       c.file->place.directory(), c.file->place.leaf());
      if (err != 0) fail_errno(err, name, FileOp::kRename);
      c.temp->give_away();
      if (const int s = disk_->sync_directory(c.file->place.directory()); s != 0) {
        fail_errno(s, c.file->place.directory_path(), FileOp::kSync);
      }
      break;
    }
  }
  c.applied = true;
}

bool Transaction::undo(const Change& c) {
  const JournalEntry& e = c.entry;
  const int fd = c.file->fd.get();
  switch (e.kind) {
    case JournalEntry::Kind::kRewrite:
      return copy_into(*disk_, c.old->fd(), fd, e.old_size, {}) == 0 &&
             disk_->truncate(fd, e.old_size) == 0 && disk_->sync(fd) == 0;
    case JournalEntry::Kind::kAppend:
      return disk_->truncate(fd, e.from) == 0 && disk_->write_at(fd, e.tail, e.from) == 0 &&
             disk_->truncate(fd, e.old_size) == 0 && disk_->sync(fd) == 0;
    case JournalEntry::Kind::kReplace:
      return false;  // the old file has no name any more
  }
  return false;
}

void Transaction::write_journals() {
  Journal journal;
  std::vector<const Place*> places;
  for (const Change& c : changes_) {
    const Place& p = c.file->place;
    const auto seen = std::find_if(places.begin(), places.end(),
                                   [&](const Place* q) { return q->path() == p.path(); });
    if (seen != places.end()) continue;
    places.push_back(&p);
    journal.copies.push_back(p.directory_path() + (p.directory_path() == "/" ? "" : "/") +
                             journal_name(p.leaf()));
  }
  std::vector<const JournalEntry*> entries;
  for (const Change& c : changes_) entries.push_back(&c.entry);
  for (const Place* p : places) {
    TempFile temp(*p, *disk_);
    write_journal(journal.copies, entries, [&](std::string_view bytes) {
      if (const int e = disk_->write(temp.fd(), bytes); e != 0)
        fail_errno(e, temp.path(), FileOp::kWrite);
    });
    if (const int e = disk_->sync(temp.fd()); e != 0) fail_errno(e, temp.path(), FileOp::kSync);
    const std::string name = journal_name(p->leaf());
    if (const int e = disk_->rename_at(temp.directory(), temp.name(), p->directory(), name);
        e != 0) {
      fail_errno(e, p->named(), FileOp::kRename);
    }
    temp.give_away();
    journals_.emplace_back(find_place(p->directory_path() + "/" + name, false), name);
    if (const int e = disk_->sync_directory(p->directory()); e != 0)
      fail_errno(e, p->directory_path(), FileOp::kSync);
  }
}

void Transaction::remove_journals() {
  for (const auto& [place, name] : journals_) {
    disk_->unlink_at(place.directory(), name);
    disk_->sync_directory(place.directory());
  }
  journals_.clear();
}

void Transaction::commit() {
  if (committed_) return;
  committed_ = true;
  const bool lone_rename =
      changes_.size() == 1 && changes_.front().entry.kind == JournalEntry::Kind::kReplace;
  if (!lone_rename && !changes_.empty()) write_journals();
  // What can be taken back first: rewrites, then appends; renames last.
  std::vector<Change*> order;
  for (const auto kind :
       {JournalEntry::Kind::kRewrite, JournalEntry::Kind::kAppend, JournalEntry::Kind::kReplace}) {
    for (Change& c : changes_) {
      if (c.entry.kind == kind) order.push_back(&c);
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    try {
      apply(*order[i]);
    } catch (const RuntimeError&) {
      // Take back what was changed, the failed change included; only when all of it is back is
      // the journal removed, else the next run finishes the changes from it.
      bool all_back = true;
      for (std::size_t j = i + 1; j-- > 0;) {
        if (!undo(*order[j])) all_back = false;
      }
      if (all_back) {
        remove_journals();
        for (const auto& step : or_else_) step();
      }
      left_unfinished_ = !all_back;
      throw;
    }
  }
  // Rewritten files have their content; their temporary files go before the journal does.
  for (Change& c : changes_) {
    if (c.entry.kind == JournalEntry::Kind::kRewrite) {
      c.temp.reset();
      c.old.reset();
    }
  }
  remove_journals();
  for (const auto& step : then_) step();
}

// ---- finishing interrupted writes ----------------------------------------------------------

namespace {

// The journal beside the file `path`, read, when there is one and it may be trusted: written by
// root, by the user running Tavrin, or by the owner of the directory (the rule for links: in a
// shared directory anyone else's file could name any file of the system).
std::optional<Journal> journal_beside(const Place& place) {
  const std::string name = journal_name(place.leaf());
  struct stat st {};
  if (::fstatat(place.directory(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  const std::string path = place.directory_path() + "/" + name;
  struct stat dir {};
  if (::fstat(place.directory(), &dir) != 0)
    fail_errno(errno, place.directory_path(), FileOp::kStat);
  if (!S_ISREG(st.st_mode) ||
      (st.st_uid != 0 && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid)) {
    fail_file(5, FileOp::kOpenRead, place.named(),
              "an interrupted write of " + user_named(st.st_uid) + " is unfinished (" + path +
                  "): let that user run Tavrin to finish it");
  }
  const UniqueFd fd(::openat(place.directory(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  std::string bytes;
  if (!fd.valid() || !read_bytes(fd.get(), 0, st.st_size, bytes))
    fail_errno(errno, path, FileOp::kRead);
  std::optional<Journal> journal = decode_journal(bytes);
  if (!journal) {
    fail_file(5, FileOp::kRead, place.named(),
              "the journal " + path +
                  " of an interrupted write is damaged: check the file and remove it");
  }
  return journal;
}

[[noreturn]] void changed_since(const std::string& file, const std::string& journal) {
  fail_file(5, FileOp::kWrite, file,
            "changed since a write of Tavrin was interrupted; its journal " + journal +
                " no longer fits: check the file, then remove the journal");
}

// Finishes the change `e` on the locked file `file` (nullptr when the name leads nowhere now).
void finish(const JournalEntry& e, const LockedFile* file, const std::string& journal, Disk& disk) {
  const std::string& name = e.path;
  switch (e.kind) {
    case JournalEntry::Kind::kAppend: {
      if (file == nullptr || !same_file(file->status, e.dev, e.ino)) changed_since(name, journal);
      const int fd = file->fd.get();
      const long long size = file->status.st_size;
      const long long end = e.from + static_cast<long long>(e.data.size());
      std::string here;
      // Not begun (the old bytes still there), or begun and cut anywhere in the new bytes: both
      // are finished by cutting at `from` and writing the new bytes; whole already: nothing.
      bool begun = size >= e.from && size <= end && read_bytes(fd, e.from, size - e.from, here) &&
                   std::string_view(e.data).substr(0, here.size()) == here;
      const bool not_begun =
          size == e.old_size && read_bytes(fd, e.from, size - e.from, here) && here == e.tail;
      if (size == end && begun) return;
      if (!begun && !not_begun) changed_since(name, journal);
      int err = disk.truncate(fd, e.from);
      if (err == 0) err = disk.write_at(fd, e.data, e.from);
      if (err == 0) err = disk.sync(fd);
      if (err != 0) fail_errno(err, name, FileOp::kWrite);
      return;
    }
    case JournalEntry::Kind::kRewrite:
    case JournalEntry::Kind::kReplace: {
      Place temp_place;
      const UniqueFd temp(open_at_path(e.temp, O_RDONLY, temp_place));
      struct stat st {};
      const bool temp_there =
          temp.valid() && ::fstat(temp.get(), &st) == 0 && same_file(st, e.temp_dev, e.temp_ino);
      if (e.kind == JournalEntry::Kind::kReplace) {
        if (file != nullptr && same_file(file->status, e.temp_dev, e.temp_ino))
          return;  // renamed already
        if (!temp_there || file == nullptr || !same_file(file->status, e.dev, e.ino))
          changed_since(name, journal);
        // The new file must be what Tavrin made: the old file's owner and mode.
        if (st.st_uid != file->status.st_uid || st.st_gid != file->status.st_gid ||
            (st.st_mode & 07777) != (file->status.st_mode & 07777)) {
          changed_since(name, journal);
        }
        if (const int err = disk.rename_at(temp_place.directory(), temp_place.leaf(),
                                           file->place.directory(), file->place.leaf());
            err != 0) {
          fail_errno(err, name, FileOp::kRename);
        }
        if (const int err = disk.sync_directory(file->place.directory()); err != 0)
          fail_errno(err, name, FileOp::kSync);
        return;
      }
      if (!temp_there) return;  // its temporary file goes only once the copy is whole
      if (file == nullptr || !same_file(file->status, e.dev, e.ino)) changed_since(name, journal);
      int err = copy_into(disk, temp.get(), file->fd.get(), e.size, {});
      if (err == 0) err = disk.truncate(file->fd.get(), e.size);
      if (err == 0) err = disk.sync(file->fd.get());
      if (err != 0) fail_errno(err, name, FileOp::kWrite);
      disk.unlink_at(temp_place.directory(), temp_place.leaf());
      return;
    }
  }
}

// A journal's files must be among the files of this run (`allowed`, their own paths): a run
// changes only the files its configuration names, whatever a journal says.
bool all_allowed(const Journal& journal, const std::vector<std::string>& allowed) {
  return std::all_of(journal.entries.begin(), journal.entries.end(), [&](const JournalEntry& e) {
    return std::find(allowed.begin(), allowed.end(), e.path) != allowed.end();
  });
}

// The own paths of `paths`; a path that leads nowhere (a missing directory) names no file.
std::vector<std::string> own_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    try {
      out.push_back(find_place(p).path());
    } catch (const RuntimeError&) {
    }
  }
  return out;
}

}  // namespace

bool has_leftovers(const std::string& path) {
  try {
    const Place place = find_place(path);
    struct stat st {};
    if (::fstatat(place.directory(), lock_name(place.leaf()).c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
        0)
      return true;
    return has_temps(place);
  } catch (const RuntimeError&) {
    return false;
  }
}

bool has_journal(const std::string& path) {
  try {
    const Place place = find_place(path);
    struct stat st {};
    return ::fstatat(place.directory(), journal_name(place.leaf()).c_str(), &st,
                     AT_SYMLINK_NOFOLLOW) == 0;
  } catch (const RuntimeError&) {
    return false;
  }
}

std::optional<FileLock> lock_for_writing(const std::vector<std::string>& paths,
                                         const std::vector<std::string>& run_files, Disk& disk,
                                         std::string* busy, std::vector<std::string>* finished) {
  std::vector<std::string> all = run_files;
  all.insert(all.end(), paths.begin(), paths.end());
  const std::vector<std::string> allowed = own_paths(all);
  std::vector<std::string> wanted = paths;
  for (int round = 0;; ++round) {
    std::optional<FileLock> lock = FileLock::try_lock(wanted, disk, busy);
    if (!lock) return std::nullopt;
    std::vector<std::pair<Journal, std::string>> journals;  // with the path of the copy found
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const Place& place = lock->file(i).place;
      if (std::optional<Journal> j = journal_beside(place)) {
        journals.emplace_back(std::move(*j),
                              place.directory_path() + "/" + journal_name(place.leaf()));
      }
    }
    if (journals.empty()) {
      for (const auto& f : lock->files()) remove_stale_temps(f->place, disk);
      return lock;
    }
    // Every file a journal names must be locked too; a journal that names files beyond this
    // run's own is not this run's to finish.
    bool more = false;
    for (const auto& [journal, where] : journals) {
      for (const JournalEntry& e : journal.entries) {
        if (std::find(allowed.begin(), allowed.end(), e.path) != allowed.end()) {
          const bool locked = std::any_of(lock->files().begin(), lock->files().end(),
                                          [&](const auto& f) { return f->place.path() == e.path; });
          if (!locked) {
            wanted.push_back(e.path);
            more = true;
          }
        }
      }
      if (!all_allowed(journal, allowed)) {
        fail_file(5, FileOp::kWrite, paths.front(),
                  "an interrupted write that also changed files of another configuration is "
                  "unfinished (" +
                      where + "): run Tavrin with that configuration to finish it");
      }
    }
    if (more) continue;
    // One journal a round (copies of it may lie beside several of the files); the files are locked
    // again afterwards, since finishing it renames some of them.
    const auto& [journal, where] = journals.front();
    for (const JournalEntry& e : journal.entries) {
      const LockedFile* file = nullptr;
      for (const auto& f : lock->files()) {
        if (f->exists() && f->place.path() == e.path) file = f.get();
      }
      finish(e, file, where, disk);
    }
    // Its copies, the one found among them.
    std::vector<std::string> copies = journal.copies;
    copies.push_back(where);
    for (const std::string& copy : copies) {
      Place place = find_place(copy, false);
      if (place.existed()) disk.unlink_at(place.directory(), place.leaf());
      disk.sync_directory(place.directory());
    }
    if (finished != nullptr) {
      finished->push_back((journal.entries.empty() ? where : journal.entries.front().path) +
                          ": an interrupted write of an earlier run was finished");
    }
    // Files were renamed: lock again what the names lead to now.
    if (round > 8) {
      if (busy != nullptr) *busy = paths.front();
      return std::nullopt;
    }
  }
}

void finish_interrupted_writes(const std::vector<std::string>& paths, Disk& disk,
                               std::vector<std::string>* finished) {
  for (const std::string& path : paths) {
    if (has_journal(path)) {
      // Another process at work on the file holds its lock: its journal is not an interrupted
      // one, and it is left alone.
      lock_for_writing({path}, paths, disk, nullptr, finished);
    } else if (has_leftovers(path)) {
      // Only a lock file or temporary files of a run that was killed: taken and let go, which
      // removes them, where this run may write there; otherwise they wait for a run that may.
      try {
        lock_for_writing({path}, paths, disk);
      } catch (const RuntimeError&) {
      }
    }
  }
}

}  // namespace base
