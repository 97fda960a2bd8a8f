#include "base/fs/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/journal.h"
#include "base/fs/journal_key.h"
#include "base/fs/trust.h"

// How a transaction runs:
//   1. append(), replace(), rewrite(): the new content is already on disk in temporary files;
//      appends and rewrites reserve their space now, so a full disk stops the run here, with
//      every file as it was.
//   2. commit(): with more than one change, or any change that is not a rename, the journal goes
//      beside every changed file (written under a temporary name, put on disk, renamed, the
//      directory synced): from then on the changes will be made, by this run or by the next.
//   3. The changes, in-place rewrites first, then appends, then backups and renames (which cannot
//      be taken back); each is put on disk at once.
//   4. The journal's copies are removed.
// A later run of the same user that finds a journal (lock_for_writing) finishes each change from
// it: every change can be made again from its record, and the record says how to tell that it was
// made already. What a journal may make a run do is bounded whatever it says: it is used only
// when it is the user's own file, sealed with the user's key; it acts only on the files of the
// run's configuration, found by their names in their held directories and matched by device and
// inode, and on Tavrin's own names beside them; a temporary file it reads must be one of those
// names, of the user's or the file's owner, with one name.

namespace base::fs {

namespace {

constexpr std::size_t kPiece = 8 * 1024 * 1024;

// Copies the bytes [0, size) of `from` into `to` at the same offsets; `after_first` runs once the
// first piece is written. 0 or the errno of the failure.
[[nodiscard]] int copy_into(Disk& disk, int from, int to, long long size,
                            const std::function<void()>& after_first) {
  for (long long done = 0; done < size;) {
    const long long step = std::min<long long>(static_cast<long long>(kPiece), size - done);
    const CopyResult copied = disk.copy(from, done, to, done, step, SystemCopy::kCopyOnly);
    int e = copied.error;
    if (copied.not_in_system) {
      const ReadResult read =
          read_pieces(from, done, step, 64 * 1024, [&](std::string_view bytes, long long at) {
            e = disk.write_at(to, bytes, at);
            return e == 0;
          });
      if (e == 0) e = read.needed_all();  // EIO: the source is shorter than it was
    }
    if (e != 0) return e;
    done += step;
    if (done == step && after_first) after_first();
  }
  return 0;
}

// The bytes [offset, offset + length) of `fd`; false when they cannot all be read.
[[nodiscard]] bool read_bytes(int fd, long long offset, long long length, std::string& out) {
  out.clear();
  return read_pieces(fd, offset, length, 64 * 1024,
                     [&](std::string_view bytes, long long) {
                       out.append(bytes);
                       return true;
                     })
      .ok();
}

bool same_file(const struct stat& st, dev_t dev, ino_t ino) {
  return st.st_dev == dev && st.st_ino == ino;
}

}  // namespace

struct Transaction::Change {
  Change(const LockedFile& f, JournalEntry::Kind kind) : file(&f) {
    entry.kind = kind;
    entry.path = f.site.path();
    entry.dev = f.status.st_dev;
    entry.ino = f.status.st_ino;
  }

  JournalEntry entry;
  const LockedFile* file = nullptr;
  std::optional<TempFile> temp;
  std::optional<TempFile> old;  // kRewrite: the old content, byte for byte
  UniqueFd backup_dir;          // kBackup: the backup's directory, held
  std::string backup_leaf;
  bool applied = false;
};

Transaction::Transaction(Disk& disk) : disk_(disk) {}

Transaction::~Transaction() {
  // What the journal of an unfinished commit needs stays for the next run.
  if (left_unfinished_) return;
  // Not committed, or taken back: the old file's second name beside its backup goes again. Where
  // that fails, the name is a temporary no run holds: the next run that writes there removes it.
  for (const Change& c : changes_) {
    if (c.entry.kind == JournalEntry::Kind::kBackup && !c.applied) {
      [[maybe_unused]] const bool removed = remove_if_same(c, c.entry.temp);
    }
  }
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
    fail_errno(errno, file.site.named(), FileOp::kRead);
  }
  e.data = std::move(data);
  if (const int err = disk_.reserve(file.fd.get(), from, static_cast<long long>(e.data.size()));
      err != 0) {
    fail_errno(err, file.site.named(), FileOp::kWrite);
  }
  changes_.push_back(std::move(c));
}

