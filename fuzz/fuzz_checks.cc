#include "fuzz/fuzz_checks.h"

#include <utility>

// The registry of the targets: each target's check lives in a file of its own
// (<target>_check.cc; the NG reader's in fuzz_ng.cc), the models they share in models.cc.

namespace fuzz {

namespace {

constexpr std::pair<std::string_view, Check> kTargets[] = {
    {"line_reader", check_line_reader},   {"config_reader", check_config_reader},
    {"area_listing", check_area_listing}, {"insertion", check_insertion},
    {"control_file", check_control_file}, {"import_table", check_import_table},
    {"ng_file", check_ng_file},           {"journal", check_journal},
};

}  // namespace

Check check_named(std::string_view name) {
  for (const auto& [target, check] : kTargets) {
    if (target == name) return check;
  }
  return nullptr;
}

std::vector<std::string_view> target_names() {
  std::vector<std::string_view> names;
  for (const auto& target : kTargets) names.push_back(target.first);
  return names;
}

}  // namespace fuzz
