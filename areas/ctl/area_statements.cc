#include "areas/ctl/area_statements.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"

// Each statement is a row of one table: its keyword, its form and how many of the form's
// arguments must be there. Override and Type check their words further against the two lists
// below, which are Maximus 3's own tables (the option names its menus use, the area types of its
// manual).

namespace areas::ctl {

namespace {

constexpr std::string_view kMenuOptions[] = {
    "chat_cb",
    "chat_page",
    "chat_pvt",
    "chat_toggle",
    "chg_alias",
    "chg_archiver",
    "chg_city",
    "chg_clear",
    "chg_editor",
    "chg_fsr",
    "chg_help",
    "chg_hotkeys",
    "chg_ibm",
    "chg_language",
    "chg_length",
    "chg_more",
    "chg_nulls",
    "chg_password",
    "chg_phone",
    "chg_protocol",
    "chg_realname",
    "chg_rip",
    "chg_tabs",
    "chg_userlist",
    "chg_video",
    "chg_width",
    "clear_stacked",
    "climax",
    "cls",
    "display_file",
    "display_menu",
    "edit_abort",
    "edit_continue",
    "edit_delete",
    "edit_edit",
    "edit_from",
    "edit_handling",
    "edit_insert",
    "edit_list",
    "edit_quote",
    "edit_save",
    "edit_subj",
    "edit_to",
    "file",
    "file_area",
    "file_contents",
    "file_download",
    "file_hurl",
    "file_kill",
    "file_locate",
    "file_newfiles",
    "file_override",
    "file_raw",
    "file_tag",
    "file_titles",
    "file_upload",
    "file_view",
    "goodbye",
    "if",
    "key_poke",
    "leave_comment",
    "link_menu",
    "menupath",
    "message",
    "mex",
    "msg_area",
    "msg_browse",
    "msg_change",
    "msg_checkmail",
    "msg_current",
    "msg_download_attach",
    "msg_edit_user",
    "msg_enter",
    "msg_forward",
    "msg_hurl",
    "msg_inquire",
    "msg_kill",
    "msg_kludges",
    "msg_list",
    "msg_reply",
    "msg_reply_area",
    "msg_restrict",
    "msg_scan",
    "msg_tag",
    "msg_track",
    "msg_unreceive",
    "msg_upload",
    "msg_upload_qwk",
    "msg_xport",
    "other",
    "press_enter",
    "read_diskfile",
    "read_individual",
    "read_next",
    "read_nonstop",
    "read_original",
    "read_previous",
    "read_reply",
    "return",
    "same_direction",
    "statistics",
    "user_editor",
    "userlist",
    "version",
    "who_is_on",
    "xtern_chain",
    "xtern_concur",
    "xtern_dos",
    "xtern_erlvl",
    "xtern_os2",
    "xtern_run",
    "xtern_shell",
    "yell",
};

constexpr std::string_view kAreaTypes[] = {
    "Slow",     "Staged",   "NoNew",    "CD",        "Hidden", "DateAuto", "DateManual",
    "DateList", "FreeTime", "FreeSize", "FreeBytes", "Free",   "NoIndex",
};

// A statement of an area block: `required` of the form's arguments must be there.
struct Statement {
  std::string_view keyword;
  std::string_view form;
  std::size_t required;
};

constexpr Statement kStatements[] = {
    {"ACS", "", 0},
    {"Download", "", 0},
    {"Upload", "", 0},
    {"FileList", "", 0},
    {"Desc", "", 0},
    {"Description", "", 0},
    {"Barricade", "Barricade <menu> <file>", 2},
    {"Type", "", 0},
    {"MenuName", "MenuName <menu> <name>", 2},
    {"Override", "Override <menu> <option> <acs> [letter]", 3},
    {"App", "", 0},
    {"Application", "", 0},
};

const Statement* find_statement(std::string_view keyword) {
  for (const Statement& s : kStatements) {
    if (base::equal_upper(keyword, s.keyword)) return &s;
  }
  return nullptr;
}

std::vector<std::string_view> words_of(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && base::is_blank(s[i])) ++i;
    const std::size_t from = i;
    while (i < s.size() && !base::is_blank(s[i])) ++i;
    if (i > from) words.push_back(s.substr(from, i - from));
  }
  return words;
}

// The argument names of a form: its words after the keyword, in order.
std::vector<std::string_view> argument_names(std::string_view form) {
  std::vector<std::string_view> names = words_of(form);
  if (!names.empty()) names.erase(names.begin());
  return names;
}

bool in_list(std::span<const std::string_view> list, std::string_view word) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view w) { return base::equal_upper(word, w); });
}

// The option a sysop most likely meant by a word that is no option: the first one that ends in
// "_" and that word ("Download" - "file_download").
std::string_view option_ending_in(std::string_view word) {
  for (const std::string_view option : kMenuOptions) {
    if (option.size() > word.size() && option[option.size() - word.size() - 1] == '_' &&
        base::equal_upper(option.substr(option.size() - word.size()), word)) {
      return option;
    }
  }
  return {};
}

Problem fault(ProblemKind kind, std::string_view text, std::string_view detail = {}) {
  Problem p;
  p.kind = kind;
  p.text = text;
  p.detail = detail;
  return p;
}

}  // namespace

bool is_area_statement(std::string_view keyword) { return find_statement(keyword) != nullptr; }

std::span<const std::string_view> menu_options() { return kMenuOptions; }

std::span<const std::string_view> area_types() { return kAreaTypes; }

std::string_view statement_form(std::string_view keyword) {
  const Statement* s = find_statement(keyword);
  return s == nullptr ? std::string_view() : s->form;
}

void check_arguments(std::string_view keyword, std::string_view arguments,
                     const std::function<void(Problem)>& report) {
  const Statement* statement = find_statement(keyword);
  if (statement == nullptr) return;
  const std::vector<std::string_view> words = words_of(arguments);
  if (base::equal_upper(keyword, "Type")) {
    for (const std::string_view word : words) {
      if (!in_list(kAreaTypes, word)) report(fault(ProblemKind::kUnknownType, word));
    }
    return;
  }
  // The option of an Override is the second word: checked when it is there, before what may be
  // missing behind it.
  if (base::equal_upper(keyword, "Override") && words.size() >= 2 &&
      !in_list(kMenuOptions, words[1])) {
    report(fault(ProblemKind::kUnknownOption, words[1], option_ending_in(words[1])));
  }
  if (words.size() < statement->required) {
    report(fault(ProblemKind::kMissingArgument, keyword,
                 argument_names(statement->form)[words.size()]));
  }
}

}  // namespace areas::ctl
