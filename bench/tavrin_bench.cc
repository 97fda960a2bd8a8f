// Benchmarks of the work that grows with the sysop's files: appending a block, inserting an area
// into a division, reading the configuration, listing the areas, and a whole editor run. Pauses
// go through the scripted terminal, which records them instead of sleeping, so what is measured
// is the program's own work. Everything runs in a scratch directory (TMPDIR, default /tmp).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/fs/file_error.h"
#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "bench/bench_files.h"

namespace bench {
namespace {

constexpr std::size_t kKB = 1024;
constexpr std::size_t kMB = 1024 * 1024;

struct Size {
  const char* label;
  std::size_t bytes;
  int iterations;  // 0: let the library decide; a 100 MB case takes long enough for a few
};
constexpr Size kSizes[] = {{"1KB", kKB, 0}, {"1MB", kMB, 0}, {"100MB", 100 * kMB, 3}};

// A terminal, its console and the job of one operation.
struct Fixture {
  base::term::ScriptedTerminal term;
  base::term::Console con{term};
  Job job;
};

off_t file_size(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 ? st.st_size : -1;
}

// Runs `body`, turning an end of the program into a benchmark error instead of an escape.
template <typename Body>
bool guarded(benchmark::State& state, Body body) {
  try {
    body();
    return true;
  } catch (const base::fs::RuntimeError& e) {
    state.SkipWithError(("file error " + std::to_string(e.number)).c_str());
  }
  return false;
}

void append(benchmark::State& state, std::size_t bytes) {
  write_control_file(kControlFile, bytes, Division::kMiddle);
  const off_t original = file_size(kControlFile);
  Fixture f;
  prepare(f.job, false);
  for (auto _ : state) {
    if (!guarded(state, [&] { append_once(f.job); })) break;
    state.PauseTiming();
    // Back to the old size, so every append meets the same file.
    if (::truncate(kControlFile, original) != 0) state.SkipWithError("truncate failed");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * original);
}

void insert(benchmark::State& state, std::size_t bytes, Division where) {
  write_control_file(kControlFile, bytes, where);
  const off_t original = file_size(kControlFile);
  Fixture f;
  prepare(f.job, true);
  for (auto _ : state) {
    if (!guarded(state, [&] { insert_once(f.job); })) break;
    // A large file grows by one block per insertion, which changes nothing measurable; a small one
    // would double within a few rounds, so it is written anew.
    if (bytes <= kMB) {
      state.PauseTiming();
      write_control_file(kControlFile, bytes, where);
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * original);
}

void read_settings(benchmark::State& state) {
  write_config(false);
  write_control_file(kControlFile, kKB, Division::kMiddle);
  for (auto _ : state) {
    if (!guarded(state, [&] { read_settings_once(); })) break;
  }
}

void list_areas(benchmark::State& state, std::size_t bytes) {
  write_control_file(kControlFile, bytes, Division::kMiddle);
  for (auto _ : state) {
    Fixture f;
    prepare(f.job, false);
    if (!guarded(state, [&] { list_areas_once(f.job, f.con); })) break;
    state.counters["pauses_taken_out_ms"] = f.term.total_delay();
  }
}

// A whole run of the editor on a small BBS: start-up, area listing, one new area, "0".
void editor_run(benchmark::State& state, bool fd_support) {
  write_config(fd_support);
  write_control_file(kControlFile, 4 * kKB, Division::kMiddle);
  const std::string original = base::read_file_bytes(kControlFile);
  for (auto _ : state) {
    state.PauseTiming();
    base::write_file_bytes(kControlFile, original);
    ::unlink("tavrin.log");
    ::unlink("tavr.$$$");
    base::term::ScriptedTerminal term;
    type_editor_keys(term, fd_support);
    state.ResumeTiming();
    const int code = editor_run_once(term);
    if (code != 0) {
      state.SkipWithError(("the editor run ended with exit code " + std::to_string(code)).c_str());
      break;
    }
    state.counters["pauses_taken_out_ms"] = term.total_delay();
  }
}

void register_all() {
  for (const Size& s : kSizes) {
    auto* b =
        benchmark::RegisterBenchmark((std::string("append/") + s.label).c_str(), append, s.bytes);
    b->Unit(benchmark::kMillisecond);
    if (s.iterations) b->Iterations(s.iterations * 3);
  }
  const struct {
    const char* label;
    Division where;
  } kWheres[] = {
      {"start", Division::kStart}, {"middle", Division::kMiddle}, {"missing", Division::kMissing}};
  for (const Size& s : kSizes) {
    for (const auto& w : kWheres) {
      auto* b = benchmark::RegisterBenchmark(
          (std::string("insert/") + s.label + "/" + w.label).c_str(), insert, s.bytes, w.where);
      b->Unit(benchmark::kMillisecond);
      if (s.iterations) b->Iterations(s.iterations);
    }
  }
  benchmark::RegisterBenchmark("read_settings", read_settings)->Unit(benchmark::kMicrosecond);
  for (const Size& s : kSizes) {
    if (s.bytes > kMB) continue;
    benchmark::RegisterBenchmark((std::string("list_areas/") + s.label).c_str(), list_areas,
                                 s.bytes)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("editor_run/append", editor_run, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("editor_run/insert", editor_run, true)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  base::TempDir scratch;
  bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
