"""Colour end to end: golden_live on a real pseudo-terminal and with redirected output.

One quick test (golden_list_empty) runs against the stand-in kiv; what matters is whether
escape sequences surround its "ok" and the summary's "ok", and which ones. The comparison with
ncurses' own tput, which skips where tput is missing, is in test_color_tput.py.
"""

import os
import pty
import shutil
import subprocess
import tempfile
import unittest

import e2e_env
import e2e_main

BUILD_DIR = os.environ.get("GOLDEN_LIVE_BUILD_DIR", "build")
SOURCE_DIR = os.environ.get("GOLDEN_LIVE_SOURCE_DIR", ".")
GOLDEN_LIVE = os.path.join(BUILD_DIR, "tests", "golden_live")
KIV = os.path.join(SOURCE_DIR, "target", "debug", "kiv")
ARGS = ["--test-threads", "1", "--exact", "golden_list_empty"]
ESC = b"\x1b"


class TerminalRuns(unittest.TestCase):
    """Runs of golden_live on a pseudo-terminal or redirected, in a clean environment."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="golden-live-colour-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def environment(self, changes):
        """A clean environment: no terminal variables unless a case sets them, and a home
        without a ~/.terminfo of its own."""
        env = {k: v for k, v in e2e_env.environ().items()
               if k not in ("TERM", "TERMINFO", "TERMINFO_DIRS", "MSYSCON", "NO_COLOR",
                            "RUST_TEST_NOCAPTURE", "RUST_TEST_THREADS")}
        env.update(HOME=self.home, KIV_BINARY=KIV, TMPDIR=self.home)
        env.update(changes)
        return env

    def run_on_terminal(self, args, env_changes):
        """Runs golden_live with standard output on a pseudo-terminal; returns what it wrote,
        with the terminal's CR LF line ends turned back into LF."""
        master, slave = pty.openpty()
        try:
            child = subprocess.Popen([GOLDEN_LIVE, *args], stdin=subprocess.DEVNULL,
                                     stdout=slave, stderr=subprocess.PIPE,
                                     env=self.environment(env_changes))
        finally:
            os.close(slave)
        output = bytearray()
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: the child closed its side
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        child.stderr.read()
        child.stderr.close()
        self.assertEqual(child.wait(timeout=60), 0)
        return bytes(output).replace(b"\r\n", b"\n")

    def run_redirected(self, args, env_changes):
        run = subprocess.run([GOLDEN_LIVE, *args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=self.environment(env_changes), timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def assert_plain(self, output):
        self.assertIn(b"test golden_list_empty ... ok\n", output)
        self.assertNotIn(ESC, output)


class ColourRun(TerminalRuns):
    def test_auto_does_not_colour_without_capture(self):
        self.assert_plain(self.run_on_terminal(["--color", "auto", "--no-capture", *ARGS],
                                               {"TERM": "xterm"}))

    def test_auto_does_not_colour_with_no_color_set(self):
        self.assert_plain(self.run_on_terminal(["--color", "auto", *ARGS],
                                               {"TERM": "xterm", "NO_COLOR": "1"}))

    def test_never_does_not_colour_on_a_terminal(self):
        self.assert_plain(self.run_on_terminal(["--color", "never", *ARGS], {"TERM": "xterm"}))

    def test_auto_does_not_colour_redirected_output(self):
        self.assert_plain(self.run_redirected(["--color", "auto", *ARGS], {"TERM": "xterm"}))

    def test_always_without_term_and_redirected_writes_no_escapes(self):
        # Without TERM the console terminal is used, and on POSIX it never writes a byte.
        self.assert_plain(self.run_redirected(["--color", "always", *ARGS], {}))

    def test_a_terminal_without_a_terminfo_entry_gets_no_escapes(self):
        # Colour is wanted (a terminal, or always), but with no entry nothing says how this
        # terminal colours; fixed sequences would force white on black on light terminals.
        empty = os.path.join(self.home, "empty-terminfo")
        os.mkdir(empty)
        no_entry = {"TERM": "nonexistent", "TERMINFO": empty, "TERMINFO_DIRS": empty}
        for label, term in (("TERM unset", {}), ("TERM naming no entry", no_entry)):
            for mode in ("auto", "always"):
                with self.subTest(term=label, color=mode):
                    self.assert_plain(self.run_on_terminal(["--color", mode, *ARGS], term))

    def test_always_with_an_unknown_term_under_mintty_uses_the_built_in_entry(self):
        empty = os.path.join(self.home, "empty-terminfo")
        os.mkdir(empty)
        output = self.run_redirected(["--color", "always", *ARGS],
                                     {"TERM": "nonexistent", "MSYSCON": "mintty.exe",
                                      "TERMINFO": empty, "TERMINFO_DIRS": empty})
        self.assertIn(b"test golden_list_empty ... \x1b[32mok\x1b[0m\n", output)
        self.assertIn(b"test result: \x1b[32mok\x1b[0m. 1 passed;", output)

    def test_always_with_an_unknown_term_without_mintty_writes_no_escapes(self):
        empty = os.path.join(self.home, "empty-terminfo")
        os.mkdir(empty)
        self.assert_plain(self.run_redirected(["--color", "always", *ARGS],
                                              {"TERM": "nonexistent", "TERMINFO": empty,
                                               "TERMINFO_DIRS": empty}))

    def test_entry_from_the_terminfo_directory_gives_the_sequences(self):
        # A compiled entry of our own in TERMINFO (colors#8, setaf, setab, sgr0): green and
        # the reset come out as the entry spells them.
        directory = os.path.join(self.home, "terminfo", "t")
        os.makedirs(directory)
        with open(os.path.join(directory, "testterm"), "wb") as f:
            f.write(compiled_entry("testterm", colors=8,
                                   strings={39: b"<reset>", 359: b"<fg%p1%d>",
                                            360: b"<bg%p1%d>"}))
        output = self.run_redirected(["--color", "always", *ARGS],
                                     {"TERM": "testterm",
                                      "TERMINFO": os.path.join(self.home, "terminfo")})
        self.assertIn(b"test golden_list_empty ... <fg2>ok<reset>\n", output)


def compiled_entry(name, colors, strings):
    """A legacy-format compiled entry with the number 'colors' and strings by position."""
    def u16(value):
        return (value & 0xFFFF).to_bytes(2, "little")
    names = name.encode() + b"\0"
    numbers = [0xFFFF] * 13 + [colors]
    count = max(strings) + 1
    offsets, table = [], b""
    for index in range(count):
        if index in strings:
            offsets.append(len(table))
            table += strings[index] + b"\0"
        else:
            offsets.append(0xFFFF)
    out = u16(0o432) + u16(len(names)) + u16(0) + u16(len(numbers)) + u16(count) + u16(len(table))
    out += names
    if len(names) % 2:
        out += b"\0"
    out += b"".join(u16(n) for n in numbers) + b"".join(u16(o) for o in offsets) + table
    return out


if __name__ == "__main__":
    e2e_main.main()
