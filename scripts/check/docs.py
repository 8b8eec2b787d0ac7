#!/usr/bin/env python3
"""Checks the Markdown documents against the repository they describe.

For every Markdown file git tracks:
  - a relative link, [text](path), [text](path#anchor) or [text](#anchor),
    must reach a file or folder, and its anchor a heading of the target
    document (named the way GitHub names headings);
  - a repository path written in backticks or in a code block (one that
    starts with scripts/, src/, tests/, docs/, bench/, tools/ or cmake/,
    from the repository's root) must exist;
  - `bash scripts/...`, written anywhere, must name a script that exists;
and the table of messages in docs/behaviour.md must hold exactly the texts
of the program's message table, src/shell/base/messages.cpp.

    python3 scripts/check/docs.py [REPOSITORY_ROOT]

The root defaults to the repository holding this script. Prints one line,
FILE:LINE: PROBLEM, per finding and exits 1 when there is any.
Python 3.11 or later, standard library only.
"""
from __future__ import annotations

import dataclasses
import difflib
import pathlib
import re
import subprocess
import sys
import urllib.parse

# The folders of the repository that a path in a document is checked
# under. build/ is not among them: it is generated.
CHECKED_FOLDERS = ("scripts", "src", "tests", "docs", "bench", "tools", "cmake")

MESSAGES_SOURCE = "src/shell/base/messages.cpp"
MESSAGES_HEADER = "src/shell/base/messages.hpp"
BEHAVIOUR_DOC = "docs/behaviour.md"
# The first column's heading of the table of messages in BEHAVIOUR_DOC.
MESSAGE_TABLE_HEADINGS = ("text", "message", "messages")
# What a document writes for a detail inside a message's code span.
ELLIPSES = ("…", "...")


@dataclasses.dataclass
class Finding:
    file: str
    line: int
    text: str

    def __str__(self) -> str:
        return f"{self.file}:{self.line}: {self.text}"


# ---- The repository ---------------------------------------------------------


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


# ---- Reading Markdown -------------------------------------------------------

