#!/usr/bin/env python3
"""Checks the Markdown documents against the repository they describe.

Every Markdown file git tracks is read with markdown-it (Debian's
python3-markdown-it), and in it:
  - a relative link or image must reach a file or folder, and its anchor a
    heading of the target document (named the way GitHub names headings);
  - a repository path in a code span or code block (one that starts with
    scripts/, src/, tests/, docs/, bench/, tools/ or cmake/, from the
    repository's root) must exist;
  - `bash scripts/...`, written anywhere, must name a script that exists;
  - `cmake ... --preset NAME` and `ctest --preset NAME` must name a preset
    of that kind in CMakePresets.json;
and the table of messages in docs/behaviour.md must hold exactly the rows
of the program's compiled table, text and exit status, as the tool
zb_message_table prints them (tests/shell/base/message_table.cpp).

    python3 scripts/check/docs.py [--messages TOOL] [REPOSITORY_ROOT]

The root defaults to the repository holding this script, TOOL to
build/release/tests/zb_message_table under it. Prints one line,
FILE:LINE: PROBLEM, per finding and exits 1 when there is any; 2 when the
files or the table cannot be read.
"""
from __future__ import annotations

import argparse
import dataclasses
import difflib
import json
import pathlib
import re
import subprocess
import sys
import urllib.parse

from markdown_it import MarkdownIt

# The folders of the repository that a path in a document is checked
# under. build/ is not among them: it is generated.
CHECKED_FOLDERS = ("scripts", "src", "tests", "docs", "bench", "tools", "cmake")

BEHAVIOUR_DOC = "docs/behaviour.md"
MESSAGE_TOOL = "build/release/tests/zb_message_table"
# The first column's heading of the table of messages in BEHAVIOUR_DOC.
MESSAGE_TABLE_HEADINGS = ("text", "message", "messages")
# What a document writes for a detail inside a message's code span.
ELLIPSES = ("…", "...")

PARSER = MarkdownIt("commonmark").enable("table")


@dataclasses.dataclass
class Finding:
    file: str
    line: int
    text: str

    def __str__(self) -> str:
        return f"{self.file}:{self.line}: {self.text}"


class Repository:
    """The files of the repository: those git tracks and the new ones it
    does not ignore, as they are on disk (a tracked file deleted in the
    work tree counts as gone). Generated files, which .gitignore names, are
    not part of it."""

    def __init__(self, root: pathlib.Path):
        self.root = root
        listed = git(root, "ls-files", "-z", "--cached", "--others", "--exclude-standard")
        self.files = {p for p in listed.split("\0") if p and (root / p).is_file()}
        self.folders = {""}
        for path in self.files:
            parts = path.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                self.folders.add("/".join(parts[:i]))
        self.markdown = sorted(p for p in git(root, "ls-files", "-z", "*.md").split("\0") if p)

    def has(self, path: str, folder: bool = False) -> bool:
        if folder:
            return path in self.folders
        return path in self.files or path in self.folders

    def read(self, path: str) -> str:
        return (self.root / path).read_text(encoding="utf-8")


def git(root: pathlib.Path, *args: str) -> str:
    return subprocess.run(["git", "-C", str(root), *args], check=True, capture_output=True, text=True).stdout


def normalise(path: str) -> str | None:
    """path (relative to the root, "/"-separated) without "." and ".."
    parts; None when it leaves the repository."""
    parts: list[str] = []
    for part in path.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if not parts:
                return None
            parts.pop()
        else:
            parts.append(part)
    return "/".join(parts)


# ---- A document, as markdown-it reads it ------------------------------------

HTML_COMMENT = re.compile(r"<!--.*?-->", re.S)
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*\b(?:href|src)=\"([^\"]*)\"", re.I)
HTML_ANCHOR = re.compile(r"<[^>]*\b(?:id|name)=\"([^\"]+)\"")