void Transaction::replace(const LockedFile& file, TempFile next) {
  Change c(file, JournalEntry::Kind::kReplace);
  JournalEntry& e = c.entry;
  struct stat st {};
  if (::fstat(next.fd(), &st) != 0) fail_errno(errno, next.path(), FileOp::kStat);
  e.temp = next.name();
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
  if (::fstat(file.fd.get(), &st) != 0) fail_errno(errno, file.site.named(), FileOp::kStat);
  c.entry.old_size = st.st_size;
  c.old.emplace(file.site, disk_);
  int err = copy_into(disk_, file.fd.get(), c.old->fd(), c.entry.old_size, {});
  if (err == 0) err = disk_.sync(c.old->fd());
  if (err != 0) fail_errno(err, c.old->path(), FileOp::kWrite);
  // The new content must fit before the old one is overwritten.
  if (const int e = disk_.reserve(file.fd.get(), 0, c.entry.size); e != 0) {
    fail_errno(e, file.site.named(), FileOp::kWrite);
  }
}

bool Transaction::keep_as_backup(const LockedFile& file, const Site& backup_site) {
  // The file's own lock keeps other runs' clean-up away from its new name: a temporary name that
  // nobody holds locked is what a killed run left.
  if (!lock_now(file.fd.get(), file.site.named())) return false;
  Change c(file, JournalEntry::Kind::kBackup);
  c.backup_dir.reset(::fcntl(backup_site.directory(), F_DUPFD_CLOEXEC, 0));
  if (!c.backup_dir.valid()) fail_errno(errno, backup_site.named(), FileOp::kLink);
  c.backup_leaf = backup_site.leaf();
  for (int tries = 0;; ++tries) {
    c.entry.temp = temp_name_of(backup_site.leaf());
    const int e = disk_.link_fd(file.fd.get(), c.backup_dir.get(), c.entry.temp);
    if (e == 0) break;
    if (e != EEXIST || tries > 100) return false;  // another file system, no links allowed, ...
  }
  c.entry.temp_dev = file.status.st_dev;
  c.entry.temp_ino = file.status.st_ino;
  c.entry.backup = backup_site.path();
  changes_.push_back(std::move(c));
  if (const int e = disk_.sync_directory(changes_.back().backup_dir.get()); e != 0)
    fail_errno(e, backup_site.directory_path(), FileOp::kSync);
  return true;
}

