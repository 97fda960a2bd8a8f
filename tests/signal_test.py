"""Signals at every kind of wait of the real program in a real terminal (tmux).

SIGTERM and SIGHUP end the run with exit code 128 + the signal, the terminal put back (modes,
colours, cursor shown) and no file half-written. The keys Ctrl-C, Ctrl-\\ and Ctrl-Z are keys
like any other: they never end or suspend the program, which still waits and then finishes
normally.

Run: python3 signal_test.py <path of tavrin> [unittest arguments, e.g. SignalTest.test_menu_sigterm]
"""

import os
import shlex
import signal
import sys
import tempfile
import time
import unittest

from tmux_harness import Session, put_back_fault

TAVRIN = None
TIMEOUT = 40

OLD_CTL = b"FileDivisionBegin games Games\r\nFileArea Doom\r\nEnd FileArea\r\n\r\nFileDivisionEnd\r\n"
BLOCK = (b"FileArea NewOne\r\n    ACS       Normal\r\n    Desc      Fuzz\r\n"
         b"    Download  X:\\NEW\\\r\n    Upload    U:\\UP\\\r\nEnd FileArea\r\n\r\n")
FORM = "NewOne{Enter}Fuzz{Enter}X:\\NEW\\{Enter}"
INSTALL_ANSWERS = ("Sysop{Enter}C:\\MAX\\{Enter}1 FILEAREA.CTL{Enter}U:\\UP\\{Enter}D:\\FILES\\{Enter}"
                   "3{Enter}Normal{Enter}")


class SignalTest(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="tavrin-signal-")
        self.addCleanup(work.cleanup)
        self.work = work.name + "/"

    def path(self, name):
        return os.path.join(self.work, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self, args=(), two_files=False):
        lines = ["NAME Sysop", "BBSPATH ", "LOGFILE tavr.log", "OUTPUT_FILE 1 FILEAREA.CTL",
                 "UPLOAD_PATH U:\\UP\\", "FILEBASE_PATH D:\\FILES\\", "VERSION 3", "ACS Normal",
                 "CHECK_FCTL NO"]
        if two_files:
            lines.append("OUTPUT_FILE 2 SECOND.CTL")
        if "/i" not in args:
            with open(self.path("tavr.cfg"), "wb") as f:
                f.write(("\r\n".join(lines) + "\r\n").encode())
            for name in ("FILEAREA.CTL", "SECOND.CTL"):
                with open(self.path(name), "wb") as f:
                    f.write(OLD_CTL)
        self.stream_file = tempfile.mktemp(prefix="tavrin-stream-")
        self.addCleanup(lambda: os.path.exists(self.stream_file) and os.unlink(self.stream_file))
        s = Session([TAVRIN] + list(args), cwd=self.work, timeout=TIMEOUT)
        self.addCleanup(s.close)
        s._tmux("pipe-pane", "-t", "main", "cat >" + shlex.quote(self.stream_file))
        return s

    # Each kind of wait: how to get there, and how to finish the run from the form it leads to.
    def at_start_prompt(self):
        s = self.start()
        s.wait_for("Press [ENTER] for start")
        return s

    def at_form_line(self):
        s = self.at_start_prompt()
        s.press("Enter")
        s.wait_for("Name of filearea (short!)")
        return s

    def at_index_prompt(self):
        s = self.start(two_files=True)
        s.wait_for("Press [ENTER] for start")
        s.press("Enter")
        s.wait_for("Ctl-file index (# = menu)")
        return s

    def at_menu(self):
        s = self.at_index_prompt()
        s.keys("#")
        s.wait_for("FILENAME: FILEAREA.CTL (INDEX: 1)")
        return s

    def at_install_question(self):
        s = self.start(["/i"])
        s.wait_for("[y/n]")
        s.keys("y{Enter}")
        s.wait_for("Your name")
        return s

    def in_pause(self):
        # The pause behind "Done!": the area is written, the next prompt not yet shown.
        s = self.at_form_line()
        s.keys(FORM)
        s.wait_for("Done!")
        return s

    def assert_put_back(self, s):
        self.assertTrue(s.terminal_restored(), s.stty_after())
        with open(self.stream_file, "rb") as f:
            stream = f.read()
        self.assertIsNone(put_back_fault(stream))

    def assert_files(self, wait, finished):
        names = sorted(os.listdir(self.work))
        if wait == "install_question":
            # The install run makes its file whole at the end, or not at all.
            if finished:
                self.assertEqual(["tavr.cfg"], names)
                data = self.read("tavr.cfg")
                self.assertTrue(data.startswith(b";Quorvel") and data.endswith(b"\n[EOF]\n"), data)
            else:
                self.assertEqual([], names)
            return
        written = finished or wait == "pause"
        self.assertEqual(OLD_CTL + BLOCK if written else OLD_CTL, self.read("FILEAREA.CTL"))
        if "SECOND.CTL" in names:
            self.assertEqual(OLD_CTL, self.read("SECOND.CTL"))
        if written:
            # A new log: LF alone.
            self.assertTrue(self.read("tavr.log").endswith(
                b"\nname of filearea: NewOne (Fuzz) [PATH: X:\\NEW\\]\n"))
        self.assertEqual(sorted(n for n in ["FILEAREA.CTL", "SECOND.CTL", "tavr.cfg", "tavr.log"]
                                if n in names), names)

    def check_signal(self, wait, sig):
        s = getattr(self, WAITS[wait])()
        s.signal(sig)
        self.assertEqual(128 + sig, s.wait_exit(), s.text())
        self.assert_put_back(s)
        self.assert_files(wait, finished=False)

    def check_signal_keys(self, wait):
        s = getattr(self, WAITS[wait])()
        before = s.rows()
        pid = s.pid()
        s.press("C-c", "C-\\", "C-z")
        time.sleep(0.5)
        self.assertTrue(s.running(), "a signal key ended the program")
        with open("/proc/%d/stat" % pid) as f:
            self.assertNotIn(f.read().split(")")[-1].split()[0], "TtZ", "the program was stopped")
        if wait in ("form_line", "install_question"):
            # A line being typed takes no control characters: nothing changes.
            self.assertEqual(before, s.rows())
        # At a key prompt each of them counts as a key (Ctrl-C starts a cycle, chooses entry 1,
        # shows the next menu entry); a line being typed ignores them. Either way the run goes
        # on to a form, which the keys below fill in before "0" ends it.
        if wait == "install_question":
            s.keys(INSTALL_ANSWERS)
        elif wait == "pause":
            s.keys("{Enter}{Enter}{Enter}0")  # an empty form is refused; nothing more is written
        else:
            s.keys(FORM + "0")
        self.assertEqual(0, s.wait_exit(), s.text())
        self.assert_put_back(s)
        self.assert_files(wait, finished=True)


WAITS = {"start_prompt": "at_start_prompt", "form_line": "at_form_line",
         "index_prompt": "at_index_prompt", "menu": "at_menu",
         "install_question": "at_install_question", "pause": "in_pause"}

for _wait in WAITS:
    setattr(SignalTest, "test_%s_sigterm" % _wait,
            lambda self, w=_wait: self.check_signal(w, signal.SIGTERM))
    setattr(SignalTest, "test_%s_sighup" % _wait,
            lambda self, w=_wait: self.check_signal(w, signal.SIGHUP))
    setattr(SignalTest, "test_%s_signal_keys" % _wait,
            lambda self, w=_wait: self.check_signal_keys(w))


if __name__ == "__main__":
    TAVRIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
