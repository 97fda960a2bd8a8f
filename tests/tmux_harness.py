"""End-to-end harness: the real program in a real terminal emulator (tmux), 80 x 25.

Each session gets its own tmux server on a socket in the session's own temporary directory
(`tmux -S <dir>/tmux -f /dev/null`), so tests never share state with each other or with a tmux
the developer uses, and closing the session removes server, socket and directory together. The
same happens when a test fails (close() runs as the test's cleanup, and at the latest when Python
exits), and even when the test process is killed: a watcher in the pane then ends the server and
removes the directory. The pane has exactly 80 columns
and 25 rows (no status line), or the size given. The command runs under `sh`, which records the terminal modes
before it starts, its exit code, and the modes after it ended; the pane then stays open, so the
last screen can still be read.

API (columns and rows count from 1, as on the program's screens):

    from tmux_harness import Session, Cell

    with Session([tavrin, "/i"], cwd=tmp_dir) as s:   # starts at once; closed at the end
        s.wait_for("Sysop name")        # waits until the text is on the screen; returns rows
        s.type("Jane Doe")              # literal text, sent as UTF-8 (ß, ä ... are typed as is)
        s.press("Enter")                # tmux key names: Enter Escape BSpace Tab Up Down Left
                                        # Right Home End IC DC PPage NPage F1..F12 C-c C-z C-\\
        s.keys("y{Enter}C:\\FILES{Enter}")  # text with key names in braces
        s.send_bytes(b"\\x1b")          # raw bytes, exactly as given
        s.row(5)                        # one row as text, trailing blanks removed
        s.rows()                        # all 25 rows (list of str)
        s.text()                        # all 25 rows joined by "\\n"
        s.cell(1, 5)                    # Cell(char, fg, bg, bold, blink); cell.colour is the
                                        # PC text colour 0-15, cell.background 0-7
        s.cells(5)                      # the 80 cells of a row
        s.row_colours(5)                # set of PC text colours of the non-blank cells of a row
        s.capture_ansi()                # raw `capture-pane -e -p` output
        s.cursor()                      # (x, y) of the terminal's cursor
        s.signal(signal.SIGTERM)        # sends a signal to the program itself
        s.resize(60, 20)                # resizes the terminal (SIGWINCH)
        s.disturb(b"\\x1b[2J")          # writes to the display behind the program's back
        code = s.wait_exit()            # exit code; AssertionError if it does not end in time
        s.running()                     # True while the program has not ended
        s.terminal_restored()           # True when `stty -a` after equals `stty -a` before
        s.stty_before(), s.stty_after() # the two `stty -a` outputs

`command` is a list of arguments (no shell involved) or a string run by `sh -c` (signal() then
reaches that shell). `cwd` is the program's working directory. `env` adds to (or, with a value
of None, removes from) the program's environment. `stdin` names a file that the program reads
instead of the terminal (a pipe test); keys sent then go nowhere useful. `size` is the pane's
(columns, rows); rows() and text() then show that many rows.
Every wait uses `timeout` seconds (default 10, or TAVRIN_E2E_TIMEOUT) and raises AssertionError
showing the screen when it runs out. Works as root, with no standard input and no TERM or
locale set (CI).
"""

import atexit
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass

COLUMNS = 80
ROWS = 25
DEFAULT_TIMEOUT = float(os.environ.get("TAVRIN_E2E_TIMEOUT", "10"))

# ANSI colour numbers 0-7 back to the PC colours (ANSI 3 yellow is the PC's brown, 6).
_PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
# The sessions not closed yet: closed when Python exits, whatever a test left open.
_open_sessions = set()


@atexit.register
def _close_open_sessions():
    for session in list(_open_sessions):
        session.close()


@dataclass
class Cell:
    """One screen cell as the terminal shows it; fg/bg are ANSI 0-7, None for the default."""

    char: str = " "
    fg: "int | None" = None
    bg: "int | None" = None
    bold: bool = False
    blink: bool = False

    @property
    def colour(self):
        """The PC text colour 0-15 (default foreground counts as light grey, 7)."""
        fg = 7 if self.fg is None else self.fg
        return _PC_OF_ANSI[fg] + (8 if self.bold else 0)

    @property
    def background(self):
        """The PC background colour 0-7 (default background counts as black, 0)."""
        return 0 if self.bg is None else _PC_OF_ANSI[self.bg]


def put_back_fault(stream):
    """What is wrong with the end of the bytes a run sent to the terminal, or None: it must end
    with the colours reset, the cursor placed and shown again, and a line end only when the
    cursor stood past column 1 (a run that ended in the middle of a row)."""
    m = re.search(rb"\x1b\[0m\x1b\[(\d+);(\d+)H\x1b\[\?25h((?:\r+\n)?)\Z", stream)
    if m is None:
        return "no reset, cursor and show at the end: %r" % stream[-80:]
    if (int(m.group(2)) > 1) != bool(m.group(3)):
        return "line end %r with the cursor in column %s" % (m.group(3), m.group(2).decode())
    return None


