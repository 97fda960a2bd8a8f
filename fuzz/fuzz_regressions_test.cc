// Replays every input that fuzzing ever found (fuzz/regressions/<target>/) and the seed corpora
// (fuzz/corpus/<target>/) through the fuzz targets' checks, so that the normal test suite keeps
// them without libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/test/temp_dir.h"
#include "fuzz/fuzz_checks.h"

namespace {

namespace fs = std::filesystem;

void replay(const std::string& folder, bool must_exist) {
  for (const std::string_view target : fuzz::target_names()) {
    const fs::path dir = fs::path(TAVRIN_FUZZ_DIR) / folder / target;
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
      for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != ".gitkeep") files.push_back(e.path());
    }
    if (must_exist) {
      EXPECT_FALSE(files.empty()) << "no inputs in " << dir;
    }
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      const std::string bytes = base::read_file_bytes(file.string());
      base::TempDir dir_for_run;
      EXPECT_EQ(fuzz::check_named(target)(bytes), "");
    }
  }
}

TEST(FuzzRegressions, EveryInputFuzzingFoundStillKeepsTheRules) { replay("regressions", false); }

TEST(FuzzRegressions, EverySeedKeepsTheRules) { replay("corpus", true); }

}  // namespace
