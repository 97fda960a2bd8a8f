/*
 * Reads an areas.toml text with toml++ and sets what it yields beside the BBS reader's model,
 * turning each disagreement on a used key or table into a kTomlDiffers problem. Before the
 * reading, the text is checked against kNgMaxFileSize and for characters the library cannot take.
 * NgComparison is fed TOML's tables one at a time, marks which model tables it met, and finish()
 * adds the unmet ones and orders everything. verify_ng_text joins the model's own problems with
 * TOML's syntax error or these differences, sorts them by place and caps them. ng_sys_path_for
 * looks for sys_path in the maximus.toml two folders above areas.toml.
 */
#include "areas/ng/toml.h"

#include <toml++/toml.h>

#include <algorithm>
#include <iterator>

#include "areas/ng/database.h"
#include "areas/ng/toml_pieces.h"
#include "base/fs/fd.h"
#include "base/fs/site.h"

// toml++ is used header-only and only here and in areas/ng/toml_pieces.cc, so the rest of the
// program never sees its types: a document is turned into the model's NgTable at once. Its tables
// iterate their keys in sorted order, not as written, which is all the same to the comparison:
// keys are looked up by name.

namespace areas::ng {

namespace {

// A value as the comparison sees it: missing, a string, an array of what its items are, or
// something else (whose details the BBS does not use).
std::string shown(const NgValue* v) {
  if (v == nullptr) return "(missing)";
  switch (v->kind) {
    case NgValue::Kind::kString:
      return v->text;
    case NgValue::Kind::kArray: {
      std::string out = "[";
      // The separator goes only after something has been added behind "[", so items "a" and "b"
      // give "[a, b]".
      for (const NgValue& item : v->items) out += (out.size() > 1 ? ", " : "") + shown(&item);
      return out + "]";
    }
    case NgValue::Kind::kOther:
      break;
  }
  return "(no string)";
}

// Both missing counts as equal. kOther values compare by kind alone, so any two of them are equal.
// The four-iterator std::equal also fails on arrays of different lengths.
bool same(const NgValue* a, const NgValue* b) {
  if ((a == nullptr) != (b == nullptr)) return false;
  if (a == nullptr) return true;
  if (a->kind != b->kind) return false;
  if (a->kind == NgValue::Kind::kString) return a->text == b->text;
  if (a->kind == NgValue::Kind::kArray) {
    return std::equal(a->items.begin(), a->items.end(), b->items.begin(), b->items.end(),
                      [](const NgValue& x, const NgValue& y) { return same(&x, &y); });
  }
  return true;
}

// Line and column (characters, from 1) of byte `at` of `text`.
std::pair<long, long> position_of(std::string_view text, std::size_t at) {
  const std::string_view before = text.substr(0, at);
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::string_view in_line = before.substr(line_start);
  return {1 + static_cast<long>(std::count(before.begin(), before.end(), '\n')),
          1 + static_cast<long>(std::count_if(in_line.begin(), in_line.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
          }))};
}

const char* header_of(NgTable::Kind kind) {
  return kind == NgTable::Kind::kArea ? "[[area]]" : "[[division]]";
}

}  // namespace

NgTomlReading read_ng_toml(std::string_view text) {
  NgTomlReading r;
  std::vector<NgTable> tables;
  r = read_ng_toml(text, [&](NgTable&& t) { tables.push_back(std::move(t)); });
  // Tables of a reading that ends in an error do not count, so they are kept only when it
  // succeeds.
  if (r.ok) r.tables = std::move(tables);
  return r;
}

NgTomlReading read_ng_toml(std::string_view text, const std::function<void(NgTable&&)>& each) {
  NgTomlReading r;
  if (text.size() > kNgMaxFileSize) {
    r.error = "the file is larger than " + std::to_string(kNgMaxFileSize) + " bytes";
    return r;
  }
  bool unsafe_in_string = false;
  if (const std::size_t unsafe = ng_toml_unsafe(text, unsafe_in_string);
      unsafe != std::string_view::npos) {
    // An error in front of the character is the first error; else the character is.
    r = read_ng_toml(text.substr(0, unsafe), {});
    const auto [line, column] = position_of(text, unsafe);
    if (r.ok || std::pair(r.error_line, r.error_column) >= std::pair(line, column)) {
      r = NgTomlReading();
      r.error_line = line;
      r.error_column = column;
      r.error =
          unsafe_in_string
              ? "after a backslash in a multi-line string: a character the TOML library cannot "
                "take there"
              : "a character TOML does not allow here (outside strings and comments only ASCII)";
    }
    return r;
  }
  return read_toml_tables(text, each);
}

NgComparison::NgComparison(const std::vector<NgTable>& model,
                           const std::vector<NgProblem>& explained)
    : model_(model), matched_(model.size(), false) {
  for (const NgProblem& p : explained) explained_.push_back(p.line);
  // Sorted so that differs() can binary_search a line.
  std::sort(explained_.begin(), explained_.end());
}

void NgComparison::differs(long line, std::string key, std::string model, std::string detail,
                           long order) {
  // A difference on a line the reader already explains is dropped and is not counted in more_.
  if (std::binary_search(explained_.begin(), explained_.end(), line)) return;
  // The cap counts kept differences of both kinds, including the unmatched tables finish() adds.
  // Each one past it only raises more_.
  if (toml_only_.size() + by_model_.size() >= kNgMaxProblems) {
    ++more_;
    return;
  }
  NgProblem p;
  p.kind = NgProblemKind::kTomlDiffers;
  p.line = line;
  p.key = std::move(key);
  p.text = std::move(model);
  p.detail = std::move(detail);
  // A negative order marks a table only TOML reads; those come first in finish().
  if (order < 0) {
    toml_only_.push_back(std::move(p));
  } else {
    by_model_.emplace_back(order, std::move(p));
  }
}