def _parse_ansi_rows(capture):
    """Turns `capture-pane -e -p` output into 25 rows of 80 Cells."""
    rows = []
    for line in capture.split("\n")[:ROWS]:
        cells = []
        attr = Cell()
        i = 0
        while i < len(line):
            ch = line[i]
            if ch == "\x1b":
                m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
                if not m:
                    # Not a colour (tmux sends nothing else here); skip the escape itself.
                    i += 1
                    continue
                attr = _apply_sgr(attr, m.group(1))
                i += m.end()
                continue
            cells.append(Cell(ch, attr.fg, attr.bg, attr.bold, attr.blink))
            i += 1
        while len(cells) < COLUMNS:
            cells.append(Cell())
        rows.append(cells[:COLUMNS])
    while len(rows) < ROWS:
        rows.append([Cell() for _ in range(COLUMNS)])
    return rows


def _apply_sgr(attr, params):
    a = Cell(attr.char, attr.fg, attr.bg, attr.bold, attr.blink)
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            a = Cell()
        elif c == 1:
            a.bold = True
        elif c == 22:
            a.bold = False
        elif c in (5, 6):
            a.blink = True
        elif c == 25:
            a.blink = False
        elif 30 <= c <= 37:
            a.fg = c - 30
        elif c == 39:
            a.fg = None
        elif 40 <= c <= 47:
            a.bg = c - 40
        elif c == 49:
            a.bg = None
        elif 90 <= c <= 97:
            a.fg, a.bold = c - 90, True
        elif 100 <= c <= 107:
            a.bg = c - 100
        elif c in (38, 48) and i + 1 < len(codes):
            # 256-colour or RGB forms: only the 16 basic colours mean anything here.
            n = codes[i + 2] if codes[i + 1] == 5 and i + 2 < len(codes) else None
            if n is not None and n < 16:
                if c == 38:
                    a.fg, a.bold = n % 8, a.bold or n >= 8
                else:
                    a.bg = n % 8
            i += 2 if codes[i + 1] == 5 else 4
        i += 1
    return a



def run_plain(tavrin, args, cwd, timeout=60):
    """Runs Tavrin without a terminal and without standard input, as a script would:
    (standard output, standard error, exit code)."""
    r = subprocess.run([tavrin] + args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=timeout)
    return r.stdout, r.stderr, r.returncode

