"""The area editor on the NG demo BBS (Maximus NG, an areas.toml) in a real terminal, started as the
README says (scripts/demo ng): the listing shows the full names, the version line "NG", one area
goes into the division "utils" (typed in capitals) behind its last area, then "0". The areas.toml,
the backup tavr.$$$ (the old file byte for byte) and the log are checked byte for byte, and
`tavrin /verify` then finds nothing wrong. One run only: start-up pauses are real."""

import glob
import os
import shutil
import sys
import tempfile
import unittest

from tmux_harness import Session, run_plain

TAVRIN = None
TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
AREAS = os.path.join("config", "areas", "file", "areas.toml")


class EditorOnTheNgDemo(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tavrin-e2e-ng-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        with open(os.path.join(TOP, "demo-ng", AREAS), "rb") as f:
            self.original = f.read()

    def read(self, name):
        with open(os.path.join(self.bbs, name), "rb") as f:
            return f.read()

    def answer(self, s, prompt, text):
        s.wait_for(prompt.rstrip())
        s.type(text)
        s.press("Enter")

    def test_ng_demo_area_then_verify(self):
        s = Session(["bash", os.path.join(TOP, "scripts", "demo"), "ng"],
                    env={"TMPDIR": self.tmp, "TAVRIN": os.path.abspath(TAVRIN)})
        self.addCleanup(s.close)

        s.wait_for("Your BBS (Maximus) version: NG", timeout=40)
        s.wait_for("Press [ENTER] for start or [0] for end", timeout=20)
        scratch = glob.glob(os.path.join(self.tmp, "tavrin-demo.*"))
        self.assertEqual(1, len(scratch), scratch)
        self.bbs = scratch[0]

        s.press("Enter")
        self.answer(s, "Name of filedivision      : ", "UTILS")
        self.answer(s, "Name of filearea (short!) : ", "zip")
        self.answer(s, "Description               : ", "Packer für alle")
        self.answer(s, "Download directory        : ", "/srv/files/utils/zip")
        s.wait_for("Done!")
        self.assertEqual("Writing filearea ...", s.row(9))
        s.press("0")
        s.wait_for("Thanks for using Tavrin {Quorvel}!")
        self.assertEqual(0, s.wait_exit())
        self.assertEqual("ERR-CODE[]: NONE ══> OK!", s.row(3))

        table = ("[[area]]\n"
                 "name = \"zip\"\n"
                 "description = \"Packer für alle\"\n"
                 "acs = \"Demo\"\n"
                 "menu = \"\"\n"
                 "division = \"utils\"\n"
                 "download = \"/srv/files/utils/zip\"\n"
                 "upload = \"/var/max/files/upload\"\n"
                 "filelist = \"\"\n"
                 "barricade = \"\"\n"
                 "types = []\n").encode()
        # Behind the last area of "utils", the demo file's last table: set apart by an empty line.
        self.assertEqual(self.original + b"\n" + table, self.read(AREAS))
        self.assertEqual(self.original, self.read("tavr.$$$"))
        self.assertEqual(b"*******************\n"
                         b"* Quorvel LogFile *\n"
                         b"*******************\n"
                         b"\n"
                         b"\n"
                         b"name of filearea: zip (Packer f\x81r alle) [PATH: /SRV/FILES/UTILS/ZIP]\n",
                         self.read("tavrin.log"))

        self.assertEqual((b"1 areas.toml file checked, no problems found.\n", b"", 0),
                         run_plain(TAVRIN, ["/verify"], self.bbs))


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
