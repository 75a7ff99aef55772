#!/usr/bin/env python3
"""Drives the real tavo program: in a pseudo-terminal as a user would, and through --pipe.

usage: terminal_pty_test.py <path of the tavo binary>

Every wait polls for output the program draws, with a deadline; there are no fixed sleeps.
Each test has its own HOME and XDG folders, so the real per-user folders are never touched.
"""
import fcntl
import hashlib
import os
import pty
import re
import resource
import select
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

TAVO = None
DEADLINE = 60.0  # seconds; generous for sanitizer builds on a loaded machine
ANSI = re.compile(rb"\x1b\[[0-9;?<=>]*[ -/]*[@-~]")


def screen_text(data: bytes) -> str:
    return ANSI.sub(b"", data).decode("utf-8", "replace")


class Terminal:
    """tavo on the slave side of a pseudo-terminal, standard output to a file."""

    def __init__(self, env, out_path, columns=80, argv=None):
        self.out_path = out_path
        argv = argv or [TAVO]
        pid, fd = pty.fork()
        if pid == 0:
            out = os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            os.dup2(out, 1)
            os.execve(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        self.data = b""
        self.mark = 0
        self.status = None
        self.resize(columns)

    def resize(self, columns):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))

    def send(self, text):
        self.mark = len(self.data)
        os.write(self.fd, text.encode("utf-8") if isinstance(text, str) else text)

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return False
        self.data += chunk
        return bool(chunk)

    def wait_for(self, pattern):
        """The first match of `pattern` in what was drawn since the last send."""
        deadline = time.monotonic() + DEADLINE
        regex = re.compile(pattern)
        while True:
            match = regex.search(screen_text(self.data[self.mark:]))
            if match:
                return match
            if time.monotonic() > deadline:
                raise AssertionError("no %r on screen; drawn since the last key:\n%s"
                                     % (pattern, screen_text(self.data[self.mark:])))
            self._read(0.2)

    def wait_exit(self):
        deadline = time.monotonic() + DEADLINE
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                raise AssertionError("tavo did not end")
            self._read(0.1)
        return self.status

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read()

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        os.close(self.fd)

    def pick(self, text):
        """Presses the digit of `text` on the panel drawn since the last key."""
        match = self.wait_for(r"(\d)\." + re.escape(text) + r"(?![\u4e00-\u9fff])")
        self.send(match.group(1))


