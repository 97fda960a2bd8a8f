"""/scan, /import and /verify as a sysop runs them from a shell, on a generated tree of a few
hundred directories: `tavrin /scan DIR > areas.csv`, then `tavrin /import areas.csv`, then
`tavrin /verify`. They are plain-text modes: no terminal, no pauses, standard input closed."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TAVRIN = None


def run(args, cwd, **kwargs):
    return subprocess.run([TAVRIN] + args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60, **kwargs)


class ScanImportVerify(unittest.TestCase):
    def setUp(self):
        self.bbs = tempfile.mkdtemp(prefix="tavrin-e2e-scan-")
        self.addCleanup(shutil.rmtree, self.bbs, True)
        # 300 directories with a file each, some with names Maximus would not take as they are,
        # and some empty ones between them.
        cd = os.path.join(self.bbs, "files", "cdrom")
        for i in range(100):
            for kind in ("games", "util", "Text Files"):
                d = os.path.join(cd, kind, "v%d.%d" % (i // 10, i % 10))
                os.makedirs(d)
                with open(os.path.join(d, "file%d.zip" % i), "wb") as f:
                    f.write(b"x")
            os.makedirs(os.path.join(cd, "empty", str(i)))
        with open(os.path.join(self.bbs, "tavr.cfg"), "w") as f:
            f.write("NAME Sysop\nBBSPATH ./\nOUTPUT_FILE 1 FILEAREA.CTL\nFILEBASE_PATH files/\n"
                    "ADD_FB_PATH YES\nUPLOAD_PATH files/upload/\nVERSION 3\nACS Demo\nLOGFILE tavrin.log\n")
        with open(os.path.join(self.bbs, "FILEAREA.CTL"), "w") as f:
            f.write("% the BBS's areas\n\n")

    def test_scan_then_import_then_verify(self):
        scan = run(["/scan", "files/cdrom"], self.bbs)
        self.assertEqual(0, scan.returncode, scan.stderr)
        rows = scan.stdout.decode().splitlines()
        self.assertEqual("name,desc,download,division", rows[0])
        self.assertEqual(301, len(rows))
        self.assertIn(b"300 rows written", scan.stderr)
        with open(os.path.join(self.bbs, "areas.csv"), "wb") as f:
            f.write(scan.stdout)

        imported = run(["/import", "areas.csv"], self.bbs)
        self.assertEqual(0, imported.returncode, imported.stdout + imported.stderr)
        out = imported.stdout.decode().splitlines()
        # Each area by the full name the BBS knows it by, in the table's order; the summary last.
        self.assertEqual(["areas.csv:%d: added as %s" % (n + 2, row.split(",")[0])
                          for n, row in enumerate(rows[1:])], out[:-1])
        self.assertEqual("tavrin /import: 300 areas added to ./FILEAREA.CTL (300).", out[-1])
        with open(os.path.join(self.bbs, "FILEAREA.CTL"), "rb") as f:
            ctl = f.read()
        self.assertEqual(300, ctl.count(b"\nEnd FileArea\n"))
        with open(os.path.join(self.bbs, "tavrin.log"), "rb") as f:
            self.assertEqual(300, f.read().count(b"name of filearea: "))

        verify = run(["/verify"], self.bbs)
        self.assertEqual(b"1 control file checked, no problems found.\n", verify.stdout)
        self.assertEqual(0, verify.returncode)

        # The same table again: every name is taken now, and nothing more is written.
        again = run(["/import", "areas.csv"], self.bbs)
        self.assertEqual(1, again.returncode)
        self.assertIn(b"already an area", again.stdout)
        with open(os.path.join(self.bbs, "FILEAREA.CTL"), "rb") as f:
            self.assertEqual(ctl, f.read())
        # And a new scan finds no directory that is not an area yet.
        self.assertEqual(b"name,desc,download,division\n", run(["/scan", "files/cdrom"], self.bbs).stdout)


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
