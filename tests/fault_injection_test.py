"""Injected faults in the real program in a real terminal: a full file system (the file size
limit, RLIMIT_FSIZE, which the program meets as EFBIG because it ignores SIGXFSZ), a directory
where a file should be, a missing directory, too many open files (RLIMIT_NOFILE). Each run must
end with exactly one "Runtime error N at XXXXXXXX." line on standard error, followed by one line that
names the file and the cause, and exit code N, the
terminal put back, and every file as the rules allow: a control file is whole, old or new.

Run: python3 fault_injection_test.py <path of tavrin> [unittest arguments]
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

from tmux_harness import Session, put_back_fault

TAVRIN = None
TIMEOUT = 40

OLD_CTL = (b"%Maximus file areas\r\n\r\n"
           b"FileDivisionBegin games Games\r\n"
           b"FileArea Doom\r\n    ACS       Normal\r\n    Desc      Doom\r\n"
           b"    Download  D:\\FILES\\DOOM\\\r\n    Upload    U:\\UP\\\r\nEnd FileArea\r\n\r\n"
           b"FileDivisionEnd\r\n")
BLOCK = (b"FileArea NewOne\r\n    ACS       Normal\r\n    Desc      Fuzz\r\n"
         b"    Download  X:\\NEW\\\r\n    Upload    U:\\UP\\\r\nEnd FileArea\r\n\r\n")
LOG_LINE = b"name of filearea: NewOne (Fuzz) [PATH: X:\\NEW\\]\r\n"
BACKUP_END = b"\r\n%backup-file created by Tavrin V1.20.\xe14 for OS/2\r\n"
# The editor's cycle: start, then name, description and download directory.
CYCLE = "{Enter}NewOne{Enter}Fuzz{Enter}X:\\NEW\\{Enter}"


def inserted(old):
    """The control file with BLOCK behind its "games" division line."""
    line = b"FileDivisionBegin games Games\r\n"
    at = old.index(line) + len(line)
    return old[:at] + BLOCK + old[at:]


class FaultTest(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="tavrin-fault-")
        self.addCleanup(work.cleanup)
        self.work = work.name + "/"
        self.bbs = self.work + "bbs/"
        os.mkdir(self.bbs)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def config(self, fd_support=False, logfile="tavr.log", bbspath=None):
        lines = ["NAME Sysop", "BBSPATH " + (self.bbs if bbspath is None else bbspath),
                 "LOGFILE " + logfile, "OUTPUT_FILE 1 FILEAREA.CTL", "UPLOAD_PATH U:\\UP\\",
                 "FILEBASE_PATH D:\\FILES\\", "VERSION 3", "ACS Normal", "CHECK_FCTL NO",
                 "FD-SUPPORT " + ("YES" if fd_support else "NO")]
        self.write("tavr.cfg", ("\r\n".join(lines) + "\r\n").encode())

    def run_tavrin(self, args=(), fsize=None, nofile=None):
        """Starts the program in tmux, its standard error going to a file, under limits."""
        limits = []
        if fsize is not None:
            limits.append("--fsize=%d" % fsize)
        if nofile is not None:
            limits.append("--nofile=%d" % nofile)
        command = " ".join(shlex.quote(a) for a in [TAVRIN] + list(args))
        if limits:
            command = "prlimit %s -- %s" % (" ".join(limits), command)
        self.stderr_file = self.path("..stderr")
        self.stream_file = self.path("..stream")
        # Standard error through a FIFO to a reader outside the limits: a file the program wrote
        # itself would be cut at the file-size limit of the case.
        fifo = self.path("..stderr.fifo")
        os.mkfifo(fifo)
        self.stderr_reader = subprocess.Popen(["sh", "-c", "cat <%s >%s" % (shlex.quote(fifo),
                                                                      shlex.quote(self.stderr_file))])
        self.addCleanup(self.stderr_reader.wait)
        self.addCleanup(self.stderr_reader.kill)
        # prlimit execs the program, so the shell's exec leaves the program as the pane's process.
        s = Session("exec %s 2>%s" % (command, shlex.quote(fifo)), cwd=self.work, timeout=TIMEOUT)
        self.addCleanup(s.close)
        # Everything the program sends to the terminal, to see how it leaves it.
        s._tmux("pipe-pane", "-t", "main", "cat >" + shlex.quote(self.stream_file))
        return s

    def assert_runtime_error(self, s, number):
        self.assertEqual(number, s.wait_exit(), s.text())
        self.stderr_reader.wait(timeout=TIMEOUT)
        os.unlink(self.path("..stderr.fifo"))
        with open(self.stderr_file, "rb") as f:
            stderr = f.read()
        # The runtime error line, then one line that names the file and the cause.
        self.assertRegex(stderr, rb"\ARuntime error %d at [0-9A-F]{8}\.\r\nTavrin: [^\r\n]+: [^\r\n]+\r\n\Z" % number)
        self.assertTrue(s.terminal_restored(), s.stty_after())
        with open(self.stream_file, "rb") as f:
            stream = f.read()
        # Colours reset, the cursor placed and shown again, the shell's line below the screen.
        self.assertIsNone(put_back_fault(stream))
        os.unlink(self.stderr_file)
        os.unlink(self.stream_file)

    def assert_no_other_files(self, *names):
        self.assertEqual(sorted(names), sorted(os.listdir(self.work)))

    def editor(self, keys=CYCLE, **limits):
        s = self.run_tavrin(**limits)
        s.wait_for("Press [ENTER] for start")
        s.keys(keys)
        return s

    # --- a full file system --------------------------------------------------------------

    def test_disk_full_while_a_block_is_appended_keeps_the_old_control_file(self):
        self.config()
        self.write("bbs/FILEAREA.CTL", OLD_CTL)
        s = self.editor(fsize=len(OLD_CTL) + 40)
        self.assert_runtime_error(s, 101)
        self.assertEqual(OLD_CTL, self.read("bbs/FILEAREA.CTL"))
        # The block and its log line are one write, prepared together: the missing log was made
        # (its banner alone) before the write failed, and holds no line.
        self.assert_no_other_files("bbs", "tavr.cfg", "tavr.log")
        self.assertEqual(b"*" * 19 + b"\n* Quorvel LogFile *\n" + b"*" * 19 + b"\n\n\n",
                         self.read("tavr.log"))
        self.assertEqual(["FILEAREA.CTL"], os.listdir(self.bbs))

    def test_disk_full_while_the_backup_is_written_keeps_the_old_control_file(self):
        self.config(fd_support=True)
        self.write("bbs/FILEAREA.CTL", OLD_CTL)
        s = self.editor("{Enter}games{Enter}" + CYCLE[7:], fsize=len(OLD_CTL) // 2)
        self.assert_runtime_error(s, 101)
        self.assertEqual(OLD_CTL, self.read("bbs/FILEAREA.CTL"))
        # The backup never took its name and its half is gone; the control file was never
        # touched.
        self.assertEqual([], [n for n in os.listdir(self.work) if n.startswith("tavr.$$$")])
        self.assertEqual(["FILEAREA.CTL"], os.listdir(self.bbs))

    def test_disk_full_after_the_backup_keeps_the_old_control_file_and_the_backup(self):
        self.config(fd_support=True)
        self.write("bbs/FILEAREA.CTL", OLD_CTL)
        # Room for a backup with its closing lines, not for the control file with the block. (A
        # backup that is the old file itself takes its name only once the new file is whole: then
        # there is none.)
        s = self.editor("{Enter}games{Enter}" + CYCLE[7:], fsize=len(OLD_CTL) + len(BACKUP_END) + 10)
        self.assert_runtime_error(s, 101)
        self.assertEqual(OLD_CTL, self.read("bbs/FILEAREA.CTL"))
        if os.path.exists(self.path("tavr.$$$")):
            self.assertIn(self.read("tavr.$$$"), (OLD_CTL, OLD_CTL + BACKUP_END))
        self.assertEqual(["FILEAREA.CTL"], os.listdir(self.bbs))

    def test_disk_full_for_the_log_line_writes_neither_the_block_nor_the_line(self):
        # The block and its log line are one write: no room for the line, no block either.
        self.config()
        self.write("bbs/FILEAREA.CTL", OLD_CTL)
        old_log = b"*" * 19 + b"\r\n* Quorvel LogFile *\r\n" + b"*" * 19 + b"\r\n\r\n\r\n"
        old_log += b"name of filearea: Old (x) [PATH: Y:\\]\r\n" * 60
        self.write("tavr.log", old_log)
        s = self.editor(fsize=len(old_log) + 20)
        self.assert_runtime_error(s, 101)
        self.assertEqual(OLD_CTL, self.read("bbs/FILEAREA.CTL"))
        self.assertEqual(old_log, self.read("tavr.log"))
        self.assertEqual(["FILEAREA.CTL"], os.listdir(self.bbs))

    def test_disk_full_while_the_install_run_writes_leaves_no_configuration(self):
        s = self.run_tavrin(["/i"], fsize=100)
        s.wait_for("[y/n]")
        s.keys("y{Enter}Sysop{Enter}C:\\MAX\\{Enter}1 FILEAREA.CTL{Enter}U:\\UP\\{Enter}"
               "D:\\FILES\\{Enter}3{Enter}Normal{Enter}")
        self.assert_runtime_error(s, 101)
        # The install run makes its file whole or not at all: nothing is left, no temporary file.
        self.assertFalse(os.path.exists(self.path("tavr.cfg")))
        self.assert_no_other_files("bbs")

    # --- names that cannot be used -------------------------------------------------------

    def test_missing_directory_in_the_bbs_path_is_error_3(self):
        self.config(bbspath=self.work + "nodir/")
        s = self.run_tavrin(["/cf"])
        self.assert_runtime_error(s, 3)
        self.assert_no_other_files("bbs", "tavr.cfg")

    def test_directory_as_the_control_file_is_error_5(self):
        self.config()
        os.mkdir(self.bbs + "FILEAREA.CTL")
        s = self.run_tavrin(["/cf"])
        self.assert_runtime_error(s, 5)
        self.assertEqual([], os.listdir(self.bbs + "FILEAREA.CTL"))

    def test_directory_as_the_log_is_error_5_before_the_block(self):
        # The log is locked with the control file before either is written: a directory at its
        # name is refused then, and the control file is never touched.
        self.config(logfile="logdir")
        os.mkdir(self.path("logdir"))
        self.write("bbs/FILEAREA.CTL", OLD_CTL)
        s = self.editor()
        self.assert_runtime_error(s, 5)
        self.assertEqual(OLD_CTL, self.read("bbs/FILEAREA.CTL"))
        self.assertEqual([], os.listdir(self.path("logdir")))

    def test_directory_as_the_backup_is_error_5_and_keeps_the_control_file(self):
        self.config(fd_support=True)
        os.mkdir(self.path("tavr.$$$"))
        self.write("bbs/FILEAREA.CTL", OLD_CTL)
        s = self.editor("{Enter}games{Enter}" + CYCLE[7:])
        self.assert_runtime_error(s, 5)
        self.assertEqual(OLD_CTL, self.read("bbs/FILEAREA.CTL"))
        self.assertEqual(["FILEAREA.CTL"], os.listdir(self.bbs))

    def test_too_many_open_files_is_error_4(self):
        self.config()
        self.write("bbs/FILEAREA.CTL", OLD_CTL)
        # Standard input, output and error, and the terminal's wake-up pipe: nothing is left.
        s = self.run_tavrin(nofile=5)
        self.assert_runtime_error(s, 4)
        self.assertEqual(OLD_CTL, self.read("bbs/FILEAREA.CTL"))
        self.assert_no_other_files("bbs", "tavr.cfg")


if __name__ == "__main__":
    TAVRIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
