"""The harness's terminfo reader against ncurses, over every installed compiled entry.

For each entry file of the system database, terminfo_dump (our reader, all entries in one
process) is compared with ncurses' infocmp (names, booleans, numbers and strings, with the
colour capabilities colors/setaf/setab/sgr0/sgr/op among them) and tput (the bytes of setaf
for colours 1, 2, 3, 6 and of sgr0). Entries ncurses cannot load are skipped and counted.
Every proper prefix of every entry must be rejected with "end of file" or, once the string
table is complete, parse.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

import e2e_main

BUILD_DIR = os.environ.get("GOLDEN_LIVE_BUILD_DIR", "build")
DUMP = os.path.join(BUILD_DIR, "selftest", "terminfo_dump")
DATABASES = ["/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"]
COLOUR_CAPS = ["setaf", "setab", "sgr0", "sgr", "op"]
WORKERS = 2
TRUNCATION_SAMPLE_STEP = 4


def entry_files():
    """(database, name, path) of every regular file two levels below a database directory;
    aliases are symbolic links to these files and add nothing."""
    entries = []
    for database in DATABASES:
        if not os.path.isdir(database):
            continue
        for sub in sorted(os.listdir(database)):
            subdir = os.path.join(database, sub)
            if not os.path.isdir(subdir) or os.path.islink(subdir):
                continue
            for name in sorted(os.listdir(subdir)):
                path = os.path.join(subdir, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    entries.append((database, name, path))
    return entries


def run_dump(paths, *args):
    result = subprocess.run([DUMP, *args], input="".join(p + "\n" for p in paths).encode(),
                            stdout=subprocess.PIPE, check=True)
    lines = result.stdout.decode().splitlines()
    records = [json.loads(line) for line in lines]
    assert len(records) == len(paths), (len(records), len(paths))
    return records


_ESCAPES = {"E": b"\x1b", "e": b"\x1b", "n": b"\n", "l": b"\n", "r": b"\r", "t": b"\t",
            "b": b"\b", "f": b"\f", "s": b" ", "a": b"\x07", "^": b"^", "\\": b"\\",
            ",": b",", ":": b":"}


def decode_infocmp(text):
    """The bytes of a string capability as infocmp writes it (terminfo(5) escapes)."""
    data = text.encode("latin-1")
    out = bytearray()
    i = 0
    while i < len(data):
        c = chr(data[i])
        if c == "\\" and i + 1 < len(data):
            nxt = chr(data[i + 1])
            if nxt.isdigit():
                digits = re.match(rb"[0-7]{1,3}", data[i + 1:i + 4]).group(0)
                value = int(digits, 8)
                out.append(value if value else 0x80)  # a NUL is stored as \200
                i += 1 + len(digits)
                continue
            out += _ESCAPES.get(nxt, nxt.encode("latin-1"))
            i += 2
        elif c == "%" and i + 1 < len(data) and chr(data[i + 1]) in "%^":
            # "%^" is the xor operator and "%%" a percent sign, not a control character.
            out += data[i:i + 2]
            i += 2
        elif c == "^" and i + 1 < len(data):
            nxt = data[i + 1]
            out.append(0x7F if nxt == ord("?") else nxt & 0x1F)
            i += 2
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


def ncurses_view(database, name):
    """What infocmp and tput say about an entry, or None when ncurses cannot load it."""
    env = dict(os.environ, TERMINFO=database)
    env.pop("TERMINFO_DIRS", None)
    info = subprocess.run(["infocmp", "-1", "-I", "-A", database, name], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if info.returncode != 0:
        return None
    lines = info.stdout.decode("latin-1").splitlines()
    body = [line for line in lines if line and not line.startswith("#")]
    names = body[0][:-1]  # the first line is the name field with a trailing comma
    booleans, numbers, strings = set(), {}, {}
    for line in body[1:]:
        field = line.strip()[:-1]
        if "=" in field:
            key, value = field.split("=", 1)
            strings[key] = decode_infocmp(value)
        elif "#" in field:
            key, value = field.split("#", 1)
            numbers[key] = int(value, 0)
        elif field and not field.endswith("@"):
            booleans.add(field)
    expanded = {}
    # tput runs a string through tparm only when it is given an argument, so sgr0 gets a
    # dummy "0" to be expanded as a reset expands it. Where a capability takes fewer
    # arguments than given, tput writes it and then fails on the extra argument, which it
    # takes for a capability name; its output is what counts, and empty output means the
    # capability is absent.
    for key, args in [("setaf 1", ["setaf", "1"]), ("setaf 2", ["setaf", "2"]),
                      ("setaf 3", ["setaf", "3"]), ("setaf 6", ["setaf", "6"]),
                      ("sgr0", ["sgr0", "0"])]:
        run = subprocess.run(["tput", "-T", name, *args], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        expanded[key] = run.stdout
    return {"names": names.encode("latin-1"), "booleans": booleans, "numbers": numbers,
            "strings": strings, "expanded": expanded}


# tput applies padding ("$<5>", "$<2*/>") instead of writing it; our expansion keeps it.
_PADDING = re.compile(rb"\$<[0-9]*(?:\.[0-9]*)?[*/]*>")


def strip_padding(data):
    return _PADDING.sub(b"", data)


def sorted_pairs(data):
    return b"".join(sorted(data[i:i + 2] for i in range(0, len(data), 2)))


def compare(ours, theirs, tolerated):
    """The differences between our reading of an entry and ncurses'; known divergences of
    the expansion go to `tolerated`."""
    problems = []
    if "error" in ours:
        return ["our reader failed: " + ours["error"]]
    if bytes.fromhex(ours["names"]) != theirs["names"]:
        problems.append("names %r != %r" % (bytes.fromhex(ours["names"]), theirs["names"]))
    # infocmp also lists user-defined capabilities, which live after the string table and
    # are not read; only standard names take part.
    our_booleans = set(ours["booleans"])
    their_booleans = {b for b in theirs["booleans"] if b in STANDARD["booleans"]}
    if our_booleans != their_booleans:
        problems.append("booleans differ: %s" % sorted(our_booleans ^ their_booleans))
    their_numbers = {k: v for k, v in theirs["numbers"].items() if k in STANDARD["numbers"]}
    if ours["numbers"] != their_numbers:
        problems.append("numbers %r != %r" % (ours["numbers"], their_numbers))
    our_strings = {k: bytes.fromhex(v) for k, v in ours["strings"].items()}
    their_strings = {k: v for k, v in theirs["strings"].items() if k in STANDARD["strings"]}
    for key in sorted(set(our_strings) | set(their_strings)):
        mine, their = our_strings.get(key), their_strings.get(key)
        if key == "acsc" and mine and their:
            # infocmp lists the character pairs of acsc sorted.
            mine, their = sorted_pairs(mine), sorted_pairs(their)
        if mine != their:
            problems.append("%s %r != %r" % (key, our_strings.get(key), their_strings.get(key)))
    for key, their_bytes in theirs["expanded"].items():
        mine = ours["expanded"][key]
        if mine is None:
            if their_bytes:
                problems.append("%s: we have none, tput %r" % (key, their_bytes))
            continue
        if mine == "!stack is empty" and their_bytes:
            # ncurses pops 0 from an empty stack where this language reports an error
            # (Tektronix entries use "\E%!1" as a literal escape sequence).
            tolerated.append("%s: %r" % (key, their_bytes))
            continue
        if mine.startswith("!"):
            problems.append("%s: we have %r, tput %r" % (key, mine, their_bytes))
            continue
        if strip_padding(bytes.fromhex(mine)) != their_bytes:
            problems.append("%s: %r != tput %r" % (key, bytes.fromhex(mine), their_bytes))
    return problems


def standard_names():
    """Every standard capability name, from the names table this program carries."""
    source = os.path.join(os.environ.get("GOLDEN_LIVE_SOURCE_DIR", "."), "harness", "src",
                          "terminal", "terminfo_names.cc")
    text = open(source, encoding="utf-8").read()
    sections = re.split(r"const std::array<CapabilityName, k(\w+)CapabilityCount>", text)
    names = {}
    for kind, body in zip(sections[1::2], sections[2::2]):
        names[kind.lower() + "s"] = set(re.findall(r'\{"([^"]+)", "', body))
    return names


STANDARD = standard_names()


@unittest.skipUnless(shutil.which("infocmp") and shutil.which("tput"), "ncurses-bin not installed")
class InstalledDatabase(unittest.TestCase):
    def test_entries_agree_with_ncurses(self):
        entries = entry_files()
        self.assertGreater(len(entries), 0, "no terminfo database installed")
        ours = run_dump([path for _, _, path in entries])
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            theirs = list(pool.map(lambda e: ncurses_view(e[0], e[1]), entries))

        skipped = 0
        compared = 0
        tolerated = []
        colour_entries = 0
        failures = []
        for (_, _, path), mine, their in zip(entries, ours, theirs):
            if their is None:
                skipped += 1
                continue
            compared += 1
            if "colors" in their["numbers"] and "setaf" in their["strings"]:
                colour_entries += 1
            entry_tolerated = []
            problems = compare(mine, their, entry_tolerated)
            tolerated += ["%s: %s" % (path, t) for t in entry_tolerated]
            if problems:
                failures.append("%s: %s" % (path, "; ".join(problems[:3])))
        print("\nterminfo entries: %d compared (%d with colours), %d skipped (ncurses cannot "
              "load them), %d differ" % (compared, colour_entries, skipped, len(failures)),
              file=sys.stderr)
        print("expansions where ncurses pops 0 from an empty stack and we fail: %d\n  %s"
              % (len(tolerated), "\n  ".join(tolerated)), file=sys.stderr)
        self.assertGreater(compared, 0)
        self.assertEqual(failures, [], "\n".join(failures[:20]))

    def test_every_truncation_is_rejected_with_end_of_file(self):
        # Every prefix of every fourth entry (a fixed sample: all of them take minutes under
        # the sanitizers); the unit tests do the same for two entries in full.
        entries = entry_files()[::TRUNCATION_SAMPLE_STEP]
        records = run_dump([path for _, _, path in entries], "--truncations")
        total = sum(r.get("size", 0) for r in records)
        print("\ntruncations: %d prefixes of %d entries" % (total, len(records)), file=sys.stderr)
        checked = 0
        for record in records:
            if "error" in record or not record["whole_ok"]:
                continue
            checked += 1
            # A prefix fails with end of file until it holds the whole string table; the
            # extended section after the table is never needed.
            self.assertEqual(record["other_error"], 0, record)
            self.assertEqual(record["end_of_file"] + record["parsed"], record["size"], record)
            self.assertGreater(record["end_of_file"], 0, record)
        self.assertGreater(checked, 0)

if __name__ == "__main__":
    e2e_main.main()