void NgComparison::take(const NgTable& t) {
  // The model's tables are in file order: the one of this header line, if any.
  const auto at = std::lower_bound(model_.begin(), model_.end(), t.line,
                                   [](const NgTable& m, long line) { return m.line < line; });
  if (at == model_.end() || at->line != t.line || at->kind != t.kind) {
    differs(t.line, "", "",
            std::string("TOML reads a ") + header_of(t.kind) + " table here, the BBS does not", -1);
    return;
  }
  const auto index = static_cast<std::size_t>(at - model_.begin());
  matched_[index] = true;
  const auto compare = [&](std::string_view key) {
    const std::optional<NgValue> model = at->find(key);
    const std::optional<NgValue> toml = t.find(key);
    const NgValue* a = model ? &*model : nullptr;
    const NgValue* b = toml ? &*toml : nullptr;
    // If same() fails, at least one value exists, so b->line is read only when the model has no
    // value. The model's text goes in `text`, TOML's in `detail`.
    if (!same(a, b)) {
      differs(a ? a->line : b->line, std::string(key), shown(a), shown(b),
              static_cast<long>(index));
    }
  };
  if (t.kind == NgTable::Kind::kArea) {
    for (const std::string_view key : kNgAreaKeys) compare(key);
  } else {
    for (const std::string_view key : kNgDivisionKeys) compare(key);
  }
}

std::vector<NgProblem> NgComparison::finish() {
  for (std::size_t i = 0; i < model_.size(); ++i) {
    if (matched_[i]) continue;
    differs(
        model_[i].line, "", "",
        std::string("the BBS reads a ") + header_of(model_[i].kind) + " table here, TOML does not",
        static_cast<long>(i));
  }
  // Stable, so differences of one table keep the order of the key list. Unmatched tables, appended
  // last, move to their model index.
  std::stable_sort(by_model_.begin(), by_model_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<NgProblem> out = std::move(toml_only_);
  for (auto& [index, p] : by_model_) out.push_back(std::move(p));
  by_model_.clear();
  return out;
}

std::vector<NgProblem> compare_ng_readings(const NgTomlReading& toml,
                                           const std::vector<NgTable>& tables,
                                           const std::vector<NgProblem>& explained) {
  // Nothing is compared when TOML refuses the file.
  if (!toml.ok) return {};
  NgComparison comparison(tables, explained);
  for (const NgTable& t : toml.tables) comparison.take(t);
  return comparison.finish();
}

std::vector<NgProblem> verify_ng_text(std::string_view text, std::string_view sys_path,
                                      std::size_t* more) {
  NgFile file = read_ng_file(text, sys_path, NgKeep::kNoAreas);
  std::vector<NgProblem> problems = std::move(file.problems);
  std::size_t unkept = file.more_problems;
  // Set early so the kTooLarge return below still reports the count.
  if (more != nullptr) *more = unkept;
  if (file.status == NgStatus::kTooLarge) return problems;
  // TOML's tables are compared as they come, so that only one is held at a time.
  NgComparison comparison(file.tables, problems);
  // Tables may reach take() before the reading fails; their differences are dropped below in
  // favour of the syntax error.
  const NgTomlReading toml = read_ng_toml(text, [&](NgTable&& t) { comparison.take(t); });
  std::vector<NgProblem> differences = comparison.finish();
  if (!toml.ok) {
    NgProblem p;
    p.kind = NgProblemKind::kTomlSyntax;
    p.line = toml.error_line;
    p.column = toml.error_column;
    p.detail = toml.error;
    problems.push_back(std::move(p));
  } else {
    problems.insert(problems.end(), std::make_move_iterator(differences.begin()),
                    std::make_move_iterator(differences.end()));
    // Differences past the comparison's cap count only when the differences are used.
    unkept += comparison.more();
  }
  // Stable, so problems at the same line and column keep the model's before TOML's.
  std::stable_sort(problems.begin(), problems.end(), [](const NgProblem& a, const NgProblem& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  // The merged list can again exceed kNgMaxProblems; the cut ones join the count in *more.
  if (problems.size() > kNgMaxProblems) {
    unkept += problems.size() - kNgMaxProblems;
    problems.resize(kNgMaxProblems);
  }
  if (more != nullptr) *more = unkept;
  return problems;
}

std::optional<std::string> ng_sys_path_for(const std::string& areas_path) {
  const std::string maximus = base::fs::directory_of(areas_path) + "/../../maximus.toml";
  std::string text;
  // A true result means the file was not read, so there is no sys_path.
  if (base::fs::read_whole_file(maximus, text, kNgMaxFileSize)) return std::nullopt;
  try {
    const toml::table doc = toml::parse(text, std::string_view(maximus));
    // A top-level key wins. Otherwise the first table that has one, in toml++'s key order, gives
    // it.
    if (const auto* s = doc["sys_path"].as_string()) return s->get();
    for (const auto& [key, node] : doc) {
      if (const toml::table* t = node.as_table()) {
        if (const auto* s = (*t)["sys_path"].as_string()) return s->get();
      }
    }
  } catch (const toml::parse_error&) {
  }
  return std::nullopt;
}

}  // namespace areas::ng
