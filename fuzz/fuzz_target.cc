// One libFuzzer target; TAVRIN_FUZZ_TARGET names the check (fuzz/fuzz_checks.h) it runs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"

namespace {

std::string work_dir;

void remove_work_dir() {
  std::error_code ec;
  if (!work_dir.empty()) std::filesystem::remove_all(work_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The checks write their files in the current directory: a fresh one in memory when the
  // machine has /dev/shm, so millions of runs cost no disk.
  std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string templ = base + "/tavrin-fuzz-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr || ::chdir(templ.c_str()) != 0) {
    std::perror("tavrin fuzz: work directory");
    std::abort();
  }
  work_dir = templ;
  std::atexit(remove_work_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const fuzz::Check check = fuzz::check_named(TAVRIN_FUZZ_TARGET);
  const std::string broken = check(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "\n%s: broken rule: %s\n", TAVRIN_FUZZ_TARGET, broken.c_str());
    std::abort();
  }
  return 0;
}
