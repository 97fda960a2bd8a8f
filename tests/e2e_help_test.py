"""The help and parameter error screens in a real terminal: glyphs, colours, exit code, modes."""

import shlex
import sys
import unittest

from tmux_harness import Session

TAVRIN = None
TITLE = "■ Tavrin {Quorvel} V1.20.ß4 for OS/2"


class ScreenTest(unittest.TestCase):
    def run_to_end(self, *args, exit_code=0):
        # Old text in the terminal must not show through a screen the program cleared.
        command = "printf 'OLD SHELL TEXT %%s\\n' 1 2 3 4 5 6 7 8 9 10 11 12; exec %s" % " ".join(
            shlex.quote(a) for a in (TAVRIN, *args))
        s = Session(command)
        self.addCleanup(s.close)
        self.assertEqual(exit_code, s.wait_exit())
        self.assertNotIn("OLD SHELL TEXT", s.text())
        # Back in the modes the shell had: echo, line editing and signal keys on again.
        self.assertTrue(s.terminal_restored(), s.stty_after())
        for mode in ("echo", "icanon", "isig", "icrnl", "ixon"):
            self.assertIn(" %s " % mode, " " + s.stty_after().replace("\n", " "))
        return s

    def assert_row(self, s, y, text, colour):
        self.assertEqual(text, s.row(y), "row %d" % y)
        if text.strip():
            self.assertEqual({colour}, s.row_colours(y), "colours of row %d" % y)

    def test_help_screen(self):
        s = self.run_to_end("/?")
        self.assert_row(s, 1, TITLE, 11)
        self.assertTrue(s.row(2), "the notice line")
        self.assertEqual({11}, s.row_colours(2))
        self.assert_row(s, 3, "", 14)
        self.assert_row(s, 4, "parameters:", 14)
        self.assert_row(s, 5, "═" * 11, 9)
        self.assert_row(s, 6, '  All parameters can be used with "-" or "/" !!!', 12)
        self.assert_row(s, 7, "", 12)
        options = [
            "     <NO SETTING>   : normal start of Tavrin",
            "     /cfg=<file>    : path\\filename of cfg-file [optional!]",
            "     /?             : show this help screen",
            "     /i             : start Tavrin INSTALL",
            "     /cf            : start Tavrin and create a FILEAREA.CTL!",
            "     /check         : check all settings in TAVR.CFG",
            "     /verify        : check the control files as Maximus reads them",
            "     /scan <dir>    : list the new areas of a directory tree as CSV",
            "     /import <csv>  : add all areas of a CSV table; /export <file> makes one",
        ]
        for y, text in enumerate(options, start=8):
            self.assert_row(s, y, text, 10)
        self.assertEqual("", s.row(17))
        # The contact block: a heading underlined with "═" as long as it, then contact lines;
        # the screen is full and nothing scrolled.
        heading = s.row(18)
        self.assertTrue(heading)
        self.assertEqual({14}, s.row_colours(18))
        self.assert_row(s, 19, "═" * len(heading), 9)
        self.assertEqual("", s.row(20))
        for y in range(21, 25):
            self.assertEqual({13}, s.row_colours(y), "row %d" % y)
        self.assertEqual("", s.row(25))
        # Light grey on black everywhere the program wrote, the glyphs as single cells.
        self.assertEqual("■", s.cell(1, 1).char)
        self.assertEqual(" ", s.cell(2, 1).char)
        self.assertTrue(all(c.background == 0 for c in s.cells(1)))
        self.assertTrue(s.cell(1, 1).bold, "bright colours are sent as bold")
        # The screen stays, with the cursor where the program left it: behind the last line end.
        self.assertEqual((1, 25), s.cursor())

    def test_parameter_error_screen(self):
        s = self.run_to_end("/x", exit_code=64)  # a refusal: scripts must see it
        self.assert_row(s, 1, TITLE, 11)
        self.assertEqual({11}, s.row_colours(2))
        self.assertEqual("■ ERROR[54]: parameter error! - Please check your settings ...", s.row(4))
        colours = [c.colour for c in s.cells(4)]
        self.assertEqual([12] * 13, colours[:13])
        self.assertEqual({14}, {c.colour for c in s.cells(4)[13:62]})
        self.assert_row(s, 5, "             See TAVR.DOK for help!", 14)
        for y in range(6, 26):
            self.assertEqual("", s.row(y))


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