LIST_ITEM = re.compile(r"^( *)([-*+]|\d{1,9}[.)])( +|$)")
FENCE = re.compile(r"^( *)(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
TABLE_DELIMITER = re.compile(r"^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$")


@dataclasses.dataclass
class Document:
    """A Markdown file split the way a reader sees it."""

    path: str
    lines: list[str]
    # Line numbers (from 1) of the lines in code blocks, fenced or indented.
    code_lines: set[int]
    # The text outside code blocks, code block lines left empty, so that
    # offsets still give line numbers.
    prose: str
    # (line, text) of every heading outside code blocks.
    headings: list[tuple[int, str]]


def read_document(path: str, text: str) -> Document:
    lines = text.split("\n")
    code: set[int] = set()
    headings: list[tuple[int, str]] = []
    fence: tuple[str, int] | None = None  # the open fence's character and length
    list_columns: list[int] = []  # the content column of each open list item
    in_paragraph = False  # the line before continues a paragraph
    for number, raw in enumerate(lines, 1):
        line = raw.expandtabs(4)
        if fence is not None:
            code.add(number)
            close = FENCE.match(line)
            if close and close.group(2)[0] == fence[0] and len(close.group(2)) >= fence[1] \
                    and not line[close.end():].strip():
                fence = None
            continue
        if not line.strip():
            in_paragraph = False
            continue
        indent = len(line) - len(line.lstrip(" "))
        if not in_paragraph:
            # After a blank line, a heading or a code block, a line less
            # indented than a list item's content ends that item.
            while list_columns and indent < list_columns[-1]:
                list_columns.pop()
        # Blocks are indented from the content's column of the list item
        # they are in, if any.
        base = list_columns[-1] if list_columns else 0
        # An indented code block: four spaces past that column; it cannot
        # interrupt a paragraph.
        if not in_paragraph and indent >= base + 4:
            code.add(number)
            continue
        opening = FENCE.match(line)
        if opening and indent <= base + 3:
            fence = (opening.group(2)[0], len(opening.group(2)))
            code.add(number)
            in_paragraph = False
            continue
        heading = ATX_HEADING.match(line)
        if heading:
            headings.append((number, heading.group(2) or ""))
            in_paragraph = False
            continue
        underline = SETEXT_UNDERLINE.match(line)
        if underline and in_paragraph and not LIST_ITEM.match(lines[number - 2].expandtabs(4)):
            headings.append((number - 1, lines[number - 2].strip()))
            in_paragraph = False
            continue
        item = LIST_ITEM.match(line)
        if item:
            while list_columns and list_columns[-1] > len(item.group(1)):
                list_columns.pop()
            list_columns.append(item.end() if item.group(3) else item.end() + 1)
        in_paragraph = True
    prose = "\n".join("" if n in code else line for n, line in enumerate(lines, 1))
    # HTML comments are not read.
    prose = re.sub(r"<!--.*?-->", lambda m: blank_out(m.group(0)), prose, flags=re.S)
    return Document(path, lines, code, prose, headings)


def blank_out(text: str) -> str:
    """text with every character but newlines made a space."""
    return re.sub(r"[^\n]", " ", text)


def line_of(text: str, offset: int) -> int:
    return text.count("\n", 0, offset) + 1


BACKTICKS = re.compile(r"(?<!\\)(?:\\\\)*(`+)")


def code_spans(text: str) -> list[tuple[int, int, str]]:
    """The inline code spans of text, as (start, end, content): a run of
    backticks up to the next run of the same length within the paragraph;
    a backslash-escaped backtick opens none."""
    spans = []
    position = 0
    while True:
        opening = BACKTICKS.search(text, position)
        if not opening:
            return spans
        ticks = opening.group(1)
        start = opening.start(1)
        closing = re.compile(r"(?<!`)" + ticks + r"(?!`)").search(text, opening.end(1))
        if not closing or re.search(r"\n[ \t]*\n", text[opening.end(1):closing.start()]):
            position = opening.end(1)
            continue
        content = text[opening.end(1):closing.start()].replace("\n", " ")
        if len(content) > 2 and content[0] == " " and content[-1] == " " and content.strip():
            content = content[1:-1]
        spans.append((start, closing.end(), content))
        position = closing.end()


def without_code_spans(text: str) -> str:
    for start, end, _ in reversed(code_spans(text)):
        text = text[:start] + blank_out(text[start:end]) + text[end:]
    return text


# ---- Headings and anchors ---------------------------------------------------


def heading_text(markdown: str) -> str:
    """The text a heading shows: code spans, links and images reduced to
    their text, HTML tags and emphasis markers dropped."""
    for start, end, content in reversed(code_spans(markdown)):
        markdown = markdown[:start] + content + markdown[end:]
    markdown = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    markdown = re.sub(r"<[^>]+>", "", markdown)
    markdown = re.sub(r"(?<!\w)_+|_+(?!\w)", "", markdown)
    return markdown


def anchors(document: Document) -> set[str]:
    """The anchors of document's headings, named as GitHub names them:
    lower case, punctuation but '-' and '_' dropped, each space a '-', and
    a repeated name followed by -1, -2, ...; and any id or name given in
    HTML."""
    found: set[str] = set()
    for _, text in document.headings:
        slug = re.sub(r"[^\w\- ]", "", heading_text(text).strip().lower()).replace(" ", "-")
        name, count = slug, 0
        while name in found:
            count += 1
            name = f"{slug}-{count}"
        found.add(name)
    found.update(re.findall(r"<[^>]*\b(?:id|name)=\"([^\"]+)\"", document.prose))
    return found


# ---- Rule 1: links ----------------------------------------------------------

# [text](destination "title"): the text may hold one level of brackets.
INLINE_LINK = re.compile(
    r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>\n]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)"
    r"(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
LINK_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:[ \t]*(<[^>\n]*>|\S+)", re.M)
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*\b(?:href|src)=\"([^\"]*)\"", re.I)
# Any URL with a scheme (http:, https:, mailto:, ...) is left alone.
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


