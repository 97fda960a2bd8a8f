#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/models.h"
#include "shell/listing_screen.h"
#include "shell/run.h"
#include "shell/screen_layout.h"

namespace fuzz {

namespace {

// The shown name when `line` is an area header line, by the four patterns in their order.
std::optional<std::string> model_area_name(const std::string& line) {
  const std::string u = model_upstr(line);
  if (u.size() >= 8 && u.compare(0, 8, "FILEAREA") == 0)
    return line.size() > 9 ? line.substr(9) : "";
  if (u.size() >= 9 && u.compare(1, 8, "FILEAREA") == 0)
    return line.substr(0, 1) + (line.size() > 10 ? line.substr(10) : "");
  if (u.size() >= 4 && u.compare(0, 4, "AREA") == 0) return line.size() > 5 ? line.substr(5) : "";
  if (u.size() >= 5 && u.compare(1, 4, "AREA") == 0)
    return line.substr(0, 1) + (line.size() > 6 ? line.substr(6) : "");
  return std::nullopt;
}

// The scripted terminal that keeps the listing rows at every pause: what the sysop sees while an
// area stands there.
class ListingRowsAtPauses : public base::term::ScriptedTerminal {
 public:
  void delay(int ms, base::term::Wake wake) override {
    std::string rows;
    for (int y = shell::kStatusRow; y <= base::term::Screen::kRows; ++y)
      rows += screen().row_text(y);
    seen.push_back(rows);
    ScriptedTerminal::delay(ms, wake);
  }
  std::vector<std::string> seen;
};

}  // namespace

std::string check_area_listing(std::string_view data) {
  base::write_file_bytes("FILEAREA.CTL", data);
  ListingRowsAtPauses term;
  base::term::Console con(term);
  con.textcolor(shell::kLightRed);
  bool returned = false;
  bool found = false;
  const shell::Outcome out = shell::run_to_end(con, [&] {
    found = shell::show_area_listing(con, "FILEAREA.CTL", shell::kStatusRow);
    returned = true;
  });
  remove_file("FILEAREA.CTL");
  if (out.exit_code != 0 || !out.error_line.empty() || !returned)
    return "the listing ended the program with " + outcome_text(out);

  // The model: "%" comments passed over, then the four header patterns.
  std::vector<std::string> names;
  for (const std::string& line : model_handed_lines(data, '%')) {
    if (auto name = model_area_name(line)) names.push_back(*name);
  }

  // The pace: 50 ms an area while the whole listing stays within 2 s, else the 2 s shared out in
  // whole milliseconds; of more than 2000 areas every n-th is shown (n = areas / 2000, rounded
  // up), and the last one in any case.
  const std::size_t every = std::max<std::size_t>(1, (names.size() + 1999) / 2000);
  std::vector<std::size_t> shown_areas;  // from 0
  for (std::size_t i = every - 1; i < names.size(); i += every) shown_areas.push_back(i);
  if (!names.empty() && (shown_areas.empty() || shown_areas.back() != names.size() - 1))
    shown_areas.push_back(names.size() - 1);
  const int pause = shown_areas.empty()
                        ? 0
                        : static_cast<int>(std::min<std::size_t>(50, 2000 / shown_areas.size()));
  std::vector<int> want_delays(shown_areas.size(), pause);
  if (names.empty()) want_delays.push_back(500);
  if (term.delays() != want_delays)
    return "listed " + std::to_string(term.delays().size()) + " areas (the first pause " +
           (term.delays().empty() ? std::string("none") : std::to_string(term.delays()[0])) +
           "), want " + std::to_string(shown_areas.size()) + " of " + std::to_string(names.size()) +
           " at " + std::to_string(pause) + " ms";
  if (found != !names.empty()) return "the listing reports the wrong finding";

  // Every area shown as it stood on the listing rows during its pause, not only the last one.
  for (std::size_t k = 0; k < shown_areas.size(); ++k) {
    const std::size_t i = shown_areas[k];
    const std::string shown = cut("\xFE " + std::to_string(i + 1) +
                                  ". FileArea : " + model_escaped(names[i]) + std::string(39, ' '));
    if (term.seen[k].compare(0, shown.size(), shown) != 0)
      return "area " + std::to_string(i + 1) + " shows as " +
             show(term.seen[k].substr(0, shown.size())) + ", want " + show(shown);
  }
  return "";
}

}  // namespace fuzz