@dataclasses.dataclass
class Document:
    """What the checks read of a Markdown file, each piece with the line
    (from 1) it starts on."""

    path: str
    # Each paragraph, heading or cell as a reader reads it (code spans'
    # text in it, line breaks kept), and each code block.
    texts: list[tuple[int, str]] = dataclasses.field(default_factory=list)
    # Each code span and code block.
    code: list[tuple[int, str]] = dataclasses.field(default_factory=list)
    # Each link's or image's destination, reference definitions' too.
    links: list[tuple[int, str]] = dataclasses.field(default_factory=list)
    # Its headings' anchors, and the ids and names its HTML gives.
    anchors: set[str] = dataclasses.field(default_factory=set)
    # The cells of each table row, the cells as markdown-it's inline tokens.
    tables: list[list[tuple[int, list]]] = dataclasses.field(default_factory=list)


def read_document(path: str, markdown: str) -> Document:
    document = Document(path)
    env: dict = {}
    tokens = PARSER.parse(markdown, env)
    headings = []
    row: list | None = None
    for index, token in enumerate(tokens):
        line = token.map[0] + 1 if token.map else 0
        if token.type in ("fence", "code_block"):
            # A fence's content starts on the line after its opening.
            piece = (line + (token.type == "fence"), token.content)
            document.texts.append(piece)
            document.code.append(piece)
        elif token.type == "html_block":
            read_html(document, line, token.content)
        elif token.type == "inline":
            text = read_inline(document, line, token.children or [])
            if tokens[index - 1].type == "heading_open":
                headings.append(text)
            if row is not None:
                row.append(token)
        elif token.type == "table_open":
            document.tables.append([])
        elif token.type == "tr_open":
            row = []
            document.tables[-1].append((line, row))
        elif token.type == "tr_close":
            row = None
    for reference in env.get("references", {}).values():
        document.links.append((reference["map"][0] + 1, reference["href"]))
    # GitHub's names: lower case, punctuation but "-" and "_" dropped, each
    # space a "-", and a repeated name followed by -1, -2, ...
    slugs: set[str] = set()
    for heading in headings:
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        name, count = slug, 0
        while name in slugs:
            count += 1
            name = f"{slug}-{count}"
        slugs.add(name)
    document.anchors |= slugs
    return document


def read_inline(document: Document, line: int, children: list) -> str:
    """The text of an inline run, noting its code spans, links and HTML."""
    text = ""
    for child in children:
        here = line + text.count("\n")
        if child.type in ("softbreak", "hardbreak"):
            text += "\n"
        elif child.type in ("text", "code_inline", "image"):
            text += child.content
            if child.type == "code_inline":
                document.code.append((here, child.content))
            if child.type == "image":
                document.links.append((here, child.attrs["src"]))
        elif child.type == "link_open":
            document.links.append((here, child.attrs["href"]))
        elif child.type == "html_inline":
            read_html(document, here, child.content)
    document.texts.append((line, text))
    return text


def read_html(document: Document, line: int, html: str) -> None:
    html = HTML_COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), html)
    for match in HTML_LINK.finditer(html):
        document.links.append((line + html.count("\n", 0, match.start()), match.group(1)))
    document.anchors.update(HTML_ANCHOR.findall(html))


def cell_text(cell) -> str:
    """A table cell's text, code spans' text in it."""
    return "".join(c.content for c in cell.children or [] if c.type in ("text", "code_inline"))


# A repository path: one of the checked folders at the start of a word
# (not after "/", so that build/release/tests/... and ../src/... are not
# read as such), with an optional "./"; a {a,b} choice may hold commas.
PATH_TAIL = r"(?:[^\s`'\"()\[\]|;&,{}]|\{[^\s{}]*\})*"
REPOSITORY_PATH = re.compile(r"(?<![\w./~$@-])((?:\./)?(?:" + "|".join(CHECKED_FOLDERS) + r")/" + PATH_TAIL + ")")
# "bash [-x ...] scripts/NAME", across a line break too.
BASH_SCRIPT = re.compile(r"(?<![\w/.-])bash\s+(?:-[A-Za-z]+\s+)*((?:\./)?scripts/" + PATH_TAIL + ")")
# What makes a path a glob: *, a <placeholder>, a $VARIABLE, a "..." folder.
GLOB = re.compile(r"\*|<[^<>/]*>|\$\{?\w|(?:^|/)(?:\.\.\.|…)(?:/|$)")
# A path's end: an elision it keeps, then punctuation that is the
# sentence's, not the path's.
PATH_END = re.compile(r"^(.*?)(\.\.\.|…)?[:.,;!?)'\"]*$", re.S)


