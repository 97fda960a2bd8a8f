"""The install run typed key by key in a real terminal, then a check run on the file it wrote.
The configuration is checked byte for byte, the check run's screen row by row."""

import os
import shutil
import sys
import tempfile
import unittest

from tmux_harness import Session

TAVRIN = None
VERSION = b"V1.20.\xe14 for OS/2"


class InstallThenCheck(unittest.TestCase):
    def setUp(self):
        self.bbs = tempfile.mkdtemp(prefix="tavrin-e2e-install-")
        self.addCleanup(shutil.rmtree, self.bbs, True)

    def path(self, name):
        return os.path.join(self.bbs, name)

    def answer(self, s, prompt, text):
        s.wait_for(prompt.rstrip())
        # One key at a time, as a sysop types; an umlaut arrives as UTF-8 and is kept as code page 437.
        for ch in text:
            s.type(ch)
        s.press("Enter")

    def test_install_then_check(self):
        with open(self.path("FILEAREA.CTL"), "wb") as f:
            f.write(b"FileArea Games\r\n    Desc      Games\r\nEnd FileArea\r\n\r\n")

        s = Session([TAVRIN, "/i"], cwd=self.bbs)
        self.addCleanup(s.close)
        s.wait_for("Are you sure to write a new config file ? [y/n]")
        s.type("y")
        self.answer(s, "name of config-file [ENTER=TAVR.CFG]:", "")
        self.answer(s, "Your name                           :", "Jörg Sysop")
        self.answer(s, 'Maximus (BBS) path [with "\\"!]      :', self.bbs + "/")
        self.answer(s, "output file [FILEAREA.CTL]          :", "1 FILEAREA.CTL")
        self.answer(s, "Upload path                         :", "/bbs/upload/")
        self.answer(s, "Filebase path                       :", "/bbs/files/")
        self.answer(s, "Maximus version [3=3.xx/2=2.xx/NG]  :", "3")
        self.answer(s, "security level                      :", "Normal")
        s.wait_for("optional settings                   : STANDARD")
        self.assertEqual(0, s.wait_exit(timeout=20))
        self.assertTrue(s.terminal_restored(), s.stty_after())
        rows = s.rows()
        self.assertIn("Writing config file... Done.", rows)

        lines = [
            b";Quorvel " + VERSION,
            None,  # the maker's notice
            b"",
            b";created by Tavrin/INSTALL " + VERSION,
            b"NAME J\x94rg Sysop",
            b"BBSPATH " + self.bbs.encode() + b"/",
            b"OUTPUT_FILE 1 FILEAREA.CTL",
            b"UPLOAD_PATH /bbs/upload/",
            b"FILEBASE_PATH /bbs/files/",
            b"",
            b"VERSION 3",
            b"ACS Normal",
            b"ASK_ACS NO",
            b"ASK_UL_PATH NO",
            b"ASK_FL_PATH NO",
            b"CHECK_FCTL YES",
            b"ADD_FB_PATH NO",
            b"FD-SUPPORT NO",
            b"",
            b"[EOF]",
        ]
        with open(self.path("tavr.cfg"), "rb") as f:
            written = f.read()
        # A new file on Linux: LF alone, as Maximus for Linux and every Linux tool reads it.
        self.assertTrue(written.endswith(b"\n"))
        self.assertNotIn(b"\r", written)
        got = written[:-1].split(b"\n")
        self.assertEqual(len(lines), len(got))
        self.assertTrue(got[1].startswith(b";"), got[1])
        for want, line in zip(lines, got):
            if want is not None:
                self.assertEqual(want, line)

        c = Session([TAVRIN, "/check"], cwd=self.bbs)
        self.addCleanup(c.close)
        self.assertEqual(0, c.wait_exit(timeout=30))
        self.assertEqual("■ Tavrin {Quorvel} V1.20.ß4 for OS/2", c.row(1))
        self.assertEqual("Reading TAVR.CFG ... Done.", c.row(4))
        self.assertEqual("Checking config  ... END", c.row(5))
        self.assertEqual("■ 1. FileArea : Games", c.row(7))
        self.assertEqual({10}, c.row_colours(7))
        self.assertIn("No errors found!", c.rows())
        self.assertTrue(c.terminal_restored(), c.stty_after())


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