class Session:
    """A command running in its own detached tmux server with an 80 x 25 pane (or `size`)."""

    def __init__(self, command, cwd=None, env=None, stdin=None, timeout=None, size=(COLUMNS, ROWS)):
        self.timeout = DEFAULT_TIMEOUT if timeout is None else timeout
        self.size = size
        self.dir = tempfile.mkdtemp(prefix="tavrin-e2e-")
        self.socket = os.path.join(self.dir, "tmux")
        _open_sessions.add(self)
        try:
            self._start(command, cwd, env, stdin)
        except BaseException:
            self.close()
            raise

    def _start(self, command, cwd, env, stdin):
        self._env = dict(os.environ)
        # tmux needs a UTF-8 locale to take the glyphs as single characters; TMUX must not
        # point at a server the developer runs.
        self._env.pop("TMUX", None)
        self._env.setdefault("LC_ALL", "C.UTF-8")
        if isinstance(command, str):
            program = command
        else:
            program = " ".join(shlex.quote(str(a)) for a in command)
        if stdin is not None:
            program += " <" + shlex.quote(str(stdin))
        f = lambda name: shlex.quote(os.path.join(self.dir, name))
        # The inner shell writes its pid and becomes the program (exec), so signal() reaches it.
        if not isinstance(command, str):
            program = "exec " + program
        script = (
            "stty -a >{before}; "
            "sh -c 'echo $$ >{pid}; {program}'; "
            "echo $? >{exit}.tmp; stty -a >{after}; mv {exit}.tmp {exit}; "
            # Keys sent after the end must neither echo onto the last screen nor end the pane.
            "stty raw -echo; exec sleep 100000"
        ).format(before=f("stty_before"), after=f("stty_after"), pid=f("pid"),
                 exit=f("exit"), program=program.replace("'", "'\\''"))
        for key, value in (env or {}).items():
            script = ("unset %s; " % key if value is None else
                      "export %s=%s; " % (key, shlex.quote(str(value)))) + script
        # Should the test process die without closing the session, this watcher ends the server
        # and removes the session's directory after it.
        script = ("(while kill -0 %d 2>/dev/null; do sleep 1; done; tmux -S %s kill-server; rm -rf %s) "
                  "</dev/null >/dev/null 2>&1 & %s" % (os.getpid(), f("tmux"), shlex.quote(self.dir), script))
        if cwd is not None:
            script = "cd %s || exit 1; %s" % (shlex.quote(str(cwd)), script)
        columns, rows = self.size
        self._tmux("start-server", ";", "set", "-g", "status", "off", ";",
                   "set", "-g", "default-size", "%dx%d" % (columns, rows), ";",
                   "new-session", "-d", "-x", str(columns), "-y", str(rows), "-s", "main",
                   "sh", "-c", script)
        size = self._tmux("display", "-p", "-t", "main", "#{pane_width}x#{pane_height}").strip()
        if size != "%dx%d" % (columns, rows):
            raise AssertionError("tmux pane is %s, not %dx%d" % (size, columns, rows))

    # --- lifetime -------------------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Ends the tmux server and everything in it, and removes the session's files and the
        server's socket. Safe to call more than once."""
        if os.path.exists(self.socket):
            subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "kill-server"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=getattr(self, "_env", None))
        shutil.rmtree(self.dir, ignore_errors=True)
        _open_sessions.discard(self)

    # --- input ----------------------------------------------------------------------------

    def type(self, text):
        """Types `text` literally (UTF-8)."""
        if text:
            self._tmux("send-keys", "-t", "main", "-l", text)

    def keys(self, script):
        """Types text with key names in braces: "C:\\FILES{Enter}y{Enter}" (use {{} for "{")."""
        for part in re.split(r"(\{[^}]+\})", script):
            if part.startswith("{") and part.endswith("}") and len(part) > 2:
                inner = part[1:-1]
                if inner == "{":
                    self.type("{")
                else:
                    self.press(inner)
            else:
                self.type(part)

    def press(self, *keys):
        """Presses keys by their tmux names (Enter, Escape, Up, F1, C-c ...)."""
        for key in keys:
            self._tmux("send-keys", "-t", "main", key)

    def send_bytes(self, data):
        """Sends raw bytes to the program's terminal, exactly as given."""
        if data:
            self._tmux("send-keys", "-t", "main", "-H", *("%02x" % b for b in data))

    def resize(self, columns, rows):
        """Resizes the terminal (the program gets SIGWINCH)."""
        self._tmux("resize-window", "-t", "main", "-x", str(columns), "-y", str(rows))

    def disturb(self, data):
        """Writes bytes straight to the terminal's display, as another program on it would."""
        tty = self._tmux("display", "-p", "-t", "main", "#{pane_tty}").strip()
        with open(tty, "wb", buffering=0) as f:
            f.write(data)

    def signal(self, sig):
        """Sends signal `sig` to the program."""
        os.kill(self.pid(), sig)

    def pid(self):
        """The program's process id."""
        self._wait(lambda: self._read("pid").strip(), "the program to start")
        return int(self._read("pid"))

    # --- screen ---------------------------------------------------------------------------

    def rows(self):
        """The rows of the pane (25 unless another size was given), trailing blanks removed."""
        count = self.size[1]
        out = self._tmux("capture-pane", "-p", "-t", "main")
        rows = [r.rstrip(" ") for r in out.split("\n")[:count]]
        return rows + [""] * (count - len(rows))

    def row(self, y):
        """Row `y` (from 1), trailing blanks removed."""
        return self.rows()[y - 1]

    def text(self):
        """All rows joined by newlines."""
        return "\n".join(self.rows())

    def capture_ansi(self):
        """The pane as tmux sends it with colours (`capture-pane -e -p`)."""
        return self._tmux("capture-pane", "-e", "-N", "-p", "-t", "main")

    def cells(self, y):
        """The 80 cells of row `y` with their colours."""
        return _parse_ansi_rows(self.capture_ansi())[y - 1]

    def cell(self, x, y):
        """The cell at column `x`, row `y`."""
        return self.cells(y)[x - 1]

    def row_colours(self, y):
        """The PC text colours used by the non-blank cells of row `y`."""
        return {c.colour for c in self.cells(y) if c.char != " "}

    def cursor(self):
        """The terminal cursor as (x, y) from 1."""
        x, y = self._tmux("display", "-p", "-t", "main", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def wait_for(self, text, timeout=None):
        """Waits until `text` shows anywhere on the screen; returns the rows."""
        self._wait(lambda: text in self.text(), "text %r" % text, timeout)
        return self.rows()

    # --- the end --------------------------------------------------------------------------

    def running(self):
        """True while the program has not ended."""
        return not os.path.exists(os.path.join(self.dir, "exit"))

    def wait_exit(self, timeout=None):
        """Waits for the program to end and returns its exit code."""
        self._wait(lambda: not self.running(), "the program to end", timeout)
        return int(self._read("exit"))

    def stty_before(self):
        """`stty -a` of the pane before the program started."""
        return self._read("stty_before")

    def stty_after(self):
        """`stty -a` of the pane after the program ended (call wait_exit first)."""
        return self._read("stty_after")

    def terminal_restored(self):
        """True when the terminal's modes after the run equal those before it."""
        return self.stty_before() == self.stty_after()

    # --- inside ---------------------------------------------------------------------------

    def _read(self, name):
        try:
            with open(os.path.join(self.dir, name), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_until(self, done, what, timeout=None):
        """Waits until `done()` is true (`what` names it should it time out)."""
        self._wait(done, what, timeout)

    def _wait(self, done, what, timeout=None):
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            if done():
                return
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen shows:\n%s"
                                     % (what, self.text()))
            time.sleep(0.05)

    def _tmux(self, *args):
        result = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                                stdin=subprocess.DEVNULL, capture_output=True, env=self._env)
        if result.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args),
                                 result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")