def tidy_path(path: str) -> str:
    """path as a document writes it, without what follows the path itself:
    trailing punctuation, a :LINE or :LINE:COLUMN suffix (as in
    src/shell/x11/window.cpp:42), a leading "./"."""
    path = path.removeprefix("./")
    while True:
        before = path
        match = PATH_END.match(path)
        assert match is not None  # every text matches
        path = match.group(1) + (match.group(2) or "")
        path = re.sub(r":\d+(?:[-:]\d+)*$", "", path)
        # A ">" that closes no placeholder is a redirection.
        if path.endswith(">") and path.count("<") < path.count(">"):
            path = path[:-1]
        if path == before:
            return path


def expand_braces(pattern: str) -> list[str]:
    """src/x.{hpp,cpp} as src/x.hpp and src/x.cpp; a brace without its
    pair is kept as written."""
    match = re.search(r"\{([^{}]*)\}", pattern)
    if not match:
        return [pattern]
    expanded: list[str] = []
    for choice in match.group(1).split(","):
        expanded += expand_braces(pattern[:match.start()] + choice + pattern[match.end():])
    return expanded


def glob_regex(pattern: str, elided: bool) -> re.Pattern[str]:
    """The regular expression of a path glob (see Checker.path_problem)."""
    regex = ""
    for token in re.findall(r"/(?:\.\.\.|…)(?=/|$)|\*\*|\*|<[^<>/]*>|\$\{\w+\}|\$\w+|.", pattern, re.S):
        if token.startswith("/") and len(token) > 1:
            regex += "(?:/.+)?"
        elif token == "**":
            regex += ".*"
        elif token == "*":
            regex += "[^/]*"
        elif token.startswith(("<", "$")) and len(token) > 1:
            regex += "[^/]+"
        else:
            regex += re.escape(token)
    return re.compile(regex + (".+" if elided else ""))


# Any URL with a scheme (http:, https:, mailto:, ...) is left alone.
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
# "cmake [options] --preset NAME", "ctest --preset=NAME", within one command.
PRESET_COMMAND = re.compile(r"(?<![\w/.-])(cmake|ctest)\b([^\n;&|]*?)--preset(?:=|[ \t]+)([^\s;&|)`'\"]+)")
PRESET_KINDS = {"--build": "buildPresets", "--workflow": "workflowPresets"}


