#!/usr/bin/env python3
"""Tests of scripts/check/docs.py on small repositories made in a temporary
folder: one whose documents hold, and the same with one fault planted per
case, each of which must be reported at its line.

    python3 scripts/check/docs_test.py
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().with_name("docs.py")

MESSAGES_HPP = """\
enum class Message {
    open_display, // a comment, with a comma
    icon_refused,
    shader,
    connection_lost,
    request_failed,

    count, // stays last
};
"""

MESSAGES_CPP = r"""
constexpr std::array messages = {
    // message        text                         detail               ending
    MessageRow{open_display,   "XOpenDisplay() failed!",    none,                ""},
    MessageRow{icon_refused,   "Window icon "
                               "refused: ",                 follows,             ""}, /* split */
    MessageRow{shader,         "GLX: \"shader\"\\bad: ",   Detail::follows,     ""},
    MessageRow{connection_lost, "Lost the X server",         follows_after_space, "; exiting."},
    MessageRow{request_failed, "X11: a request failed: ",   follows,             "; exit\x69ng."},
};
"""

BEHAVIOUR = """\
# Behaviour

## What it prints

| text | when | status |
|---|---|---|
| `XOpenDisplay() failed!` | no display | 101 |
| `Window icon refused: ` + which image, `GLX: "shader"\\bad: ` + `#version` line | bad | 101 |
| `Lost the X server …; exiting.` | the server went away | 1 |
| `X11: a request failed: ` + the error, then `; exiting.` | refused | 1 |

## Notes

## Notes

Text.
"""

README = """\
# Clean