# A shell's job control, small: runs its argument as the foreground job of the terminal; when the
# job stops it says so on the terminal with the mode the job left (before setting its own, as
# shells do), and a line read from the terminal continues the job as "fg" would.
JOB_SHELL = r"""
import os, signal, sys, termios
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
mine = termios.tcgetattr(0)
job = os.fork()
if job == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], sys.argv[1:])
try:
    os.setpgid(job, job)
except OSError:
    pass
while True:
    _, status = os.waitpid(job, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        sys.exit(os.waitstatus_to_exitcode(status))
    os.tcsetpgrp(0, os.getpgrp())
    cooked = termios.tcgetattr(0)[3] & termios.ICANON
    termios.tcsetattr(0, termios.TCSANOW, mine)
    os.write(2, b"[stopped, terminal %s]\n" % (b"cooked" if cooked else b"raw"))
    sys.stdin.readline()
    os.tcsetpgrp(0, job)
    os.killpg(job, signal.SIGCONT)
"""


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class TavoTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tavo-pty-")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.dir, "home"),
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_STATE_HOME": os.path.join(self.dir, "state"),
            "TERM": "xterm",
            "LANG": "C.UTF-8",
        }
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"):
            if key in os.environ:
                self.env[key] = os.environ[key]
        os.makedirs(self.env["HOME"])
        self.db = os.path.join(self.env["XDG_DATA_HOME"], "tavo", "tavo.db")
        self.terminals = []

    def tearDown(self):
        for t in self.terminals:
            t.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, name, columns=80):
        t = Terminal(self.env, os.path.join(self.dir, name), columns)
        self.terminals.append(t)
        t.wait_for(r"\[中\]")
        return t

    def pipe(self, data, *args):
        return subprocess.run([TAVO, "--pipe", *args], input=data, env=self.env,
                              capture_output=True, timeout=DEADLINE)

    def test_typing_picking_learning_and_the_text_on_standard_output(self):
        t = self.start("first.txt")
        t.send("nihao")
        t.wait_for(r"1\.你好")
        t.send(" ")
        t.wait_for(r"\] 你好")

        t.send("nihaoshijie")
        t.pick("你好")
        t.wait_for(r"你好你好shi'jie")
        t.pick("世界")
        t.wait_for(r"\] 你好你好世界")
        t.send("\r")
        t.send("\x04")
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.output().decode(), "你好你好世界\n")
        self.assertTrue(os.path.exists(self.db))

        # A new process offers the composed word first: it survived the flush at the end.
        t = self.start("second.txt")
        t.send("nihaoshijie")
        t.wait_for(r"1\.你好世界")
        # Ending mid-composition keeps the letters as typed.
        t.send("\x04")
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.output().decode(), "nihaoshijie\n")

    def test_sigterm_mid_composition_flushes_and_restores_the_terminal(self):
        t = self.start("term.txt")
        before = termios.tcgetattr(t.fd)
        self.assertFalse(before[3] & termios.ICANON)  # raw while tavo runs
        t.send("nihao ")
        t.wait_for(r"\] 你好")
        t.send("shijie")
        t.wait_for(r"1\.")
        os.kill(t.pid, signal.SIGTERM)
        self.assertEqual(t.wait_exit(), 128 + signal.SIGTERM)
        after = termios.tcgetattr(t.fd)
        self.assertTrue(after[3] & termios.ICANON and after[3] & termios.ECHO)
        self.assertEqual(t.output().decode(), "你好shijie\n")
        with open(os.path.join(self.env["XDG_STATE_HOME"], "tavo", "debug.log")) as log:
            self.assertIn("user freq flushed", log.read())

    def test_a_stop_hands_the_terminal_back_and_fg_brings_raw_mode_back(self):
        t = Terminal(self.env, os.path.join(self.dir, "stopped.txt"),
                     argv=[sys.executable, "-c", JOB_SHELL, TAVO])
        self.terminals.append(t)
        t.wait_for(r"\[中\]")
        t.send("ni")
        t.wait_for(r"1\.")
        job = os.tcgetpgrp(t.fd)
        os.killpg(job, signal.SIGTSTP)
        t.wait_for(r"\[stopped, terminal cooked\]")
        t.send("fg\n")
        t.wait_for(r"\[中\]")
        self.assertFalse(termios.tcgetattr(t.fd)[3] & (termios.ICANON | termios.ECHO))
        t.send("hao")
        t.wait_for(r"1\.你好")
        t.send(" ")
        t.wait_for(r"\] 你好")
        t.send("\x04")
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.output().decode(), "你好\n")

    def test_unknown_sequences_a_narrow_terminal_and_an_endless_composition(self):
        t = self.start("narrow.txt")
        t.send(b"\x1b[99~\x1b[<0;1;1M\x1b[?6c\x1bOZ")
        t.resize(10)
        t.send("nihao")
        t.wait_for(r"1\.你好")
        t.send(" ")
        t.wait_for(r"中 你好")
        # 10,000 letters: the composition stops at 64 and the rest is dropped, quickly.
        t.send("nihao" * 2000)
        t.send("\x04")
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(t.output().decode(), "你好" + ("nihao" * 13)[:64] + "\n")

    def test_pipe_converts_lines_and_no_learn_leaves_the_database_alone(self):
        # A database made by a learning run first, so there is something to leave alone.
        first = self.pipe(b"nihao\n")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(first.stdout.decode(), "你好\n")
        digest = sha256(self.db)
        files = sorted(os.listdir(os.path.dirname(self.db)))

        run = self.pipe(b"nihao\nwomenshizhongguoren\n", "--no-learn")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.decode().split("\n")
        self.assertEqual(len(lines), 3, run.stdout)
        self.assertEqual(lines[0], "你好")
        self.assertRegex(lines[1], r"^[\u4e00-\u9fff]{4,}$")
        self.assertEqual(lines[2], "")
        self.assertEqual(sha256(self.db), digest)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.db))), files)

    def test_pipe_records_each_pick_as_it_happens_not_when_the_line_ends(self):
        words = 1000
        proc = subprocess.Popen([TAVO, "--pipe"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        try:
            # The line's output does not fit the pipe, so tavo waits in its write until the
            # output is read: records written only at the line's end would not be there before.
            fcntl.fcntl(proc.stdout, 1031, 4096)  # F_SETPIPE_SZ
            proc.stdin.write(b"nihao " * words + b"\n")
            proc.stdin.flush()
            records = os.path.join(self.env["XDG_STATE_HOME"], "tavo", "selections.jsonl")
            deadline = time.monotonic() + DEADLINE
            while not (os.path.exists(records) and os.path.getsize(records) > 0):
                self.assertLess(time.monotonic(), deadline, "no selection record while converting")
                time.sleep(0.05)
            out, _ = proc.communicate(timeout=DEADLINE)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(out.decode(), "你好 " * words + "\n")
        with open(records) as f:
            self.assertEqual(len(f.read().splitlines()), words)

    def test_no_learn_quotes_nothing_typed_and_removes_the_copies_of_killed_runs(self):
        tmp = os.path.join(self.dir, "tmp")
        os.makedirs(tmp)
        self.env["TMPDIR"] = tmp

        def copies():
            return {n for n in os.listdir(tmp) if n.startswith("tavo-no-learn-")}

        def start_waiting():
            """A --no-learn run left waiting for its input, and the folder of its copy."""
            before = copies()
            proc = subprocess.Popen([TAVO, "--pipe", "--no-learn"], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=self.env)
            deadline = time.monotonic() + DEADLINE
            while True:
                new = [n for n in copies() - before
                       if os.path.exists(os.path.join(tmp, n, "tavo.db"))]
                if new:
                    return proc, new[0]
                self.assertLess(time.monotonic(), deadline, "no private copy appeared")
                time.sleep(0.05)

        alive, alive_copy = start_waiting()
        killed, killed_copy = start_waiting()
        try:
            killed.kill()
            killed.communicate()
            self.assertIn(killed_copy, copies())
            run = self.pipe(b"nihao\nmima\n", "--no-learn")
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(copies(), {alive_copy})
        finally:
            alive.communicate(b"", timeout=DEADLINE)
        self.assertEqual(copies(), set())
        with open(os.path.join(self.env["XDG_STATE_HOME"], "tavo", "debug.log")) as f:
            log = f.read()
        self.assertNotIn("nihao", log)
        self.assertNotIn("mima", log)
        self.assertIn("InputController initialized", log)

    def test_pipe_copies_what_is_not_a_letter_and_reports_invalid_utf8(self):
        run = self.pipe(b"ni\xffhao, Hao 123\nnihao", "--no-learn")
        self.assertEqual(run.returncode, 0, run.stderr)
        first, second = run.stdout.split(b"\n", 1)
        # ni → Chinese, the invalid byte as it was, hao → Chinese, ", H" and " 123" as they were.
        self.assertRegex(first, rb"^(\xe4|\xe5|\xe6|\xe7|\xe8|\xe9)[\x80-\xbf]{2}\xff")
        self.assertIn(b", H", first)
        self.assertTrue(first.endswith(b" 123"), first)
        self.assertIsNone(re.search(rb"[a-z]", first), first)
        self.assertEqual(second.decode(), "你好\n")
        self.assertIn(b"line 1 is not valid UTF-8", run.stderr)
        self.assertFalse(os.path.exists(self.db))

    def test_a_seed_copy_without_room_is_reported_and_tried_again_at_the_next_start(self):
        def no_room():
            # Files may not grow beyond 1 MB, as on a nearly full disk: the seed's copy fails.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        run = subprocess.run([TAVO, "--pipe"], input=b"nihao\n", env=self.env,
                             capture_output=True, timeout=DEADLINE, preexec_fn=no_room)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.stdout.decode(), r"^[\u4e00-\u9fff]+\n$")
        self.assertIn(b"could not be copied", run.stderr)
        self.assertIn(b"nothing learned in this run is kept", run.stderr)
        folder = os.path.dirname(self.db)
        self.assertEqual([n for n in os.listdir(folder) if n.startswith("tavo.db")], [])
        with open(os.path.join(self.env["XDG_STATE_HOME"], "tavo", "debug.log")) as f:
            log = f.read()
        self.assertIn("could not be copied", log)
        self.assertNotIn("DB initial copy", log)

        run = self.pipe(b"nihao\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode(), "你好\n")
        self.assertNotIn(b"could not be copied", run.stderr)
        self.assertTrue(os.path.exists(self.db))

        # A database that cannot be opened is said where the user looks.
        os.remove(self.db)
        os.mkdir(self.db)
        run = self.pipe(b"nihao\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"tavo: the database %s cannot be opened" % self.db.encode(), run.stderr)

    def test_an_earlier_versions_files_move_and_recording_typed_text_can_be_off(self):
        # What an earlier version left: every per-user file in the data folder, readable by all.
        old = os.path.dirname(self.db)
        os.makedirs(old)
        os.chmod(old, 0o755)
        files = {
            "preferences.json": '{"tavo.recordTypedText": false}\n',
            "debug.log": "[00:00:00] a line of before\n",
            "selections.jsonl": '{"input":"before"}\n',
        }
        for name, content in files.items():
            with open(os.path.join(old, name), "w") as f:
                f.write(content)
            os.chmod(os.path.join(old, name), 0o644)

        run = self.pipe(b"nihao\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode(), "你好\n")
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "tavo")
        state = os.path.join(self.env["XDG_STATE_HOME"], "tavo")
        for name in files:
            self.assertFalse(os.path.lexists(os.path.join(old, name)), name)
        with open(os.path.join(config, "preferences.json")) as f:
            self.assertEqual(f.read(), files["preferences.json"])
        # Recording is off: the pick added no record.
        with open(os.path.join(state, "selections.jsonl")) as f:
            self.assertEqual(f.read(), files["selections.jsonl"])
        with open(os.path.join(state, "debug.log")) as f:
            log = f.read()
        self.assertTrue(log.startswith(files["debug.log"]), log[:200])
        self.assertIn("Per-user files: moved %s to %s" % (os.path.join(old, "debug.log"),
                                                          os.path.join(state, "debug.log")), log)
        # Nor does the log quote what was typed, though it keeps its other lines.
        self.assertNotIn("nihao", log)
        self.assertNotIn("你好", log)
        self.assertIn("InputController initialized", log)
        self.assertTrue(os.path.exists(self.db))
        for folder in (old, config, state):
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700, folder)
            for name in os.listdir(folder):
                mode = os.lstat(os.path.join(folder, name)).st_mode & 0o777
                self.assertEqual(mode, 0o600, name)

        # Switched on again, the next pick is recorded.
        with open(os.path.join(config, "preferences.json"), "w") as f:
            f.write("{}\n")
        self.assertEqual(self.pipe(b"nihao\n").returncode, 0)
        with open(os.path.join(state, "selections.jsonl")) as f:
            records = f.read().splitlines()
        self.assertEqual(len(records), 2)
        self.assertIn('"input":"nihao"', records[1])


    def test_pipe_types_shuangpin_keys_and_refuses_an_unknown_layout(self):
        run = self.pipe(b"nihc\n", "--no-learn", "--shuangpin", "xiaohe")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode(), "你好\n")
        # Microsoft: ";" completes ying; a pair that spells nothing is copied as typed.
        run = self.pipe(b"nihk\ny;\na;\n", "--no-learn", "--shuangpin", "microsoft")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.decode().split("\n")
        self.assertEqual(lines[0], "你好")
        self.assertRegex(lines[1], r"^[\u4e00-\u9fff]$")
        self.assertEqual(lines[2:], ["a;", ""])
        layout = os.path.join(self.dir, "layout.txt")
        with open(layout, "w") as f:
            f.write("initial zh v\ninitial ch i\nfinal k ao\nzero o\n")
        for name in ("dvorak", layout):
            run = self.pipe(b"nihc\n", "--shuangpin", name)
            self.assertEqual(run.returncode, 2)
            self.assertEqual(run.stdout, b"")
        self.assertIn(b"no key for the initial sh", run.stderr)

    def test_pipe_writes_the_chinese_variant_asked_for_and_learns_simplified(self):
        run = self.pipe(b"ruanjian houmian toufa\n", "--chinese", "taiwan")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode(), "軟體 後面 頭髮\n")
        run = self.pipe(b"ruanjian\n", "--chinese", "hongkong", "--no-learn")
        self.assertEqual(run.stdout.decode(), "軟件\n")
        # The run's variant is not the user's setting, and what was learned is simplified.
        for root, _, names in os.walk(self.dir):
            for name in names:
                if name == "preferences.json":
                    with open(os.path.join(root, name)) as f:
                        self.assertNotIn("taiwan", f.read())
        con = sqlite3.connect(self.db)
        try:
            tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'")]
            for table in tables:
                columns = [r[1] for r in con.execute(f"PRAGMA table_info({table})")]
                for column in columns:
                    hits = con.execute(
                        f"SELECT COUNT(*) FROM {table} WHERE CAST({column} AS TEXT) LIKE ?",
                        ("%軟體%",)).fetchone()[0]
                    self.assertEqual(hits, 0, f"{table}.{column}")
        finally:
            con.close()

        bad = self.pipe(b"toufa\n", "--chinese", "klingon")
        self.assertEqual(bad.returncode, 2)
        self.assertIn(b"--chinese takes simplified, traditional, taiwan or hongkong", bad.stderr)

    def test_pipe_reads_abbreviations_as_people_type_them(self):
        # zh, ch and sh are one initial wherever they stand, a word that every initial spells comes
        # before a sentence guess, and a pick consumes the letters its reading spells, no more.
        table = [
            ("bjdx", "北京大学"),
            ("zgrm", "中国人民"),
            ("zhgr", "中国人"),
            ("chbsh", "出版社"),
            ("wmshzhgr", "我们是中国人"),
            ("zhrmghg", "中华人民共和国"),
            ("zhd", "知道"),
            ("shch", "市场"),
            ("chzh", "成长"),
            ("zhongguor", "中国人"),
            ("nihaoshijie", "你好世界"),
            # zh after whole syllables is one initial too.
            ("wobuzhd", "我不知道"),
            ("pingmuzh", "屏幕中"),
            ("yanjiuzh", "研究者"),
            # Apostrophes at the ends are the user's text; one between syllables only parts them.
            ("'nihao'", "'你好'"),
            ("xi'an", "西安"),
        ]
        run = self.pipe("".join(typed + "\n" for typed, _ in table).encode(), "--no-learn")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode().split("\n")[:-1], [text for _, text in table])


if __name__ == "__main__":
    TAVO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
