#ifndef CONFIG_SYNTAX_H_
#define CONFIG_SYNTAX_H_

#include <cstddef>
#include <string_view>

namespace config {

/// Which Maximus reads the files Tavrin writes: 2.xx control files ("Area" blocks), 3.xx control
/// files ("FileArea" blocks, file divisions), or an areas.toml of Maximus NG.
enum class Syntax { kMax2, kMax3, kNg };

/// The label of `syntax` on the editor's status line.
inline const char* label_of(Syntax syntax) {
  switch (syntax) {
    case Syntax::kMax2:
      return "[1.xx/2.xx]";
    case Syntax::kMax3:
      return "[3.xx or newer]";
    case Syntax::kNg:
      return "NG";
  }
  return "";
}

/// True when the output file `name` is an areas.toml file of Maximus NG: it ends in ".toml", in
/// any case, whatever VERSION says.
inline bool is_toml_name(std::string_view name) {
  constexpr std::string_view kSuffix = ".toml";
  if (name.size() < kSuffix.size()) return false;
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    char c = name[name.size() - kSuffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace config

#endif  // CONFIG_SYNTAX_H_