See [behaviour](docs/behaviour.md#what-it-prints), [the second notes](docs/behaviour.md#notes-1),
[this page's top](#clean), [scripts](scripts/), [a picture](<docs/a b.png>) and
[the web](https://example.invalid/missing.md). Run `bash scripts/run.sh`, or
bash scripts/run.sh
in prose; read `src/main.cpp:42`, `src/main.cpp:42:7`, `./src/main.cpp`, `src/*.cpp`,
`tests/<name>_test.cpp`, `tests/...`, `src/.../main.cpp`, `src/ma...`, `scripts/run.sh`),
`src/{main,other}.cpp`, `docs/behaviour.md#notes` and `build/release/src/gone` (generated).
Not links: `[x](gone.md)`, <!-- [x](gone.md) -->.

- a list item
    `src/main.cpp` continues it, not code: [ok](README.md)

```
[x](gone.md)
bash scripts/run.sh --flag >build/log.txt
cat build/tests/gone.txt ../src/gone.cpp
```

    ZB_X=1 bash scripts/run.sh && cat src/main.cpp
"""

CLEAN = {
    "README.md": README,
    "docs/behaviour.md": BEHAVIOUR,
    "docs/a b.png": "",
    "scripts/run.sh": "",
    "src/main.cpp": "",
    "src/other.cpp": "",
    "tests/one_test.cpp": "",
    "src/shell/base/messages.hpp": MESSAGES_HPP,
    "src/shell/base/messages.cpp": MESSAGES_CPP,
}


def check(files: dict[str, str | None]) -> tuple[int, list[str]]:
    """Runs the checker on a repository of CLEAN changed by files (None
    removes a file); returns its exit status and output lines."""
    tree = {**CLEAN, **files}
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        subprocess.run(["git", "init", "-q", str(root)], check=True)
        for name, text in tree.items():
            if text is not None:
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text, encoding="utf-8")
        subprocess.run(["git", "-C", str(root), "add", "-A"], check=True)
        result = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines() + result.stderr.splitlines()


def with_line(text: str, line: int, new: str) -> str:
    """text with its line LINE (from 1) replaced by new."""
    lines = text.split("\n")
    lines[line - 1] = new
    return "\n".join(lines)


def readme(extra: str) -> dict[str, str]:
    """CLEAN's README with a blank line and extra after it (line 23)."""
    return {"README.md": README + "\n" + extra + "\n"}


def table_row(row: str) -> dict[str, str]:
    """CLEAN's behaviour.md with row as the table's last row (line 10)."""
    return {"docs/behaviour.md": with_line(BEHAVIOUR, 10, row)}


def messages_cpp(row: str) -> dict[str, str]:
    """CLEAN's messages.cpp with row as its last row (line 9)."""
    return {"src/shell/base/messages.cpp": with_line(MESSAGES_CPP, 9, row)}


class Clean(unittest.TestCase):
    def test_clean_repository_passes(self):
        status, output = check({})
        self.assertEqual(output, ["documents: 2 Markdown files, their links, paths and messages hold"])
        self.assertEqual(status, 0)


# (what is planted, the files it changes, the finding lines expected).
FAULTS = [
    ("broken link", readme("[gone](docs/gone.md)"),
     ["README.md:23: link to docs/gone.md: no such file or folder (docs/gone.md)"]),
    ("link to a file written as a folder", readme("[run](scripts/run.sh/)"),
     ["README.md:23: link to scripts/run.sh/: no such file or folder (scripts/run.sh)"]),
    ("link out of the repository", readme("[up](../../x.md)"),
     ["README.md:23: link to ../../x.md: leaves the repository"]),
    ("link split over lines", readme("[a\nlink](docs/gone.md)"),
     ["README.md:23: link to docs/gone.md: no such file or folder (docs/gone.md)"]),
    ("broken reference definition", readme("[ref]: docs/gone.md"),
     ["README.md:23: link to docs/gone.md: no such file or folder (docs/gone.md)"]),
    ("broken HTML image", readme('<img src="docs/gone.png">'),
     ["README.md:23: link to docs/gone.png: no such file or folder (docs/gone.png)"]),
    ("broken anchor", readme("[x](docs/behaviour.md#what-it-says)"),
     ["README.md:23: link to docs/behaviour.md#what-it-says: docs/behaviour.md has no heading for #what-it-says"]),
    ("anchor of a third heading that is not there", readme("[x](docs/behaviour.md#notes-2)"),
     ["README.md:23: link to docs/behaviour.md#notes-2: docs/behaviour.md has no heading for #notes-2"]),
    ("broken anchor in the same document", readme("[x](#dirty)"),
     ["README.md:23: link to #dirty: README.md has no heading for #dirty"]),
    ("missing path in backticks", readme("`src/gone.cpp:12`."),
     ["README.md:23: `src/gone.cpp`: no such file or folder in the repository"]),
    ("missing path on a code span's second line", readme("`see\nsrc/gone.cpp`"),
     ["README.md:24: `src/gone.cpp`: no such file or folder in the repository"]),
    ("file written as a folder", readme("`src/main.cpp/`"),
     ["README.md:23: `src/main.cpp/`: no such folder in the repository"]),
    ("missing path in a code block", readme("    cat tests/gone.txt"),
     ["README.md:23: `tests/gone.txt`: no such file or folder in the repository"]),
    ("missing path in a fenced code block", {"README.md": README.replace("--flag", "tools/gone")},
     ["README.md:17: `tools/gone`: no such file or folder in the repository"]),
    ("glob that matches nothing", readme("`src/*.rs`"),
     ["README.md:23: `src/*.rs`: matches no file or folder in the repository"]),
    ("placeholder that matches nothing", readme("`tests/<name>_bench.cpp`"),
     ["README.md:23: `tests/<name>_bench.cpp`: matches no file or folder in the repository"]),
    ("elided path that matches nothing", readme("`src/gone...`"),
     ["README.md:23: `src/gone...`: matches no file or folder in the repository"]),
    ("one choice of braces missing", readme("`src/{main,gone}.cpp`"),
     ["README.md:23: `src/{main,gone}.cpp`: no such file or folder in the repository"]),
    ("anchor of a path in backticks", readme("`docs/behaviour.md#gone`"),
     ["README.md:23: link to docs/behaviour.md#gone: docs/behaviour.md has no heading for #gone"]),
    ("retired script in prose, over a line break", readme("then run bash\nscripts/bench-arm.sh."),
     ["README.md:24: `bash scripts/bench-arm.sh`: no such script"]),
    ("retired script in backticks, reported once", readme("`bash -x scripts/bench-arm.sh`"),
     ["README.md:23: `bash scripts/bench-arm.sh`: no such script"]),
    ("bash of a folder", readme("`bash scripts/`"),
     ["README.md:23: `bash scripts/`: no such script"]),
    ("wrong message",
     table_row("| `X11: a request failed: ` + the error, then `; exiting.`, `XOpenDisplay failed!` | x | 1 |"),
     ["docs/behaviour.md:10: message `XOpenDisplay failed!` is not in src/shell/base/messages.cpp "
      "(nearest: `XOpenDisplay() failed!`)"]),
    ("message's ending not said", table_row("| `X11: a request failed: ` + the error | refused | 1 |"),
     ["docs/behaviour.md:10: message `X11: a request failed: `: the program ends it with `; exiting.` "
      "after its detail; the table does not say so"]),
    ("detail on a message without one",
     {"docs/behaviour.md": with_line(BEHAVIOUR, 7, "| `XOpenDisplay() failed!` + why | x | 101 |")},
     ["docs/behaviour.md:7: message `XOpenDisplay() failed!` is printed with nothing after it, "
      "yet a detail is described"]),
    ("detail written without the space the program puts",
     {"docs/behaviour.md": with_line(BEHAVIOUR, 9, "| `Lost the X server…; exiting.` | gone | 1 |")},
     ["docs/behaviour.md:5: the table of messages misses `Lost the X server` (src/shell/base/messages.cpp:8)",
      "docs/behaviour.md:9: message `Lost the X server…; exiting.` is not in src/shell/base/messages.cpp "
      "(nearest: `Lost the X server; exiting.`)"]),
    ("missing message", table_row(""),
     ["docs/behaviour.md:5: the table of messages misses `X11: a request failed: ` "
      "(src/shell/base/messages.cpp:9)"]),
    ("message added to the program only",
     {"src/shell/base/messages.cpp":
          MESSAGES_CPP.replace("};", 'MessageRow{gl_error, "GL error 0x", follows, ""},\n};'),
      "src/shell/base/messages.hpp": MESSAGES_HPP.replace("count", "gl_error, count")},
     ["docs/behaviour.md:5: the table of messages misses `GL error 0x` (src/shell/base/messages.cpp:10)"]),
    ("no table of messages", {"docs/behaviour.md": BEHAVIOUR.replace("| text |", "| what |")},
     ["docs/behaviour.md:1: no table of messages (a table whose first column is headed 'text' or 'message' "
      "or 'messages')"]),
    ("no behaviour document", {"docs/behaviour.md": None, "README.md": "# Clean\n"},
     ["docs/behaviour.md:1: missing: it holds the table of the program's messages"]),
    ("no message table source", {"src/shell/base/messages.cpp": None},
     ["src/shell/base/messages.cpp:1: missing: the documents' table of messages is checked against it"]),
    ("no rows read", {"src/shell/base/messages.cpp": MESSAGES_CPP.replace("MessageRow", "Row"),
                      "src/shell/base/messages.hpp": None},
     ["src/shell/base/messages.cpp:1: no MessageRow found: the message table cannot be read"]),
    ("fewer rows read than messages", messages_cpp("    Row{request_failed, \"x\", none, \"\"},"),
     ["src/shell/base/messages.cpp:1: read 4 MessageRow(s), but src/shell/base/messages.hpp names 5 messages: "
      "the table is written in a way this check does not read"]),
    ("text not a literal", messages_cpp("    MessageRow{request_failed, kText, follows, \"\"},"),
     ["src/shell/base/messages.cpp:9: cannot read the message table: a MessageRow whose text or ending "
      "is not string literals"]),
    ("text built by a call", messages_cpp("    MessageRow{request_failed, text(\"x\"), follows, \"\"},"),
     ["src/shell/base/messages.cpp:9: cannot read the message table: a MessageRow field that is not a name "
      "or string literals"]),
    ("three fields", messages_cpp("    MessageRow{request_failed, \"x\", follows},"),
     ["src/shell/base/messages.cpp:9: cannot read the message table: a MessageRow of 3 fields, not 4 "
      "(message, text, detail, ending)"]),
    ("message not a name", messages_cpp("    MessageRow{\"x\", \"x\", follows, \"\"},"),
     ["src/shell/base/messages.cpp:9: cannot read the message table: a MessageRow whose message is not one name"]),
    ("unknown detail", messages_cpp("    MessageRow{request_failed, \"x\", sometimes, \"\"},"),
     ["src/shell/base/messages.cpp:9: cannot read the message table: a MessageRow whose detail is not one of "
      "none, follows, follows_after_space"]),
    ("unclosed row", {"src/shell/base/messages.cpp": MESSAGES_CPP.replace('ng."},\n};', 'ng."\n')},
     ["src/shell/base/messages.cpp:9: cannot read the message table: a MessageRow without its closing brace"]),
    ("unknown escape", messages_cpp("    MessageRow{request_failed, \"\\q\", follows, \"\"},"),
     ["src/shell/base/messages.cpp:9: cannot read the message table: unknown escape \\q"]),
    ("escape past a byte", messages_cpp("    MessageRow{request_failed, \"\\x100\", follows, \"\"},"),
     ["src/shell/base/messages.cpp:9: cannot read the message table: escape \\x100 does not fit a byte"]),
]


class Faults(unittest.TestCase):
    def test_each_fault_is_reported_at_its_line(self):
        for name, files, expected in FAULTS:
            with self.subTest(name):
                status, output = check(files)
                self.assertEqual(output[:-1], expected)
                self.assertRegex(output[-1], r"^documents: \d+ finding\(s\) in \d+ file\(s\)$")
                self.assertEqual(status, 1)


class Usage(unittest.TestCase):
    def test_more_than_one_root_is_refused(self):
        result = subprocess.run([sys.executable, str(CHECKER), ".", "."], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, "", "usage: docs.py [REPOSITORY_ROOT]\n"))

    def test_a_folder_git_does_not_know_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            # git must find no repository above the temporary folder.
            environment = {"GIT_CEILING_DIRECTORIES": str(pathlib.Path(folder).parent), "PATH": "/usr/bin:/bin"}
            result = subprocess.run([sys.executable, str(CHECKER), folder], capture_output=True, text=True,
                                    env=environment)
        self.assertEqual(result.returncode, 2)
        self.assertRegex(result.stderr, r"^docs.py: git cannot list the files of .*: fatal: not a git repository")


class Literals(unittest.TestCase):
    def test_string_literals_read_as_the_compiler_reads_them(self):
        sys.path.insert(0, str(CHECKER.parent))
        import docs  # pylint: disable=import-outside-toplevel

        cases = [
            ('"a" "b"\n  "c"', "abc"),
            (r'"tab\there \"q\" \\ \101\x42\u00e9"', 'tab\there "q" \\ AB\u00e9'),
            ('"\u2026 as UTF-8" "\\xe2\\x80\\xa6"', "\u2026 as UTF-8\u2026"),
            ('R"x(raw \\n "quoted")x"', 'raw \\n "quoted"'),
            ('"a" /* , "b" */ // "c"\n "d"', "ad"),
        ]
        for literal, text in cases:
            with self.subTest(literal):
                rows = docs.parse_message_rows(f"MessageRow{{m, {literal}, none, \"\"}}")
                self.assertEqual([row.text for row in rows], [text])


if __name__ == "__main__":
    unittest.main()
