// The benchmark's operations one per process, for what a benchmark loop cannot show: peak memory
// (/usr/bin/time -v around one call) and timings side by side with cp and cat. scripts/bench uses
// it.
//
//   tavrin_bench_driver make <bytes> start|middle|missing [lf]   writes FILEAREA.CTL and tavr.cfg
//   tavrin_bench_driver append|insert|form-insert|settings|listing   one operation on them
//   tavrin_bench_driver editor append|insert                     one whole scripted editor run
//
// Everything happens in the current directory. Exit code 0 when the operation went through.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/fs/file_error.h"
#include "base/term/console.h"
#include "bench/bench_files.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: tavrin_bench_driver make <bytes> start|middle|missing [lf]\n"
               "       tavrin_bench_driver append|insert|form-insert|settings|listing\n"
               "       tavrin_bench_driver editor append|insert\n");
  return 2;
}

int run(int argc, char** argv) {
  const std::string op = argv[1];
  if (op == "make") {
    if (argc < 4) return usage();
    const std::string where = argv[3];
    const bench::Division division = where == "start"    ? bench::Division::kStart
                                     : where == "middle" ? bench::Division::kMiddle
                                                         : bench::Division::kMissing;
    const bool lf_only = argc > 4 && std::string(argv[4]) == "lf";
    bench::write_control_file(bench::kControlFile, std::strtoull(argv[2], nullptr, 10), division,
                              lf_only);
    bench::write_config(false);
    return 0;
  }
  if (op == "editor") {
    const bool fd_support = argc > 2 && std::string(argv[2]) == "insert";
    bench::write_config(fd_support);
    bench::QuietTerminal term;
    bench::type_editor_keys(term, fd_support);
    return bench::editor_run_once(term);
  }

  if (op == "settings") {
    bench::read_settings_once();
    return 0;
  }
  bench::Job job;
  bench::prepare(job, op == "insert" || op == "form-insert");
  if (op == "append") {
    bench::append_once(job);
  } else if (op == "insert") {
    bench::insert_once(job);
  } else if (op == "form-insert") {
    bench::form_insert_once(job);
  } else if (op == "listing") {
    bench::QuietTerminal term;
    base::term::Console con(term);
    bench::list_areas_once(job, con);
  } else {
    return usage();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  try {
    return run(argc, argv);
  } catch (const base::fs::RuntimeError& e) {
    std::fprintf(stderr, "tavrin_bench_driver: file error %d\n", e.number);
  }
  return 1;
}