class Checker:
    def __init__(self, root: pathlib.Path, message_tool: pathlib.Path):
        self.repo = Repository(root)
        self.message_tool = message_tool
        self.findings: list[Finding] = []
        self.documents: dict[str, Document] = {}

    def report(self, file: str, line: int, text: str) -> None:
        self.findings.append(Finding(file, line, text))

    def document(self, path: str) -> Document:
        if path not in self.documents:
            self.documents[path] = read_document(path, self.repo.read(path))
        return self.documents[path]

    def run(self) -> list[Finding]:
        for path in self.repo.markdown:
            document = self.document(path)
            self.check_links(document)
            reported = self.check_bash_commands(document)
            self.check_paths(document, reported)
            self.check_presets(document)
        self.check_messages()
        unique = {(f.file, f.line, f.text): f for f in self.findings}
        return sorted(unique.values(), key=lambda f: (f.file, f.line, f.text))

    # ---- Links and anchors -------------------------------------------------

    def check_links(self, document: Document) -> None:
        for line, destination in document.links:
            if not destination or SCHEME.match(destination):
                continue
            target, _, anchor = destination.partition("#")
            target = urllib.parse.unquote(target)
            if target:
                # "/path" is from the repository's root, as GitHub reads it.
                base = "" if target.startswith("/") else str(pathlib.PurePosixPath(document.path).parent)
                resolved = normalise(f"{base}/{target}")
                if resolved is None:
                    self.report(document.path, line, f"link to {destination}: leaves the repository")
                    continue
                if not self.repo.has(resolved, folder=target.endswith("/")):
                    self.report(document.path, line, f"link to {destination}: no such file or folder ({resolved})")
                    continue
            else:
                resolved = document.path
            self.check_anchor(document.path, line, destination, resolved, anchor)

    def check_anchor(self, file: str, line: int, written: str, target: str, anchor: str) -> None:
        # Anchors into other files (GitHub's #L42 line anchors, say) are
        # not checked.
        if not anchor or not target.endswith(".md") or target not in self.repo.files:
            return
        if urllib.parse.unquote(anchor) not in self.document(target).anchors:
            self.report(file, line, f"link to {written}: {target} has no heading for #{anchor}")

    # ---- Repository paths in code, scripts, presets ------------------------

    def check_paths(self, document: Document, reported: set[tuple[int, str]]) -> None:
        for first_line, text in document.code:
            for match in REPOSITORY_PATH.finditer(text):
                line = first_line + text.count("\n", 0, match.start())
                path = tidy_path(match.group(1))
                if (line, path.partition("#")[0]) in reported:
                    continue
                problem = self.path_problem(path)
                if problem:
                    self.report(document.path, line, f"`{path}`: {problem}")
                else:
                    file, _, anchor = path.partition("#")
                    self.check_anchor(document.path, line, path, file, anchor)

    def path_problem(self, path: str) -> str | None:
        """What is wrong with a repository path a document names, or None.
        A placeholder (<name>, $VAR, ${VAR}) or a glob is matched as a glob
        rather than skipped, so that it still has to fit the repository:
        * and a placeholder stand for part of one name, ** and a "..."
        folder (src/.../x.cpp) for any number of folders, and a trailing
        "..." for whatever follows (tests/e2e/... is something in
        tests/e2e/, src/frame_loop... something whose name starts so). The
        glob must match at least one file or folder."""
        for pattern in expand_braces(path.partition("#")[0]):
            folder = pattern.endswith("/")
            elided = pattern.endswith(ELLIPSES)
            for ellipsis in ELLIPSES:
                pattern = pattern.removesuffix(ellipsis)
            if not elided and not GLOB.search(pattern):
                if not self.repo.has(pattern.rstrip("/"), folder=folder):
                    return f"no such {'folder' if folder else 'file or folder'} in the repository"
                continue
            regex = glob_regex(pattern if elided else pattern.rstrip("/"), elided)
            candidates = self.repo.folders if folder and not elided else self.repo.files | self.repo.folders
            if not any(regex.fullmatch(candidate) for candidate in candidates):
                return "matches no file or folder in the repository"
        return None

    def check_bash_commands(self, document: Document) -> set[tuple[int, str]]:
        """Reports each missing script; returns (line, script) of each, so
        that its path is not reported again."""
        reported = set()
        for first_line, text in document.texts:
            for match in BASH_SCRIPT.finditer(text):
                script = tidy_path(match.group(1))
                line = first_line + text.count("\n", 0, match.start(1))
                if script.endswith("/") or script.rstrip("/") in self.repo.folders or self.path_problem(script):
                    self.report(document.path, line, f"`bash {script}`: no such script")
                    reported.add((line, script))
        return reported

    def check_presets(self, document: Document) -> None:
        for first_line, text in document.texts:
            for match in PRESET_COMMAND.finditer(text):
                name = match.group(3).rstrip(".,:")
                if re.search(r"[<$]", name):
                    continue  # a placeholder
                options = match.group(2).split()
                kind = "testPresets" if match.group(1) == "ctest" else next(
                    (PRESET_KINDS[o] for o in options if o in PRESET_KINDS), "configurePresets")
                if name not in self.presets(kind):
                    line = first_line + text.count("\n", 0, match.start(3))
                    command = " ".join([match.group(1), *options, "--preset", name])
                    self.report(document.path, line, f"`{command}`: CMakePresets.json has no such "
                                f"{kind.removesuffix('Presets')} preset")

    def presets(self, kind: str) -> set[str]:
        if "CMakePresets.json" not in self.repo.files:
            return set()
        presets = json.loads(self.repo.read("CMakePresets.json")).get(kind, [])
        return {p["name"] for p in presets if not p.get("hidden")}

    # ---- The table of messages ---------------------------------------------

    def check_messages(self) -> None:
        rows = compiled_messages(self.message_tool)
        if BEHAVIOUR_DOC not in self.repo.files:
            self.report(BEHAVIOUR_DOC, 1, "missing: it holds the table of the program's messages")
            return
        table = next((t for t in self.document(BEHAVIOUR_DOC).tables
                      if cell_text(t[0][1][0]).strip().lower() in MESSAGE_TABLE_HEADINGS), None)
        if table is None:
            self.report(BEHAVIOUR_DOC, 1, "no table of messages (a table whose first column is headed "
                        + " or ".join(f"'{h}'" for h in MESSAGE_TABLE_HEADINGS) + ")")
            return
        (header_line, header), body = table[0], table[1:]
        headings = [cell_text(cell).strip().lower() for cell in header]
        if "status" not in headings:
            self.report(BEHAVIOUR_DOC, header_line, "the table of messages has no column headed 'status'")
            return
        status_column = headings.index("status")
        matched: set[int] = set()
        for line, cells in body:
            status = cell_text(cells[status_column]).strip()
            for entry in message_entries(cells[0].children or []):
                row, problem = match_message(entry, rows)
                if problem:
                    self.report(BEHAVIOUR_DOC, line, problem)
                if row is None:
                    continue
                matched.add(id(row))
                if row.status != status:
                    self.report(BEHAVIOUR_DOC, line, f"message `{entry.text}`: status {status} here, "
                                f"{row.status} in the program's table")
        for row in rows:
            if id(row) not in matched:
                self.report(BEHAVIOUR_DOC, header_line,
                            f"the table of messages misses `{row.text}` (status {row.status})")


