"""The exit codes are one table, written three times: `tavrin --help`, the man page's EXIT STATUS
and the manual's section 10.4. Each must name the same codes, so that a code added in one place
is not missing in another."""

import os
import re
import subprocess
import sys
import unittest

TAVRIN = None
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")


def code(text):
    """A row's code written one way: "2-5,32,100-105", "128+s"."""
    return re.sub(r"[^0-9,+s-]", "", text.replace("\\(en", "-"))


def codes_of(rows, indent):
    """The codes of plain-text table rows, which start with `indent` blanks and a digit: the text
    before the first run of blanks."""
    return {code(re.split(r"\s{2,}", r.strip())[0]) for r in rows if re.match(" " * indent + "[0-9]", r)}


class ExitCodeTable(unittest.TestCase):
    def test_help_man_page_and_manual_name_the_same_codes(self):
        usage = subprocess.run([TAVRIN, "--help"], capture_output=True, text=True, check=True).stdout
        table = usage.split("Exit codes:\n")[1].split("The manual:")[0]
        from_help = codes_of(table.splitlines(), 2)

        with open(os.path.join(DOCS, "tavrin.1")) as f:
            man = f.read().split('.SH "EXIT STATUS"')[1].split(".SH")[0]
        # Each row is a tagged paragraph: .TP, then the code in bold on the next line.
        from_man = {code(t) for t in re.findall(r"\.TP[^\n]*\n\.BI?R? ([^\n]+)", man)}

        with open(os.path.join(DOCS, "TAVR.DOK.in"), encoding="utf-8") as f:
            dok = f.read().split("10.4 Exit codes")[1].split("11. Notes for Linux")[0]
        from_dok = codes_of(dok.splitlines(), 4)

        self.assertIn("74", from_help)  # output that could not be written
        self.assertEqual(from_help, from_man)
        self.assertEqual(from_help, from_dok)


if __name__ == "__main__":
    TAVRIN = sys.argv.pop(1)
    unittest.main()
