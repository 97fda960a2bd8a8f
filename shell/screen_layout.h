#ifndef SHELL_SCREEN_LAYOUT_H_
#define SHELL_SCREEN_LAYOUT_H_

// The screens' geometry, colours and pauses in one place. Positions are (column, row) from 1 on
// the 80 x 25 screen; pauses are milliseconds and belong to the program's behaviour.

#include "base/term/console.h"

namespace shell {

/// A window of the console: columns x1 to x2, rows y1 to y2.
struct Window {
  int x1, y1, x2, y2;
};

/// The whole screen, and the area editor's work window (the form and its results).
inline constexpr Window kWholeScreen{1, 1, 80, 25};
inline constexpr Window kWorkWindow{1, 4, 65, 14};

/// Makes `w` the console's window.
inline void to_window(base::term::Console& con, const Window& w) {
  con.window(w.x1, w.y1, w.x2, w.y2);
}

/// The PC text colours the screens use.
enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kLightGrey = 7,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// Rows.
inline constexpr int kStatusRow = 16;       ///< the editor's status line, where the listing shows
inline constexpr int kCheckMessageRow = 6;  ///< the check run's row for the reader's texts
inline constexpr int kCheckListingRow = 7;  ///< the check run's row for the area listing
inline constexpr int kVersionHintRow = 19;  ///< the editor's row for the second version text
inline constexpr int kFarewellRow = 20;     ///< where the cursor goes before a run ends

// The editor's frame and status line (widths in characters).
inline constexpr int kFrameWidth = 79;         ///< the title bars and the lines of the frame
inline constexpr int kStatusLabelDashes = 71;  ///< the dashes behind "─status:" (1 + 7 + 71 = 79)
inline constexpr int kWelcomeWidth = 67;       ///< the welcome text on the status line
inline constexpr int kStatusWidth = 60;        ///< a status message
inline constexpr int kListingStatusWidth =
    61;  ///< "■ Tavrin is reading your FILEAREA.CTL now. ..."
inline constexpr int kStartPromptWidth = 63;   ///< the start prompt
inline constexpr int kFirstGoodbyeWidth = 62;  ///< "Thanks for using Quorvel!"
inline constexpr int kNextPromptWidth = 60;    ///< the prompt after a cycle
inline constexpr int kLastGoodbyeWidth = 59;   ///< "Thanks for using Tavrin {Quorvel}!"
inline constexpr int kVersionBlanks = 15;      ///< behind the version label
// The output-file choice: the menu's blanks on the status line, and where the answer to the index
// prompt (28 characters) stands in the work window's first line.
inline constexpr int kMenuClearWidth = 63;
inline constexpr int kMenuEntryClearWidth = 62;
inline constexpr int kIndexAnswerColumn = 28;
inline constexpr int kIndexAnswerBlanks = 27;

// Pauses of the area editor.
inline constexpr int kFramePauseMs = 1000;
inline constexpr int kStatusPauseMs = 900;
inline constexpr int kAccessPauseMs = 1000;
inline constexpr int kAfterListingPauseMs = 100;
inline constexpr int kVersionPauseMs = 1200;
inline constexpr int kCrLfNoticePauseMs = 2000;
inline constexpr int kRefusalPauseMs = 650;
inline constexpr int kNextCyclePauseMs = 200;
inline constexpr int kGoodbyePauseMs = 1600;
// Pauses of the area listing: each area for 50 ms, the whole listing for 2 s at the most.
inline constexpr int kAreaPauseMs = 50;
inline constexpr long kListingBudgetMs = 2000;
inline constexpr int kNoAreaPauseMs = 500;
// Pauses of the version refusal.
inline constexpr int kVersionTextPauseMs = 2500;
inline constexpr int kVersionHintPauseMs = 1000;
// Pauses of the check run, the install run and the help screens.
inline constexpr int kCheckReadingPauseMs = 2500;
inline constexpr int kCheckBarStepMs = 800;
inline constexpr int kInstallTitlePauseMs = 1000;
inline constexpr int kInstallStandardPauseMs = 3000;
inline constexpr int kInstallWritingPauseMs = 2000;
inline constexpr int kHelpPauseMs = 600;
inline constexpr int kParameterErrorPauseMs = 500;

}  // namespace shell

#endif  // SHELL_SCREEN_LAYOUT_H_
