"""Colour end to end against ncurses: on a pseudo-terminal whose TERM names xterm, golden_live
colours with the very bytes that ncurses' tput gives for that entry.

Skips (reported to ctest as skipped) where tput is missing; the other colour cases are in
test_color.py, whose runs this module shares.
"""

import shutil
import subprocess
import unittest

import e2e_main
import test_color as colour


class AsTputSpellsThem(colour.TerminalRuns):
    @unittest.skipUnless(shutil.which("tput"), "ncurses-bin not installed")
    def test_auto_colours_on_a_terminal_with_the_entrys_sequences(self):
        green = subprocess.run(["tput", "-T", "xterm", "setaf", "2"], stdout=subprocess.PIPE,
                               check=True).stdout
        reset = subprocess.run(["tput", "-T", "xterm", "sgr0"], stdout=subprocess.PIPE,
                               check=True).stdout
        output = self.run_on_terminal(["--color", "auto", *colour.ARGS], {"TERM": "xterm"})
        self.assertIn(b"test golden_list_empty ... " + green + b"ok" + reset + b"\n", output)
        self.assertIn(b"test result: " + green + b"ok" + reset + b". 1 passed;", output)


if __name__ == "__main__":
    e2e_main.main()
