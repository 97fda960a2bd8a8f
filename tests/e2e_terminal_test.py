"""The real terminal while a run waits at a prompt: signal keys, termination signals, resizing,
and input that ends. The install run's first question is the prompt used."""

import os
import signal
import sys
import tempfile
import time
import unittest

from tmux_harness import Session

TAVRIN = None
# A line input: control keys are no text there, so they must change nothing at all.
PROMPT = "name of config-file"


class TerminalTest(unittest.TestCase):
    def start(self, **kwargs):
        work = tempfile.TemporaryDirectory(prefix="tavrin-e2e-")
        self.addCleanup(work.cleanup)
        self.work = work.name
        s = Session([TAVRIN, "/i"], cwd=self.work, **kwargs)
        self.addCleanup(s.close)
        return s

    def start_at_prompt(self, **kwargs):
        s = self.start(**kwargs)
        s.wait_for("[y/n]")
        s.type("y")
        s.wait_for(PROMPT)
        return s

    def test_signal_keys_do_not_end_the_run_and_sigterm_ends_it_cleanly(self):
        s = self.start_at_prompt()
        screen = s.rows()
        s.press("C-c", "C-\\", "C-z")
        time.sleep(0.5)
        self.assertTrue(s.running(), "a signal key ended the program")
        self.assertEqual(screen, s.rows())
        s.signal(signal.SIGTERM)
        self.assertEqual(128 + signal.SIGTERM, s.wait_exit())
        self.assertTrue(s.terminal_restored(), s.stty_after())
        # The last screen stays; nothing was written into the working directory.
        self.assertEqual(screen, s.rows())
        self.assertEqual([], os.listdir(self.work))

    def test_hangup_ends_the_run(self):
        s = self.start_at_prompt()
        s.signal(signal.SIGHUP)
        self.assertEqual(128 + signal.SIGHUP, s.wait_exit())
        self.assertTrue(s.terminal_restored(), s.stty_after())

    def test_resized_terminal_shows_the_screen_again(self):
        s = self.start_at_prompt()
        screen = s.rows()
        cursor = s.cursor()
        # Something else wrote over the screen; a resize must bring it all back at once.
        s.disturb(b"\x1b[0m\x1b[2J\x1b[HGARBAGE")
        s.wait_for("GARBAGE")
        s.resize(70, 20)
        time.sleep(0.2)
        s.resize(80, 25)
        deadline = time.monotonic() + 5
        while s.rows() != screen and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(screen, s.rows())
        self.assertEqual(cursor, s.cursor())
        self.assertTrue(s.running())

    def test_ended_input_ends_the_run_with_a_message(self):
        s = self.start(stdin="/dev/null")
        code = s.wait_exit()
        self.assertNotEqual(0, code)
        self.assertIn("input ended", s.text())
        self.assertTrue(s.terminal_restored(), s.stty_after())

    def test_a_terminal_smaller_than_80x24_is_refused_before_anything_happens(self):
        work = tempfile.TemporaryDirectory(prefix="tavrin-e2e-")
        self.addCleanup(work.cleanup)
        # With /cf the editor would create the missing control file first thing.
        with open(os.path.join(work.name, "tavr.cfg"), "w") as f:
            f.write("NAME Sysop\nFILEBASE_PATH /f/\nVERSION 3\nOUTPUT_FILE 1 FILEAREA.CTL\n")
        s = Session([TAVRIN, "/cf"], cwd=work.name, size=(60, 20))
        self.addCleanup(s.close)
        self.assertNotEqual(0, s.wait_exit())
        self.assertEqual(["tavrin needs a terminal of at least 80x24; this one is 60x20"],
                         [row for row in s.rows() if row])
        self.assertEqual(["tavr.cfg"], os.listdir(work.name))
        self.assertTrue(s.terminal_restored(), s.stty_after())


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
