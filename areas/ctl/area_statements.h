#ifndef AREAS_CTL_AREA_STATEMENTS_H_
#define AREAS_CTL_AREA_STATEMENTS_H_

#include <functional>
#include <span>
#include <string_view>

#include "areas/ctl/control_file.h"

// The statements Maximus 3.xx knows inside a FileArea block, and what its control-file compiler
// asks of their arguments (the words after the keyword, parted by blanks and tabs, on the line as
// cut at its first "%" or ";"):
//
//   Override <menu> <option> <acs> [letter]   the option one of the menu options below
//   Type <word>...                            each word one of the area types below
//   Barricade <menu> <file>
//   MenuName <menu> <name>
//
// Words are compared without regard to case. Further words behind those asked for are passed
// over, and the other statements take any arguments.

namespace areas::ctl {

/// True when `keyword` is a statement of a 3.xx area block.
bool is_area_statement(std::string_view keyword);

/// The menu options Maximus knows as the <option> of an Override, in lower case.
std::span<const std::string_view> menu_options();

/// The words Maximus knows after Type, as its manual writes them.
std::span<const std::string_view> area_types();

/// The whole form of the statement `keyword` ("Override <menu> <option> <acs> [letter]"), or ""
/// for a statement whose arguments are not checked.
std::string_view statement_form(std::string_view keyword);

/// Reports each fault of the arguments of the area statement `keyword`: kMissingArgument (text:
/// the keyword as written, detail: the first argument missing, as the form names it),
/// kUnknownOption (text: the option, detail: the option that ends in "_" and that word, if any)
/// and kUnknownType (text: the word). `arguments` is what follows the keyword on the cut line.
/// Only kind, text and detail are set.
void check_arguments(std::string_view keyword, std::string_view arguments,
                     const std::function<void(Problem)>& report);

}  // namespace areas::ctl

#endif  // AREAS_CTL_AREA_STATEMENTS_H_