class Checker:
    def __init__(self, root: pathlib.Path):
        self.repo = Repository(root)
        self.findings: list[Finding] = []
        self.documents: dict[str, Document] = {}

    def report(self, file: str, line: int, text: str) -> None:
        self.findings.append(Finding(file, line, text))

    def document(self, path: str) -> Document:
        if path not in self.documents:
            self.documents[path] = read_document(path, self.repo.read(path))
        return self.documents[path]

    def check_links(self, document: Document) -> None:
        prose = without_code_spans(document.prose)
        destinations = [(m.start(), m.group(1)) for m in INLINE_LINK.finditer(prose)]
        destinations += [(m.start(), m.group(1)) for m in LINK_DEFINITION.finditer(prose)]
        destinations += [(m.start(), m.group(1)) for m in HTML_LINK.finditer(prose)]
        for offset, destination in sorted(destinations):
            destination = destination.strip("<>")
            if not destination or SCHEME.match(destination):
                continue
            line = line_of(prose, offset)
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
        if urllib.parse.unquote(anchor) not in anchors(self.document(target)):
            self.report(file, line, f"link to {written}: {target} has no heading for #{anchor}")

    # ---- Rule 2: repository paths in code ----------------------------------

    def check_paths(self, document: Document, reported: set[tuple[int, str]]) -> None:
        # (first line, text): a code span's text as written, line breaks
        # kept, so that a path on its second line is reported there.
        pieces = []
        for start, end, _ in code_spans(document.prose):
            ticks = len(document.prose[start:end]) - len(document.prose[start:end].lstrip("`"))
            pieces.append((line_of(document.prose, start), document.prose[start + ticks:end - ticks]))
        pieces += [(n, document.lines[n - 1]) for n in sorted(document.code_lines)]
        for first_line, text in pieces:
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

    # ---- Rule 3: bash scripts/... ------------------------------------------

    def check_bash_commands(self, document: Document, reported: set[tuple[int, str]]) -> None:
        text = "\n".join(document.lines)
        for match in BASH_SCRIPT.finditer(text):
            script = tidy_path(match.group(1))
            line = line_of(text, match.start(1))
            if script.endswith("/") or script.rstrip("/") in self.repo.folders or self.path_problem(script):
                self.report(document.path, line, f"`bash {script}`: no such script")
                reported.add((line, script))

    # ---- Rule 4: the table of messages -------------------------------------

    def check_messages(self) -> None:
        rows = self.message_rows()
        if rows is None:
            return
        if BEHAVIOUR_DOC not in self.repo.files:
            self.report(BEHAVIOUR_DOC, 1, "missing: it holds the table of the program's messages")
            return
        document = self.document(BEHAVIOUR_DOC)
        table = message_table(document)
        if table is None:
            self.report(BEHAVIOUR_DOC, 1, "no table of messages (a table whose first column is headed "
                        + " or ".join(f"'{h}'" for h in MESSAGE_TABLE_HEADINGS) + ")")
            return
        header_line, cells = table
        matched: set[int] = set()
        for line, cell in cells:
            for entry in message_entries(cell):
                row, problem = match_message(entry, rows)
                if row is not None:
                    matched.add(row.line)
                if problem:
                    self.report(BEHAVIOUR_DOC, line, problem)
        for row in rows:
            if row.line not in matched:
                self.report(BEHAVIOUR_DOC, header_line,
                            f"the table of messages misses `{row.text}` ({MESSAGES_SOURCE}:{row.line})")

    def message_rows(self) -> list[MessageRow] | None:
        if MESSAGES_SOURCE not in self.repo.files:
            self.report(MESSAGES_SOURCE, 1, "missing: the documents' table of messages is checked against it")
            return None
        try:
            rows = parse_message_rows(self.repo.read(MESSAGES_SOURCE))
        except ParseError as error:
            self.report(MESSAGES_SOURCE, error.line, f"cannot read the message table: {error}")
            return None
        if not rows:
            self.report(MESSAGES_SOURCE, 1, "no MessageRow found: the message table cannot be read")
            return None
        if MESSAGES_HEADER in self.repo.files:
            count = message_enum_count(self.repo.read(MESSAGES_HEADER))
            if count is not None and count != len(rows):
                self.report(MESSAGES_SOURCE, 1, f"read {len(rows)} MessageRow(s), but {MESSAGES_HEADER} "
                            f"names {count} messages: the table is written in a way this check does not read")
                return None
        return rows

    def run(self) -> list[Finding]:
        for path in self.repo.markdown:
            document = self.document(path)
            reported: set[tuple[int, str]] = set()
            self.check_links(document)
            self.check_bash_commands(document, reported)
            self.check_paths(document, reported)
        self.check_messages()
        unique = {(f.file, f.line, f.text): f for f in self.findings}
        return sorted(unique.values(), key=lambda f: (f.file, f.line, f.text))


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


