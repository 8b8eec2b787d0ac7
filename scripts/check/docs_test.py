#!/usr/bin/env python3
"""Tests of scripts/check/docs.py: on small repositories made in a
temporary folder, one whose documents hold and the same with one fault
planted per case, each of which must be reported at its line; and on this
repository's own table of messages against the program's compiled table,
with faults planted in it.

    python3 scripts/check/docs_test.py [--messages TOOL]

TOOL, the program's zb_message_table, defaults to
build/release/tests/zb_message_table.
"""
import pathlib
import stat
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().with_name("docs.py")
ROOT = CHECKER.parents[2]
sys.path.insert(0, str(CHECKER.parent))
import docs  # noqa: E402  pylint: disable=wrong-import-position

MESSAGE_TOOL = ROOT / docs.MESSAGE_TOOL

# What a compiled table of messages prints: status, detail, text, ending.
MESSAGES = """\
101\tnone\tXOpenDisplay() failed!\t
101\tfollows\tWindow icon refused: \t
101\tfollows\tGLX: "shader"\\bad: \t
none\tnone\teglSwapInterval failed\t
1\tfollows_after_space\tLost the X server\t; exiting.
1\tfollows\tX11: a request failed: \t; exiting.
"""

BEHAVIOUR = """\
# Behaviour

## What it prints

| text | when | status |
|---|---|---|
| `XOpenDisplay() failed!` | no display | 101 |
| `Window icon refused: ` + which image, `GLX: "shader"\\bad: ` + `#version` line | bad | 101 |
| `eglSwapInterval failed` | refused; carries on | none |
| `Lost the X server …; exiting.` | the server went away | 1 |
| `X11: a request failed: ` + the error, then `; exiting.` | refused | 1 |

## Notes

## Notes

Text.
"""

PRESETS = """{"version": 6,
 "configurePresets": [{"name": "base", "hidden": true}, {"name": "release", "inherits": "base"}],
 "buildPresets": [{"name": "release", "configurePreset": "release"}],
 "testPresets": [{"name": "unit", "configurePreset": "release"}],
 "workflowPresets": [{"name": "dev", "steps": []}]}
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
Not links: `[x](gone.md)`, <!-- [x](gone.md) <img src="gone.png"> -->.

- a list item
    `src/main.cpp` continues it, not code: [ok](README.md)

```
[x](gone.md)
bash scripts/run.sh --flag >build/log.txt
cat build/tests/gone.txt ../src/gone.cpp
cmake --preset release && cmake --build --preset release -j2 && ctest --preset=unit
```

    ZB_X=1 bash scripts/run.sh && cat src/main.cpp; cmake --workflow --preset dev; cmake --preset <name>
"""

CLEAN = {
    "README.md": README,
    "docs/behaviour.md": BEHAVIOUR,
    "docs/a b.png": "",
    "scripts/run.sh": "",
    "src/main.cpp": "",
    "src/other.cpp": "",
    "tests/one_test.cpp": "",
    "CMakePresets.json": PRESETS,
}