# ---- The program's table of messages ----------------------------------------


class ToolError(Exception):
    pass


@dataclasses.dataclass
class MessageRow:
    status: str  # the exit status, or "none" where the program carries on
    detail: str  # where its detail goes, as Detail in messages.hpp names it
    text: str
    ending: str


def compiled_messages(tool: pathlib.Path) -> list[MessageRow]:
    """The rows zb_message_table prints: status, detail, text and ending,
    separated by tabs."""
    try:
        output = subprocess.run([str(tool)], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise ToolError(f"cannot read the program's table of messages from {tool} ({error}); "
                        "build it with: cmake --build --preset release --target zb_message_table") from error
    rows = [MessageRow(*line.split("\t")) for line in output.splitlines() if line.count("\t") == 3]
    if not rows or len(rows) != len(output.splitlines()):
        raise ToolError(f"{tool} printed no table of messages (status, detail, text and ending a line)")
    return rows


@dataclasses.dataclass
class Entry:
    """One message written in a cell: its code span, and what the cell says
    after it up to the next message."""
    text: str
    after: str
    after_spans: list[str]


def message_entries(children: list) -> list[Entry]:
    """The messages a cell names. A cell lists messages, separated by ", ",
    each a code span, some with what follows their text after it:
        `GLX: missing GL function ` + name, `GLX: cannot build the shader: ` + ...
        `X11: a request failed: ` + Xlib's text ..., then `; exiting.`
        `Lost the connection to the X server …; exiting.`
    So a code span is a message when it opens the cell or follows ", ", and
    is followed by the cell's end, "," or " +". Other code spans are part of
    a message's description: `#version` in "+ stage, `#version` line", the
    ending in "then `; exiting.`"."""
    pieces = [(c.type == "code_inline", c.content) for c in children if c.content]
    starts = []
    for index, (code, _) in enumerate(pieces):
        before = pieces[index - 1] if index > 0 else (False, "")
        after = pieces[index + 1] if index + 1 < len(pieces) else (False, "")
        if code and not before[0] and not after[0] and (not before[1].strip() or before[1].rstrip().endswith(",")) \
                and after[1].lstrip()[:1] in ("", ",", "+"):
            starts.append(index)
    entries = []
    for k, index in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else len(pieces)
        after = "".join(content for _, content in pieces[index + 1:end])
        spans = [content for code, content in pieces[index + 1:end] if code]
        entries.append(Entry(pieces[index][1], after.strip().rstrip(",").strip(), spans))
    return entries


def match_message(entry: Entry, rows: list[MessageRow]) -> tuple[MessageRow | None, str | None]:
    """The row a written message is, and what is wrong with how it is
    written, if anything. A message is written as the program prints it:
      - a row with no detail: its text and ending, `XOpenDisplay() failed!`;
      - a row with a detail: its text, with what follows it after a "+"
        outside the code span and, when the row has an ending, that ending
        as a later code span (`X11: a request failed: ` + ..., then
        `; exiting.`); or all in one span with "…" (or "...") for the
        detail, `Lost the connection to the X server …; exiting.`, the
        space before it there only when the row puts one before its detail.
        A row that puts a space before its detail only when there is one
        may also be written without it: `... X server; exiting.`;
      - a row whose detail goes on a line of its own: its text and ending,
        with or without what follows described."""
    described = entry.after.startswith("+")
    for row in rows:
        if row.detail == "next_line":
            if entry.text == row.text + row.ending:
                return row, None
            continue
        if row.detail == "none":
            if entry.text == row.text + row.ending:
                if described:
                    return row, (f"message `{entry.text}` is printed with nothing after it, "
                                 "yet a detail is described")
                return row, None
            continue
        gap = " " if row.detail == "follows_after_space" else ""
        if entry.text in {row.text + gap + e + row.ending for e in ELLIPSES}:
            return row, None
        if row.detail == "follows_after_space" and entry.text == row.text + row.ending:
            return row, None
        if entry.text == row.text:
            if row.ending and row.ending not in entry.after_spans:
                return row, (f"message `{entry.text}`: the program ends it with `{row.ending}` "
                             f"after its detail; the table does not say so")
            return row, None
    nearest = difflib.get_close_matches(entry.text, [r.text + r.ending for r in rows], n=1, cutoff=0.6)
    hint = f" (nearest: `{nearest[0]}`)" if nearest else ""
    return None, f"message `{entry.text}` is not in the program's table{hint}"


def main(argv: list[str]) -> int:
    arguments = argparse.ArgumentParser(prog="docs.py")
    arguments.add_argument("--messages", type=pathlib.Path, help="the tool that prints the table of messages")
    arguments.add_argument("root", nargs="?", type=pathlib.Path,
                           default=pathlib.Path(__file__).resolve().parents[2])
    options = arguments.parse_args(argv[1:])
    root = options.root.resolve()
    try:
        checker = Checker(root, options.messages or root / MESSAGE_TOOL)
        findings = checker.run()
    except subprocess.CalledProcessError as error:
        print(f"docs.py: git cannot list the files of {root}: {error.stderr.strip()}", file=sys.stderr)
        return 2
    except ToolError as error:
        print(f"docs.py: {error}", file=sys.stderr)
        return 2
    for finding in findings:
        print(finding)
    if findings:
        print(f"documents: {len(findings)} finding(s) in {len({f.file for f in findings})} file(s)")
        return 1
    print(f"documents: {len(checker.repo.markdown)} Markdown files, their links, paths, presets and messages hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
