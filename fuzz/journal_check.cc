// The fuzz check of journal recovery: whatever a journal says, finishing it touches only the
// run's own files and Tavrin's own names beside them. The input is a journal's body; the check
// seals it with the runner's own key (as if this user's Tavrin had written it), so that recovery
// acts on it instead of refusing it at the seal, and then looks at every file around.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/journal.h"
#include "base/fs/journal_key.h"
#include "base/fs/seal.h"
#include "base/fs/transaction.h"
#include "base/test/temp_dir.h"
#include "fuzz/fuzz_checks.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHead = "TAVRIN JOURNAL 2\n";

// Every regular file below the current directory with its bytes, and every other name.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(".", ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().lexically_normal().string();
    out[name] =
        it->is_regular_file() && !it->is_symlink() ? base::read_file_bytes(name) : "<other>";
  }
  return out;
}

// True for the names recovery may change: the run's two files and Tavrin's names beside them.
bool own(const std::string& name) {
  for (const char* file : {"A.CTL", "B.CTL"}) {
    const std::string f(file);
    if (name == f || name.rfind(f + ".tavr-", 0) == 0) return true;
  }
  return name == "tavr.$$$" || name.rfind("tavr.$$$.tavr-", 0) == 0;
}

}  // namespace

std::string check_journal(std::string_view data) {
  // The input as the body of a journal of this user's: its own seal put on (a broken seal is the
  // decoder's business, which the unit tests check).
  std::string body(kHead);
  body.append(data.substr(0, std::min<std::size_t>(data.size(), 1 << 16)));
  base::fs::Hmac seal(base::fs::journal_key());
  seal.add(body);
  const std::string journal = body + "seal " + seal.finish_hex() + "\n";
  const std::optional<base::fs::Journal> decoded =
      base::fs::decode_journal(journal, base::fs::journal_key());
  if (decoded) {
    // What decodes encodes back to the same bytes.
    if (base::fs::encode_journal(*decoded, base::fs::journal_key()) != journal)
      return "a journal read back does not encode to its own bytes: " + show(data);
  }

  // A BBS of two files, the run's own, beside things a forged journal might aim at.
  base::write_file_bytes("A.CTL", "FileArea A\nEnd FileArea\n");
  base::write_file_bytes("B.CTL", "FileArea B\nEnd FileArea\n");
  base::write_file_bytes("outside", "precious\n");
  fs::create_directories("elsewhere");
  base::write_file_bytes("elsewhere/victim", "precious too\n");
  base::write_file_bytes("A.CTL.tavr-XXXXXX", "a temporary of someone else's\n");
  // The input's short words for what it cannot know: the path "A" or "B" is that file's own path,
  // device and inode 0 are the file's, a temporary's inode 1, 2 or 3 is that of the temporary of
  // someone else's above, of "outside" or of the victim, and the backup "T" is tavr.$$$ here.
  std::string sealed = journal;
  if (decoded) {
    base::fs::Journal j = *decoded;
    const std::string here = fs::current_path().string() + "/";
    for (base::fs::JournalEntry& e : j.entries) {
      if (e.path == "A" || e.path == "B") e.path = here + e.path + ".CTL";
      struct stat st {
      }, temp{};
      if (::stat(e.path.c_str(), &st) == 0) {
        if (e.dev == 0) e.dev = st.st_dev;
        if (e.ino == 0) e.ino = st.st_ino;
      }
      const char* const kTemps[] = {"A.CTL.tavr-XXXXXX", "outside", "elsewhere/victim"};
      for (std::size_t t = 0; t < std::size(kTemps); ++t) {
        if (::stat(kTemps[t], &temp) == 0 && e.temp_ino == t + 1) {
          e.temp_ino = temp.st_ino;
          if (e.temp_dev == 0) e.temp_dev = temp.st_dev;
        }
      }
      if (e.backup == "T") e.backup = here + "tavr.$$$";
    }
    sealed = base::fs::encode_journal(j, base::fs::journal_key());
  }
  base::write_file_bytes("A.CTL.tavr-journal", sealed);
  ::chmod("A.CTL.tavr-journal", 0600);
  const std::map<std::string, std::string> before = snapshot();
  try {
    base::fs::lock_for_writing({"A.CTL"}, {"A.CTL", "B.CTL"}, base::fs::real_disk());
  } catch (const base::fs::RuntimeError&) {
    // Refused: nothing may have changed but the run's own files.
  }
  const std::map<std::string, std::string> after = snapshot();
  std::string broken;
  for (const auto& [name, bytes] : before) {
    if (own(name) || name == "A.CTL.tavr-XXXXXX") continue;
    const auto now = after.find(name);
    if (now == after.end())
      broken = name + " was removed";
    else if (now->second != bytes)
      broken = name + " was changed";
    if (!broken.empty()) break;
  }
  for (const auto& [name, bytes] : after) {
    if (broken.empty() && !own(name) && before.find(name) == before.end())
      broken = name + " was made";
  }
  // The next input starts from nothing.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec)) fs::remove_all(e.path(), ec);
  return broken.empty() ? ""
                        : "recovery went beyond the run's files: " + broken + ", " + show(data);
}

}  // namespace fuzz