def check(files: dict[str, str | None], messages: str | None = MESSAGES) -> tuple[int, list[str]]:
    """Runs the checker on a repository of CLEAN changed by files (None
    removes a file), with a table of messages printing messages (None: no
    such tool); returns its exit status and output lines."""
    tree = {**CLEAN, **files}
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder, "repository")
        tool = pathlib.Path(folder, "zb_message_table")
        if messages is not None:
            tool.write_text(f"#!/bin/sh\ncat <<'EOF'\n{messages}EOF\n", encoding="utf-8")
            tool.chmod(tool.stat().st_mode | stat.S_IXUSR)
        subprocess.run(["git", "init", "-q", str(root)], check=True)
        for name, text in tree.items():
            if text is not None:
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text, encoding="utf-8")
        subprocess.run(["git", "-C", str(root), "add", "-A"], check=True)
        result = subprocess.run([sys.executable, str(CHECKER), "--messages", str(tool), str(root)],
                                capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines() + result.stderr.splitlines()


def with_line(text: str, line: int, new: str) -> str:
    """text with its line LINE (from 1) replaced by new."""
    lines = text.split("\n")
    lines[line - 1] = new
    return "\n".join(lines)


def readme(extra: str) -> dict[str, str]:
    """CLEAN's README with a blank line and extra after it (line 24)."""
    return {"README.md": README + "\n" + extra + "\n"}


def table_row(row: str) -> dict[str, str]:
    """CLEAN's behaviour.md with row as the table's last row (line 11)."""
    return {"docs/behaviour.md": with_line(BEHAVIOUR, 11, row)}


class Clean(unittest.TestCase):
    def test_clean_repository_passes(self):
        status, output = check({})
        self.assertEqual(output, ["documents: 2 Markdown files, their links, paths, presets and messages hold"])
        self.assertEqual(status, 0)

    def test_a_detail_on_a_line_of_its_own_may_be_described(self):
        status, output = check(
            {"docs/behaviour.md": with_line(BEHAVIOUR, 7, "| `XOpenDisplay() failed!` + why, on its own line | x | 101 |")},
            MESSAGES.replace("101\tnone\tXOpenDisplay", "101\tnext_line\tXOpenDisplay"))
        self.assertEqual(output, ["documents: 2 Markdown files, their links, paths, presets and messages hold"])
        self.assertEqual(status, 0)


# (what is planted, the files it changes, the finding lines expected).
FAULTS = [
    ("broken link", readme("[gone](docs/gone.md)"),
     ["README.md:24: link to docs/gone.md: no such file or folder (docs/gone.md)"]),
    ("link to a file written as a folder", readme("[run](scripts/run.sh/)"),
     ["README.md:24: link to scripts/run.sh/: no such file or folder (scripts/run.sh)"]),
    ("link out of the repository", readme("[up](../../x.md)"),
     ["README.md:24: link to ../../x.md: leaves the repository"]),
    ("link on a paragraph's second line", readme("a\nlink [x](docs/gone.md)"),
     ["README.md:25: link to docs/gone.md: no such file or folder (docs/gone.md)"]),
    ("broken reference definition", readme("[ref]: docs/gone.md"),
     ["README.md:24: link to docs/gone.md: no such file or folder (docs/gone.md)"]),
    ("broken HTML image", readme('<img src="docs/gone.png">'),
     ["README.md:24: link to docs/gone.png: no such file or folder (docs/gone.png)"]),
    ("broken anchor", readme("[x](docs/behaviour.md#what-it-says)"),
     ["README.md:24: link to docs/behaviour.md#what-it-says: docs/behaviour.md has no heading for #what-it-says"]),
    ("anchor of a third heading that is not there", readme("[x](docs/behaviour.md#notes-2)"),
     ["README.md:24: link to docs/behaviour.md#notes-2: docs/behaviour.md has no heading for #notes-2"]),
    ("broken anchor in the same document", readme("[x](#dirty)"),
     ["README.md:24: link to #dirty: README.md has no heading for #dirty"]),
    ("missing path in backticks", readme("`src/gone.cpp:12`."),
     ["README.md:24: `src/gone.cpp`: no such file or folder in the repository"]),
    ("file written as a folder", readme("`src/main.cpp/`"),
     ["README.md:24: `src/main.cpp/`: no such folder in the repository"]),
    ("missing path in a code block", readme("    cat tests/gone.txt"),
     ["README.md:24: `tests/gone.txt`: no such file or folder in the repository"]),
    ("missing path in a fenced code block", {"README.md": README.replace("--flag", "tools/gone")},
     ["README.md:17: `tools/gone`: no such file or folder in the repository"]),
    ("glob that matches nothing", readme("`src/*.rs`"),
     ["README.md:24: `src/*.rs`: matches no file or folder in the repository"]),
    ("placeholder that matches nothing", readme("`tests/<name>_bench.cpp`"),
     ["README.md:24: `tests/<name>_bench.cpp`: matches no file or folder in the repository"]),
    ("elided path that matches nothing", readme("`src/gone...`"),
     ["README.md:24: `src/gone...`: matches no file or folder in the repository"]),
    ("one choice of braces missing", readme("`src/{main,gone}.cpp`"),
     ["README.md:24: `src/{main,gone}.cpp`: no such file or folder in the repository"]),
    ("anchor of a path in backticks", readme("`docs/behaviour.md#gone`"),
     ["README.md:24: link to docs/behaviour.md#gone: docs/behaviour.md has no heading for #gone"]),
    ("retired script in prose, over a line break", readme("then run bash\nscripts/bench-arm.sh."),
     ["README.md:25: `bash scripts/bench-arm.sh`: no such script"]),
    ("retired script in backticks, reported once", readme("`bash -x scripts/bench-arm.sh`"),
     ["README.md:24: `bash scripts/bench-arm.sh`: no such script"]),
    ("bash of a folder", readme("`bash scripts/`"),
     ["README.md:24: `bash scripts/`: no such script"]),
    ("missing workflow preset", readme("    cmake --workflow --preset devv"),
     ["README.md:24: `cmake --workflow --preset devv`: CMakePresets.json has no such workflow preset"]),
    ("test preset named for a build", readme("`cmake --build --preset unit -j2`"),
     ["README.md:24: `cmake --build --preset unit`: CMakePresets.json has no such build preset"]),
    ("hidden configure preset", readme("run cmake --preset base."),
     ["README.md:24: `cmake --preset base`: CMakePresets.json has no such configure preset"]),
    ("configure preset given to ctest", readme("`ctest --preset=release`"),
     ["README.md:24: `ctest --preset release`: CMakePresets.json has no such test preset"]),
    ("no presets file", {"CMakePresets.json": None},
     ["README.md:19: `cmake --build --preset release`: CMakePresets.json has no such build preset",
      "README.md:19: `cmake --preset release`: CMakePresets.json has no such configure preset",
      "README.md:19: `ctest --preset unit`: CMakePresets.json has no such test preset",
      "README.md:22: `cmake --workflow --preset dev`: CMakePresets.json has no such workflow preset"]),
    ("changed message",
     table_row("| `X11: a request failed: ` + the error, then `; exiting.`, `XOpenDisplay failed!` | x | 1 |"),
     ["docs/behaviour.md:11: message `XOpenDisplay failed!` is not in the program's table "
      "(nearest: `XOpenDisplay() failed!`)"]),
    ("changed status", {"docs/behaviour.md": with_line(BEHAVIOUR, 7, "| `XOpenDisplay() failed!` | x | 102 |")},
     ["docs/behaviour.md:7: message `XOpenDisplay() failed!`: status 102 here, 101 in the program's table"]),
    ("status given to a message the program carries on after",
     {"docs/behaviour.md": with_line(BEHAVIOUR, 9, "| `eglSwapInterval failed` | refused | 1 |")},
     ["docs/behaviour.md:9: message `eglSwapInterval failed`: status 1 here, none in the program's table"]),
    ("status changed in the program", {}, MESSAGES.replace("1\tfollows\tX11", "101\tfollows\tX11"),
     ["docs/behaviour.md:11: message `X11: a request failed: `: status 1 here, 101 in the program's table"]),
    ("message's ending not said", table_row("| `X11: a request failed: ` + the error | refused | 1 |"),
     ["docs/behaviour.md:11: message `X11: a request failed: `: the program ends it with `; exiting.` "
      "after its detail; the table does not say so"]),
    ("detail on a message without one",
     {"docs/behaviour.md": with_line(BEHAVIOUR, 7, "| `XOpenDisplay() failed!` + why | x | 101 |")},
     ["docs/behaviour.md:7: message `XOpenDisplay() failed!` is printed with nothing after it, "
      "yet a detail is described"]),
    ("detail written without the space the program puts",
     {"docs/behaviour.md": with_line(BEHAVIOUR, 10, "| `Lost the X server…; exiting.` | gone | 1 |")},
     ["docs/behaviour.md:5: the table of messages misses `Lost the X server` (status 1)",
      "docs/behaviour.md:10: message `Lost the X server…; exiting.` is not in the program's table "
      "(nearest: `Lost the X server; exiting.`)"]),
    ("missing message", table_row(""),
     ["docs/behaviour.md:5: the table of messages misses `X11: a request failed: ` (status 1)"]),
    ("message added to the program only", {}, MESSAGES + "none\tfollows\tGL error 0x\t\n",
     ["docs/behaviour.md:5: the table of messages misses `GL error 0x` (status none)"]),
    ("no status column", {"docs/behaviour.md": BEHAVIOUR.replace("| status |", "| exit |")},
     ["docs/behaviour.md:5: the table of messages has no column headed 'status'"]),
    ("no table of messages", {"docs/behaviour.md": BEHAVIOUR.replace("| text |", "| what |")},
     ["docs/behaviour.md:1: no table of messages (a table whose first column is headed 'text' or 'message' "
      "or 'messages')"]),
    ("no behaviour document", {"docs/behaviour.md": None, "README.md": "# Clean\n"},
     ["docs/behaviour.md:1: missing: it holds the table of the program's messages"]),
]


class Faults(unittest.TestCase):
    def test_each_fault_is_reported_at_its_line(self):
        for name, files, *messages, expected in FAULTS:
            with self.subTest(name):
                status, output = check(files, *messages)
                self.assertEqual(output[:-1], expected)
                self.assertRegex(output[-1], r"^documents: \d+ finding\(s\) in \d+ file\(s\)$")
                self.assertEqual(status, 1)


class Refusals(unittest.TestCase):
    def test_a_folder_git_does_not_know_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            # git must find no repository above the temporary folder.
            environment = {"GIT_CEILING_DIRECTORIES": str(pathlib.Path(folder).parent), "PATH": "/usr/bin:/bin"}
            result = subprocess.run([sys.executable, str(CHECKER), folder], capture_output=True, text=True,
                                    env=environment)
        self.assertEqual(result.returncode, 2)
        self.assertRegex(result.stderr, r"^docs.py: git cannot list the files of .*: fatal: not a git repository")

    def test_a_table_that_cannot_be_read_is_refused(self):
        for name, messages, error in [
            ("no tool", None, r"cannot read the program's table of messages from .*/zb_message_table \(.*\); "
                              r"build it with: cmake --build --preset release --target zb_message_table"),
            ("not a table", "101 XOpenDisplay() failed!\n", r".*/zb_message_table printed no table of messages"),
            ("nothing", "", r".*/zb_message_table printed no table of messages"),
        ]:
            with self.subTest(name):
                status, output = check({}, messages)
                self.assertEqual(status, 2)
                self.assertEqual(len(output), 1)
                self.assertRegex(output[0], "^docs.py: " + error)


class ThisRepositorysTable(unittest.TestCase):
    """docs/behaviour.md against the program's compiled table, as it is and
    with one fault planted in it."""

    def findings(self, plant=None) -> list[str]:
        text = (ROOT / docs.BEHAVIOUR_DOC).read_text(encoding="utf-8")
        if plant is not None:
            planted = plant(text)
            self.assertNotEqual(planted, text, "the fault could not be planted: the document changed")
            text = planted
        checker = docs.Checker(ROOT, MESSAGE_TOOL)
        checker.documents[docs.BEHAVIOUR_DOC] = docs.read_document(docs.BEHAVIOUR_DOC, text)
        checker.check_messages()
        return [finding.text for finding in checker.findings]

    def test_the_table_holds(self):
        self.assertEqual(self.findings(), [])

    def test_a_changed_status_fails(self):
        self.assertEqual(self.findings(lambda text: text.replace("| 101 |", "| 102 |", 1)),
                         [f"message `{docs.compiled_messages(MESSAGE_TOOL)[0].text}`: status 102 here, "
                          "101 in the program's table"])

    def test_a_changed_message_fails(self):
        row = next(row for row in docs.compiled_messages(MESSAGE_TOOL) if row.detail == "none")
        findings = self.findings(lambda text: text.replace(f"`{row.text}`", f"`{row.text[:-1]}`", 1))
        self.assertIn(f"the table of messages misses `{row.text}` (status {row.status})", findings)
        self.assertTrue(any(f.startswith(f"message `{row.text[:-1]}` is not in the program's table")
                            for f in findings), findings)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--messages":
        MESSAGE_TOOL = pathlib.Path(sys.argv[2]).resolve()
        del sys.argv[1:3]
    unittest.main()
