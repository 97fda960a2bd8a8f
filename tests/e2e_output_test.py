"""The plain-text modes of the real program against outputs that fail and inputs without end:
standard output on a full disk (/dev/full) or into a pipe nobody reads, standard error the same,
and /import of a device or of a table with a field of 100 MB, through a pipe."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

TAVRIN = None
OUTPUT_FAILED = 74


class OutputFailures(unittest.TestCase):
    def setUp(self):
        self.bbs = tempfile.mkdtemp(prefix="tavrin-e2e-output-")
        self.addCleanup(shutil.rmtree, self.bbs, True)
        os.makedirs(os.path.join(self.bbs, "files", "games"))
        with open(os.path.join(self.bbs, "files", "games", "a.zip"), "wb") as f:
            f.write(b"x")
        with open(os.path.join(self.bbs, "tavr.cfg"), "w") as f:
            f.write("NAME Sysop\nBBSPATH ./\nOUTPUT_FILE 1 FILEAREA.CTL\nFILEBASE_PATH files/\n"
                    "UPLOAD_PATH files/upload/\nVERSION 3\nACS Demo\nLOGFILE tavrin.log\n")
        with open(os.path.join(self.bbs, "FILEAREA.CTL"), "w") as f:
            f.write("FileArea old\n    Download  files/old/\nEnd FileArea\n\n")
        with open(os.path.join(self.bbs, "areas.csv"), "w") as f:
            f.write("name,desc,download\nnew,New,files/new/\n")
        # Each mode with what it writes to standard output.
        self.modes = {
            "scan": ["/scan", "files"],
            "import": ["/import", "areas.csv"],
            "verify": ["/verify"],
            "help": ["--help"],
            "version": ["--version"],
        }

    def run_tavrin(self, args, stdout, stderr, stdin=subprocess.DEVNULL):
        return subprocess.run([TAVRIN] + args, cwd=self.bbs, stdin=stdin, stdout=stdout, stderr=stderr,
                              timeout=60).returncode

    def test_standard_output_on_a_full_disk(self):
        for mode, args in self.modes.items():
            with self.subTest(mode), open("/dev/full", "wb") as full:
                proc = subprocess.run([TAVRIN] + args, cwd=self.bbs, stdin=subprocess.DEVNULL,
                                      stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(OUTPUT_FAILED, proc.returncode, proc.stderr)
                self.assertTrue(proc.stderr.endswith(
                    b"tavrin: standard output could not be written (No space left on device)\n"), proc.stderr)

    # A reader that went away: SIGPIPE would end the run without a word; it is an error instead.
    def test_standard_output_into_a_closed_pipe(self):
        for mode, args in self.modes.items():
            with self.subTest(mode):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    proc = subprocess.run([TAVRIN] + args, cwd=self.bbs, stdin=subprocess.DEVNULL,
                                          stdout=write_end, stderr=subprocess.PIPE, timeout=60)
                finally:
                    os.close(write_end)
                self.assertEqual(OUTPUT_FAILED, proc.returncode, proc.stderr)
                self.assertIn(b"tavrin: standard output could not be written (Broken pipe)\n", proc.stderr)

    # /scan writes its notes to standard error; when that fails nothing can be said, but the exit
    # code still tells.
    def test_standard_error_on_a_full_disk(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(OUTPUT_FAILED, self.run_tavrin(["/scan", "files"], subprocess.DEVNULL, full))
            self.assertEqual(OUTPUT_FAILED, self.run_tavrin(["/import", "missing.csv"], subprocess.DEVNULL, full))

    def test_import_of_a_device_is_refused_at_once(self):
        proc = subprocess.run([TAVRIN, "/import", "/dev/zero"], cwd=self.bbs, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=10)
        self.assertEqual(2, proc.returncode)
        self.assertIn(b"/dev/zero: cannot be read (a device, not a table", proc.stderr)

    # 100 MB in one field through a pipe: refused on the field's line long before the writer is
    # done, so the writer finds the pipe closed.
    def test_a_100_mb_field_through_a_pipe_is_refused_with_its_line(self):
        written = [0]
        with subprocess.Popen([TAVRIN, "/import", "-"], cwd=self.bbs, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
            def feed():
                try:
                    proc.stdin.write(b"name,desc,download\nok,Fine,files/ok/\n\nbig,\"")
                    chunk = b"d" * (1 << 20)
                    for _ in range(100):
                        proc.stdin.write(chunk)
                        written[0] += len(chunk)
                    proc.stdin.write(b"\",files/big/\n")
                    proc.stdin.close()
                except BrokenPipeError:
                    pass

            writer = threading.Thread(target=feed)
            writer.start()
            out, err = proc.stdout.read(), proc.stderr.read()
            proc.wait(timeout=60)
            writer.join(timeout=60)
        self.assertEqual(1, proc.returncode, err)
        self.assertEqual(b"-:4: a field longer than 254 characters - no line Maximus reads is that long\n"
                         b"tavrin /import: 1 problem found, nothing written.\n", out)
        self.assertLess(written[0], 100 << 20)
        with open(os.path.join(self.bbs, "FILEAREA.CTL"), "rb") as f:
            self.assertNotIn(b"FileArea big", f.read())


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