# ---- The program's message table --------------------------------------------


class ParseError(Exception):
    def __init__(self, message: str, line: int):
        super().__init__(message)
        self.line = line


@dataclasses.dataclass
class MessageRow:
    line: int
    name: str
    text: str
    detail: str  # none, follows or follows_after_space (Detail in messages.hpp)
    ending: str


DETAILS = ("none", "follows", "follows_after_space")

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delimiter>[^()\\\s]{0,16})\((?P<raw_body>.*?)\)(?P=delimiter)")
  | (?P<string>(?:u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)")
  | (?P<char>'(?:[^'\\\n]|\\.)+')
  | (?P<name>[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)
  | (?P<number>\d[\w.']*)
  | (?P<punct>.)
""", re.S | re.X)

ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]+|[0-7]{1,3}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)", re.S)
SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
                  "\\": "\\", "'": "'", '"': '"', "?": "?"}


def unescape(body: str, line: int) -> str:
    """The text of a narrow string literal's body as the program prints it:
    the source's characters as UTF-8, \\x and octal escapes as the bytes
    they name, \\u and \\U as the character's UTF-8."""
    data = bytearray()
    position = 0
    for match in ESCAPE.finditer(body):
        data += body[position:match.start()].encode("utf-8")
        position = match.end()
        code = match.group(1)
        if code in SIMPLE_ESCAPES:
            data += SIMPLE_ESCAPES[code].encode("utf-8")
        elif len(code) > 1 and code[0] in "uU":
            data += chr(int(code[1:], 16)).encode("utf-8")
        elif (len(code) > 1 and code[0] == "x") or code[0] in "01234567":
            value = int(code[1:], 16) if code[0] == "x" else int(code, 8)
            if value > 255:
                raise ParseError(f"escape \\{code} does not fit a byte", line)
            data.append(value)
        else:
            raise ParseError(f"unknown escape \\{code}", line)
    data += body[position:].encode("utf-8")
    return data.decode("utf-8", errors="replace")


def tokens(source: str) -> list[tuple[str, str, int]]:
    """(kind, value, line) of each C++ token of source, comments and
    spaces left out; a string literal's value is its text, escapes read."""
    found = []
    position = 0
    while position < len(source):
        match = TOKEN.match(source, position)
        assert match is not None  # (?P<punct>.) matches any character
        kind = match.lastgroup
        line = line_of(source, position)
        if kind == "raw":
            found.append(("string", match.group("raw_body"), line))
        elif kind == "string":
            found.append(("string", unescape(match.group("body"), line), line))
        elif kind not in ("space", "comment"):
            found.append((kind, match.group(0), line))
        position = match.end()
    return found


def parse_message_rows(source: str) -> list[MessageRow]:
    """The rows MessageRow{message, "text", detail, "ending"} of the message
    table, adjacent string literals joined as the compiler joins them."""
    toks = tokens(source)
    rows = []
    i = 0
    while i < len(toks):
        kind, value, line = toks[i]
        if not (kind == "name" and value.split("::")[-1] == "MessageRow" and i + 1 < len(toks)
                and toks[i + 1][1] == "{"):
            i += 1
            continue
        fields: list[list[tuple[str, str, int]]] = [[]]
        i += 2
        while i < len(toks) and toks[i][1] != "}":
            if toks[i][1] == ",":
                fields.append([])
            elif toks[i][1] in ("{", "(", "["):
                raise ParseError("a MessageRow field that is not a name or string literals", toks[i][2])
            else:
                fields[-1].append(toks[i])
            i += 1
        if i == len(toks):
            raise ParseError("a MessageRow without its closing brace", line)
        if fields and not fields[-1]:
            fields.pop()  # a trailing comma
        if len(fields) != 4:
            raise ParseError(f"a MessageRow of {len(fields)} fields, not 4 (message, text, detail, ending)", line)
        name, text, detail, ending = fields
        if len(name) != 1 or name[0][0] != "name":
            raise ParseError("a MessageRow whose message is not one name", line)
        if len(detail) != 1 or detail[0][1].split("::")[-1] not in DETAILS:
            raise ParseError("a MessageRow whose detail is not one of " + ", ".join(DETAILS), line)
        for literal in (text, ending):
            if not literal or any(t[0] != "string" for t in literal):
                raise ParseError("a MessageRow whose text or ending is not string literals", line)
        rows.append(MessageRow(line, name[0][1].split("::")[-1], "".join(t[1] for t in text),
                               detail[0][1].split("::")[-1], "".join(t[1] for t in ending)))
    return rows


def message_enum_count(header: str) -> int | None:
    """The number of messages enum class Message names (before its count)."""
    match = re.search(r"enum\s+class\s+Message\s*(?::\s*\w+\s*)?\{(.*?)\}", header, re.S)
    if not match:
        return None
    body = re.sub(r"//[^\n]*|/\*.*?\*/", "", match.group(1), flags=re.S)
    names = [n.split("=")[0].strip() for n in body.split(",") if n.strip()]
    return len([n for n in names if n != "count"])


# ---- The documents' table of messages ---------------------------------------


def table_cells(line: str) -> list[str]:
    """The cells of a table row, split at pipes that are not escaped."""
    line = line.strip()
    line = line[1:] if line.startswith("|") else line
    line = line[:-1] if line.endswith("|") and not line.endswith("\\|") else line
    return [cell.strip().replace("\\|", "|") for cell in re.split(r"(?<!\\)\|", line)]


def message_table(document: Document) -> tuple[int, list[tuple[int, str]]] | None:
    """The line of the table of messages' heading row, and (line, first
    cell) of each of its rows."""
    for number, line in enumerate(document.lines, 1):
        if number in document.code_lines or number >= len(document.lines) or "|" not in line:
            continue
        if table_cells(line)[0].strip().lower() not in MESSAGE_TABLE_HEADINGS \
                or not TABLE_DELIMITER.match(document.lines[number]):
            continue
        cells = []
        for row_number in range(number + 2, len(document.lines) + 1):
            row = document.lines[row_number - 1]
            if not row.strip() or "|" not in row:
                break
            cells.append((row_number, table_cells(row)[0]))
        return number, cells
    return None


@dataclasses.dataclass
class Entry:
    """One message written in a cell: its code span, and what the cell says
    after it up to the next message."""
    text: str
    after: str
    after_spans: list[str]


def message_entries(cell: str) -> list[Entry]:
    """The messages a cell names. A cell lists messages, separated by ", ",
    each a code span, some with what follows their text after it:
        `GLX: missing GL function ` + name, `GLX: cannot build the shader: ` + ...
        `X11: a request failed: ` + Xlib's text ..., then `; exiting.`
        `Lost the connection to the X server …; exiting.`
    So a code span is a message when it opens the cell or follows ", ", and
    is followed by the cell's end, "," or " +". Other code spans are part of
    a message's description: `#version` in "+ stage, `#version` line", the
    ending in "then `; exiting.`"."""
    spans = code_spans(cell)
    starts = []
    for index, (start, end, _) in enumerate(spans):
        before = cell[:start].rstrip(" ")
        after = cell[end:].lstrip(" ")
        if (not before or before.endswith(",")) and (not after or after.startswith((",", "+"))):
            starts.append(index)
    entries = []
    for k, index in enumerate(starts):
        end = spans[starts[k + 1]][0] if k + 1 < len(starts) else len(cell)
        after = cell[spans[index][1]:end]
        inner = [content for start, _, content in spans[index + 1:] if start < end]
        entries.append(Entry(spans[index][2], after.strip().rstrip(",").strip(), inner))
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
        may also be written without it: `... X server; exiting.`."""
    described = entry.after.startswith("+")
    for row in rows:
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
    return None, f"message `{entry.text}` is not in {MESSAGES_SOURCE}{hint}"


def main(argv: list[str]) -> int:
    if len(argv) > 2:
        print("usage: docs.py [REPOSITORY_ROOT]", file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]) if len(argv) == 2 else pathlib.Path(__file__).resolve().parents[2]
    try:
        checker = Checker(root.resolve())
    except subprocess.CalledProcessError as error:
        print(f"docs.py: git cannot list the files of {root}: {error.stderr.strip()}", file=sys.stderr)
        return 2
    findings = checker.run()
    for finding in findings:
        print(finding)
    if findings:
        print(f"documents: {len(findings)} finding(s) in {len({f.file for f in findings})} file(s)")
        return 1
    print(f"documents: {len(checker.repo.markdown)} Markdown files, their links, paths and messages hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