bool Transaction::remove_if_same(const Change& c, const std::string& name) const {
  struct stat st {};
  if (::fstatat(c.backup_dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  if (!same_file(st, c.entry.dev, c.entry.ino)) return true;
  const int e = disk_.unlink_at(c.backup_dir.get(), name);
  return e == 0 || e == ENOENT;
}

void Transaction::apply(Change& c) {
  const JournalEntry& e = c.entry;
  const int fd = c.file->fd.get();
  const std::string& name = c.file->site.named();
  switch (e.kind) {
    case JournalEntry::Kind::kRewrite: {
      int err = copy_into(disk_, c.temp->fd(), fd, e.size, after_first_piece);
      if (err == 0) err = disk_.truncate(fd, e.size);
      if (err == 0) err = disk_.sync(fd);
      if (err != 0) fail_errno(err, name, FileOp::kWrite);
      break;
    }
    case JournalEntry::Kind::kAppend: {
      int err = e.from < e.old_size ? disk_.truncate(fd, e.from) : 0;
      if (err == 0) err = disk_.write_at(fd, e.data, e.from);
      if (err == 0 && after_first_piece) after_first_piece();
      if (err == 0) err = disk_.sync(fd);
      if (err != 0) fail_errno(err, name, FileOp::kWrite);
      break;
    }
    case JournalEntry::Kind::kBackup:
      publish_name(disk_, c.backup_dir.get(), e.temp, c.backup_dir.get(), c.backup_leaf, e.backup,
                   e.backup, [&c] { c.applied = true; });
      break;
    case JournalEntry::Kind::kReplace:
      c.temp->publish(c.file->site, name, TempFile::Content::kOnDisk);
      break;
  }
  c.applied = true;
}

bool Transaction::undo(const Change& c) {
  const JournalEntry& e = c.entry;
  const int fd = c.file->fd.get();
  switch (e.kind) {
    case JournalEntry::Kind::kRewrite:
      return copy_into(disk_, c.old->fd(), fd, e.old_size, {}) == 0 &&
             disk_.truncate(fd, e.old_size) == 0 && disk_.sync(fd) == 0;
    case JournalEntry::Kind::kAppend:
      return disk_.truncate(fd, e.from) == 0 && disk_.write_at(fd, e.tail, e.from) == 0 &&
             disk_.truncate(fd, e.old_size) == 0 && disk_.sync(fd) == 0;
    case JournalEntry::Kind::kBackup:
      // The old file keeps its own name: the backup's name must not stay a second one of it.
      return remove_if_same(c, c.applied ? c.backup_leaf : e.temp) &&
             disk_.sync_directory(c.backup_dir.get()) == 0;
    case JournalEntry::Kind::kReplace:
      return !c.applied;  // once renamed, the old file has no name any more
  }
  return false;
}

void Transaction::write_journals() {
  std::vector<const Site*> sites;
  for (const Change& c : changes_) {
    const Site& p = c.file->site;
    const auto seen = std::find_if(sites.begin(), sites.end(),
                                   [&](const Site* q) { return q->path() == p.path(); });
    if (seen == sites.end()) sites.push_back(&p);
  }
  std::vector<const JournalEntry*> entries;
  for (const Change& c : changes_) entries.push_back(&c.entry);
  const std::string& key = journal_key();
  for (const Site* p : sites) {
    TempFile temp(*p, disk_);
    // Exactly what recovery trusts: the user's own file, readable and writable by it alone.
    if (const int e = disk_.set_mode(temp.fd(), 0600); e != 0)
      fail_errno(e, temp.path(), FileOp::kSetOwner);
    write_journal(entries, key, [&](std::string_view bytes) {
      if (const int e = disk_.write(temp.fd(), bytes); e != 0)
        fail_errno(e, temp.path(), FileOp::kWrite);
    });
    Written w;
    w.dir.reset(::fcntl(p->directory(), F_DUPFD_CLOEXEC, 0));
    if (!w.dir.valid()) fail_errno(errno, p->named(), FileOp::kSync);
    w.name = journal_name(p->leaf());
    w.shown = p->directory_path() + (p->directory_path() == "/" ? "" : "/") + w.name;
    temp.publish(p->directory(), w.name, w.shown, p->directory_path());
    journals_.push_back(std::move(w));
  }
}

int Transaction::remove_journals(std::string* failed) {
  int first = 0;
  for (const Written& w : journals_) {
    int e = disk_.unlink_at(w.dir.get(), w.name);
    if (e == ENOENT) e = 0;
    if (e == 0) e = disk_.sync_directory(w.dir.get());
    if (e != 0 && first == 0) {
      first = e;
      if (failed != nullptr) *failed = w.shown;
    }
  }
  journals_.clear();
  return first;
}

void Transaction::commit() {
  if (committed_) return;
  committed_ = true;
  const bool lone_rename =
      changes_.size() == 1 && changes_.front().entry.kind == JournalEntry::Kind::kReplace;
  if (!lone_rename && !changes_.empty()) write_journals();
  // What can be taken back first: rewrites, then appends; the backups' names, then renames last.
  std::vector<Change*> order;
  for (const auto kind : {JournalEntry::Kind::kRewrite, JournalEntry::Kind::kAppend,
                          JournalEntry::Kind::kBackup, JournalEntry::Kind::kReplace}) {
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
      // A journal that stays would have the next run make the changes just taken back.
      if (all_back && remove_journals() == 0) {
        for (const auto& step : or_else_) step();
      } else {
        all_back = false;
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
  std::string journal;
  if (const int e = remove_journals(&journal); e != 0) fail_errno(e, journal, FileOp::kRemove);
  for (const auto& step : then_) step();
}

// ---- finishing interrupted writes ----------------------------------------------------------

namespace {

// True when `st` is what Tavrin makes a journal: a regular file of the running user's alone, mode
// 0600, with one name.
bool own_journal_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
         (st.st_mode & 07777) == 0600;
}

[[noreturn]] void not_a_journal(const Site& site, const std::string& where,
                                const std::string& why) {
  fail_file(5, FileOp::kOpenRead, site.named(),
            "the journal " + where + " of an interrupted write was not written by Tavrin for " +
                user_named(::geteuid()) + " (" + why +
                "): nothing was done with it; check the files, then remove it");
}

// The journal beside the file at `site`, read, when there is one and it may be trusted: opened
// without following a link in the directory held, and used only when the descriptor shows the
// user's own journal file and its seal fits (base/fs/journal.h). Anyone else's journal is theirs to
// finish; anything else at the name is refused with its reason.
std::optional<std::pair<Journal, std::string>> journal_beside(const Site& site) {
  const std::string name = journal_name(site.leaf());
  const std::string where =
      site.directory_path() + (site.directory_path() == "/" ? "" : "/") + name;
  const UniqueFd fd(::openat(site.directory(), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) not_a_journal(site, where, "a link");
    fail_errno(errno, where, FileOp::kOpenRead);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail_errno(errno, where, FileOp::kStat);
  if (!S_ISREG(st.st_mode)) not_a_journal(site, where, "not a regular file");
  if (st.st_uid != ::geteuid()) {
    fail_file(5, FileOp::kOpenRead, site.named(),
              "an interrupted write of " + user_named(st.st_uid) + " is unfinished (" + where +
                  "): let that user run Tavrin to finish it");
  }
  if (!own_journal_file(st)) not_a_journal(site, where, "more than one name, or not mode 0600");
  std::string bytes;
  if (!read_bytes(fd.get(), 0, st.st_size, bytes)) fail_errno(errno, where, FileOp::kRead);
  std::optional<Journal> journal = decode_journal(bytes, journal_key());
  if (!journal) not_a_journal(site, where, "its seal does not fit, or it was cut short");
  return std::make_pair(std::move(*journal), where);
}

[[noreturn]] void changed_since(const std::string& file, const std::string& journal) {
  fail_file(5, FileOp::kWrite, file,
            "changed since a write of Tavrin was interrupted; its journal " + journal +
                " no longer fits: check the file, then remove the journal");
}

// The temporary file `name` beside the locked `file`, opened without following a link, when it
// is what the journal recorded: one of Tavrin's names for the file, a regular file with one name,
// the very file written (device and inode), of the running user or of the file's owner (a
// replacement gets the owner of the file it replaces). An invalid descriptor when no file is at
// the name; std::nullopt when something else is.
std::optional<UniqueFd> own_temp(const LockedFile& file, const JournalEntry& e, struct stat& st) {
  if (!is_temp_name_of(e.temp, file.site.leaf())) return std::nullopt;
  UniqueFd fd(::openat(file.site.directory(), e.temp.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return UniqueFd();
    return std::nullopt;
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      !same_file(st, e.temp_dev, e.temp_ino) ||
      !(trusted_user(st.st_uid, ::geteuid()) || st.st_uid == file.status.st_uid)) {
    return std::nullopt;
  }
  return fd;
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
    case JournalEntry::Kind::kBackup: {
      // The old file, under its temporary name beside the backup, takes the backup's name.
      const Site backup = find_site(e.backup, false);
      if (backup.existed() && same_file(backup.status(), e.dev, e.ino)) return;  // done already
      if (!is_temp_name_of(e.temp, backup.leaf())) changed_since(name, journal);
      struct stat st {};
      if (::fstatat(backup.directory(), e.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;  // gone: there is nothing to keep
        fail_errno(errno, e.backup, FileOp::kStat);
      }
      if (!S_ISREG(st.st_mode) || !same_file(st, e.dev, e.ino)) changed_since(name, journal);
      publish_name(disk, backup.directory(), e.temp, backup.directory(), backup.leaf(), e.backup,
                   e.backup);
      return;
    }
    case JournalEntry::Kind::kReplace: {
      if (file != nullptr && same_file(file->status, e.temp_dev, e.temp_ino))
        return;  // renamed already
      if (file == nullptr || !same_file(file->status, e.dev, e.ino)) changed_since(name, journal);
      struct stat st {};
      const std::optional<UniqueFd> temp = own_temp(*file, e, st);
      if (!temp || !temp->valid()) changed_since(name, journal);
      // The new file must be what Tavrin made: the old file's owner and mode.
      if (st.st_uid != file->status.st_uid || st.st_gid != file->status.st_gid ||
          (st.st_mode & 07777) != (file->status.st_mode & 07777)) {
        changed_since(name, journal);
      }
      publish_name(disk, file->site.directory(), e.temp, file->site.directory(), file->site.leaf(),
                   name, name);
      return;
    }
    case JournalEntry::Kind::kRewrite: {
      if (file == nullptr) changed_since(name, journal);
      struct stat st {};
      const std::optional<UniqueFd> temp = own_temp(*file, e, st);
      if (!temp) changed_since(name, journal);
      if (!temp->valid()) return;  // its temporary file goes only once the copy is whole
      if (!same_file(file->status, e.dev, e.ino)) changed_since(name, journal);
      int err = copy_into(disk, temp->get(), file->fd.get(), e.size, {});
      if (err == 0) err = disk.truncate(file->fd.get(), e.size);
      if (err == 0) err = disk.sync(file->fd.get());
      if (err != 0) fail_errno(err, name, FileOp::kWrite);
      if (const int u = disk.unlink_at(file->site.directory(), e.temp); u != 0 && u != ENOENT)
        fail_errno(u, file->site.directory_path() + "/" + e.temp, FileOp::kRemove);
      return;
    }
  }
}

// A failure that says a path leads to nothing this run may work on (missing, not searchable, a
// link or file the rules refuse): passed over by the looks below. Anything else (EIO) ends the
// run as any failure does.
bool leads_nowhere(const RuntimeError& e) {
  if (e.number == 5) return true;
  switch (e.errno_value) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
    case ENAMETOOLONG:
      return true;
    default:
      return false;
  }
}

// The own paths of `paths`; a path that leads nowhere (a missing directory) names no file.
std::vector<std::string> own_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    try {
      out.push_back(find_site(p).path());
    } catch (const RuntimeError& e) {
      if (!leads_nowhere(e)) throw;
    }
  }
  return out;
}

bool name_there(const Site& site, const std::string& name) {
  struct stat st {};
  return ::fstatat(site.directory(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool has_leftovers(const std::string& path) {
  try {
    const Site site = find_site(path);
    return name_there(site, lock_name(site.leaf())) || has_temps(site);
  } catch (const RuntimeError& e) {
    if (!leads_nowhere(e)) throw;
    return false;
  }
}

bool has_journal(const std::string& path) {
  try {
    const Site site = find_site(path);
    return name_there(site, journal_name(site.leaf()));
  } catch (const RuntimeError& e) {
    if (!leads_nowhere(e)) throw;
    return false;
  }
}

std::optional<PendingWrite> pending_write(const std::string& path) {
  std::optional<Site> site;
  try {
    site.emplace(find_site(path));
  } catch (const RuntimeError& e) {
    if (!leads_nowhere(e)) throw;
    return std::nullopt;
  }
  const std::string name = journal_name(site->leaf());
  PendingWrite pending;
  pending.journal = site->directory_path() + (site->directory_path() == "/" ? "" : "/") + name;
  struct stat st {};
  if (::fstatat(site->directory(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  pending.owner = st.st_uid;
  const UniqueFd fd(::openat(site->directory(), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    pending.not_a_journal = S_ISLNK(st.st_mode) ? "a link" : "not a regular file";
    return pending;
  }
  pending.owner = st.st_uid;
  if (st.st_nlink != 1 || (st.st_mode & 07777) != 0600) {
    pending.not_a_journal = "more than one name, or not mode 0600";
    return pending;
  }
  // The running user's own can be told by its seal, with the key where there is one already (a
  // check makes none).
  if (st.st_uid == ::geteuid()) {
    const std::optional<std::string> key = existing_journal_key();
    std::string bytes;
    if (!key || !read_bytes(fd.get(), 0, st.st_size, bytes) || !decode_journal(bytes, *key))
      pending.not_a_journal = "its seal does not fit, or it was cut short";
  }
  return pending;
}

std::string describe(const PendingWrite& pending) {
  if (!pending.not_a_journal.empty()) {
    return "a file at the name of Tavrin's journal that Tavrin did not write for " +
           user_named(pending.owner) + " (" + pending.journal + ": " + pending.not_a_journal +
           "): nothing is done with it; check the files, then remove it";
  }
  return "a write of Tavrin was interrupted here and is not finished (" + pending.journal +
         "): the next run of the area editor or of tavrin /import as " + user_named(pending.owner) +
         " finishes it";
}

std::optional<FileLock> lock_for_writing(const std::vector<std::string>& paths,
                                         const std::vector<std::string>& run_files, Disk& disk,
                                         std::string* busy, std::vector<std::string>* finished) {
  std::vector<std::string> all = run_files;
  all.insert(all.end(), paths.begin(), paths.end());
  const std::vector<std::string> allowed = own_paths(all);
  const auto is_allowed = [&](const std::string& path) {
    return std::find(allowed.begin(), allowed.end(), path) != allowed.end();
  };
  std::vector<std::string> wanted = paths;
  for (int round = 0;; ++round) {
    std::optional<FileLock> lock = FileLock::try_lock(wanted, disk, busy);
    if (!lock) return std::nullopt;
    std::optional<std::pair<Journal, std::string>> found;
    for (std::size_t i = 0; i < wanted.size() && !found; ++i)
      found = journal_beside(lock->file(i).site);
    if (!found) {
      for (const auto& f : lock->files()) remove_stale_temps(f->site, disk);
      return lock;
    }
    const auto& [journal, where] = *found;
    // Every file the journal names must be one of this run's and locked too.
    bool more = false;
    for (const JournalEntry& e : journal.entries) {
      if (!is_allowed(e.path)) {
        fail_file(5, FileOp::kWrite, paths.front(),
                  "an interrupted write that also changed files of another configuration is "
                  "unfinished (" +
                      where + "): run Tavrin with that configuration to finish it");
      }
      const bool locked = std::any_of(lock->files().begin(), lock->files().end(),
                                      [&](const auto& f) { return f->site.path() == e.path; });
      if (!locked && std::find(wanted.begin(), wanted.end(), e.path) == wanted.end()) {
        wanted.push_back(e.path);
        more = true;
      }
    }
    if (more) continue;
    const auto file_of = [&](const std::string& path) -> const LockedFile* {
      for (const auto& f : lock->files()) {
        if (f->site.path() == path) return f.get();
      }
      return nullptr;
    };
    for (const JournalEntry& e : journal.entries) {
      const LockedFile* file = file_of(e.path);
      finish(e, file != nullptr && file->exists() ? file : nullptr, where, disk);
    }
    // Its copies: one beside each file it changed, under Tavrin's own name for them.
    for (const JournalEntry& e : journal.entries) {
      const LockedFile* file = file_of(e.path);
      if (file == nullptr) continue;
      const Site& p = file->site;
      const std::string name = journal_name(p.leaf());
      if (const int u = disk.unlink_at(p.directory(), name); u != 0 && u != ENOENT)
        fail_errno(u, p.directory_path() + "/" + name, FileOp::kRemove);
      if (const int s = disk.sync_directory(p.directory()); s != 0)
        fail_errno(s, p.directory_path(), FileOp::kSync);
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
      // A failure of the disk itself (EIO, a full disk) ends the run as any other would.
      try {
        (void)lock_for_writing({path}, paths, disk);
      } catch (const RuntimeError& e) {
        if (!leads_nowhere(e)) throw;
      }
    }
  }
}

}  // namespace base::fs
