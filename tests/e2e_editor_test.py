"""The area editor on the demo BBS in a real terminal, started as the README says (scripts/demo):
one area inserted into its division (its path typed with an umlaut, written as the UTF-8 the
terminal sent), one refused for a "." in its name, one refused for a division the file does not
have, the same put at the top level with "." behind the last line, then "0". The control file, the
backup tavr.$$$ and
the log are checked byte for byte, and `tavrin /verify` then finds nothing wrong with the control
file. One run only: start-up pauses are real."""

import glob
import os
import shutil
import sys
import tempfile
import unittest

from tmux_harness import Session, run_plain

TAVRIN = None
TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
BACKUP_LINE = b"%backup-file created by Tavrin V1.20.\xe14 for OS/2\n"


def block(name, desc, download):
    """The 3.xx block the demo's settings give: ACS, file-base path and upload path from tavr.cfg."""
    return (b"FileArea " + name + b"\n"
            b"    ACS       Demo\n"
            b"    Desc      " + desc + b"\n"
            b"    Download  files/" + download + b"\n"
            b"    Upload    files/upload/\n"
            b"End FileArea\n"
            b"\n")


class EditorOnTheDemoBbs(unittest.TestCase):
    def setUp(self):
        # scripts/demo makes its scratch copy under TMPDIR: here, so the test finds and removes it.
        self.tmp = tempfile.mkdtemp(prefix="tavrin-e2e-demo-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        with open(os.path.join(TOP, "demo", "FILEAREA.CTL"), "rb") as f:
            self.original = f.read()

    def read(self, name):
        with open(os.path.join(self.bbs, name), "rb") as f:
            return f.read()

    def answer(self, s, prompt, text):
        s.wait_for(prompt.rstrip())  # the screen rows come without trailing blanks
        s.type(text)
        s.press("Enter")

    def cycle(self, s, division, name, desc, download):
        """ENTER at the prompt, then the form's four answers."""
        s.press("Enter")
        self.answer(s, "Name of filedivision      : ", division)
        self.answer(s, "Name of filearea (short!) : ", name)
        self.answer(s, "Description               : ", desc)
        self.answer(s, "Download directory        : ", download)

    def test_demo_areas_then_verify(self):
        s = Session(["bash", os.path.join(TOP, "scripts", "demo")],
                    env={"TMPDIR": self.tmp, "TAVRIN": os.path.abspath(TAVRIN)})
        self.addCleanup(s.close)

        # Start-up: frame, settings, access test, the demo's three areas, the version line.
        s.wait_for("Press [ENTER] for start or [0] for end", timeout=40)
        scratch = glob.glob(os.path.join(self.tmp, "tavrin-demo.*"))
        self.assertEqual(1, len(scratch), scratch)
        self.bbs = scratch[0]
        self.assertEqual("Tavrin {Quorvel} V1.20.ß4 for OS/2", s.row(1))
        self.assertEqual({11}, s.row_colours(1))
        self.assertEqual(1, s.cell(1, 1).background)
        self.assertEqual("═" * 79, s.row(3))
        self.assertEqual("─status:" + "─" * 71, s.row(15))
        self.assertEqual({7}, s.row_colours(16))
        self.assertEqual("─" * 79, s.row(17))

        # First area: into the division "games" (typed in capitals), a description and a path with
        # an umlaut typed on the keyboard. Maximus will know it as games.new.
        self.cycle(s, "GAMES", "new", "Schöne Spiele", "games/grün/")
        s.wait_for("Press [ENTER] for start or [0] for end !")
        self.assertEqual([
            "Name of filedivision      : GAMES",
            "Name of filearea (short!) : new",
            "Description               : Schöne Spiele",
            "Download directory        : games/grün/",
            "",
            "Writing filearea ...",
            "",
            "Done!",
            "Full name on the BBS      : games.new",
        ], s.rows()[3:12])
        self.assertEqual({13}, s.row_colours(11))
        self.assertEqual({15, 10}, s.row_colours(12))
        self.assertEqual({14}, s.row_colours(9))
        self.assertEqual({15, 13}, s.row_colours(4))

        # Second area: the full name typed as the name. Refused with its reason; nothing written.
        self.cycle(s, "games", "games.old", "Old games", "games/old/")
        # The status line still shows the prompt of the cycle before: wait for the reason itself.
        s.wait_for("Can't create filearea.")
        self.assertEqual("Can't create filearea. - input procedure failed!", s.row(9))
        self.assertEqual({12}, s.row_colours(9))
        # Wider than the work window: broken between two words.
        self.assertEqual(['name "games.old": no "." - in a division Maximus adds "games."',
                          "itself"], [s.row(10), s.row(11)])
        self.assertEqual({14}, s.row_colours(10))

        # Third area: a division that the file does not have. Refused, the reason naming those it has.
        self.cycle(s, "comms", "fido", "Fido nodelists", "comms/fido/")
        s.wait_for('division "comms": not in FILEAREA.CTL, which has games, utils')
        self.assertEqual("Name of filedivision      : comms", s.row(4))

        # A form begun and left: the status line says how; Escape on the empty name line (a lone
        # ESC, which the terminal reads after its silence) ends the form with nothing written.
        s.press("Enter")
        self.answer(s, "Name of filedivision      : ", "games")
        s.wait_for("[ESC] clears a line - on an empty line it leaves the form")
        s.wait_for("Name of filearea (short!) :")
        s.press("Escape")
        s.wait_until(lambda: s.row(4) == "" and s.row(16) == "Press [ENTER] for start or [0] for end !",
                "the form left")

        # Fourth: "." puts it at the top level on purpose, at the end of the file.
        self.cycle(s, ".", "fido", "Fido nodelists", "comms/fido/")
        # The work window was cleared for this cycle: its rows are this area's alone.
        s.wait_for("Name of filedivision      : .")
        s.wait_for("Done!")
        self.assertEqual("Name of filearea (short!) : fido", s.row(5))
        s.press("0")
        s.wait_for("Thanks for using Tavrin {Quorvel}!")
        self.assertEqual(0, s.wait_exit())
        self.assertEqual("PROGRAMM STOPPED!", s.row(1))
        self.assertEqual("ERR-CODE[]: NONE ══> OK!", s.row(3))
        self.assertEqual("PRG-LOG   : ---", s.row(4))
        self.assertTrue(s.terminal_restored(), s.stty_after())

        division = b"FileDivisionBegin games Demo games.bbs Games for DOS and OS/2\n"
        head, tail = self.original.split(division)
        # The description in code page 437, as callers see it; the path as the terminal sent it
        # (UTF-8), the name of the directory on disk.
        first = block(b"new", b"Sch\x94ne Spiele", "games/grün/".encode())
        after_first = head + division + first + tail
        second = block(b"fido", b"Fido nodelists", b"comms/fido/")
        self.assertEqual(after_first + second, self.read("FILEAREA.CTL"))
        # The backup holds the file as the last insertion found it.
        self.assertEqual(after_first + b"\n" + BACKUP_LINE, self.read("tavr.$$$"))
        self.assertEqual(b"*******************\n"
                         b"* Quorvel LogFile *\n"
                         b"*******************\n"
                         b"\n"
                         b"\n"
                         b"name of filearea: new (Sch\x94ne Spiele) [PATH: GAMES/GR\x9aN/]\n"
                         b"name of filearea: fido (Fido nodelists) [PATH: COMMS/FIDO/]\n",
                         self.read("tavrin.log"))
        # Nothing else was left behind in the BBS directory.
        self.assertEqual(["FILEAREA.CTL", "tavr.$$$", "tavr.cfg", "tavrin.log"], sorted(os.listdir(self.bbs)))

        # Maximus's compiler would read every area as typed: /verify finds nothing.
        self.assertEqual((b"1 control file checked, no problems found.\n", b"", 0),
                         run_plain(TAVRIN, ["/verify"], self.bbs))


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
