#!/usr/bin/env python3
"""Checks that includes under src/ point down the layers.

In the shell, render/ may use context/, context/ may use x11/, and all of
them base/; nothing includes the shell's top (shell.hpp) from below. The
scene, the icon and the frame loop see no platform header and no part of the
shell but shell.hpp. Prints every include that breaks a rule; exits 1 then.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2] / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
PLATFORM = ("X11/", "GL/", "GLES2/", "EGL/", "KHR/")

# What each folder of the shell may include from the shell.
SHELL_LAYERS = {
    "base": {"base"},
    "x11": {"base", "x11"},
    "context": {"base", "x11", "context"},
    "render": {"base", "context", "render"},
}


def breaks(path: pathlib.Path, quoted: bool, header: str) -> str | None:
    parts = path.relative_to(ROOT).parts
    if parts[0] == "shell" and len(parts) > 2:
        folder = parts[1]
        if quoted and header.startswith("shell/"):
            target = header.split("/")
            if len(target) < 3 or target[1] not in SHELL_LAYERS.get(folder, set()):
                return f"shell/{folder}/ may not include {header}"
        return None
    if parts[0] == "shell" and parts[1] != "shell.hpp":
        return None  # the shell's top ties the folders together
    # The scene, the icon, the frame loop, main and the shell's face.
    if not quoted and header.startswith(PLATFORM):
        return f"platform header {header} outside the shell"
    if quoted and header.startswith("shell/") and header != "shell/shell.hpp":
        return f"{header} is the shell's own; only shell/shell.hpp is its face"
    return None


def main() -> int:
    found = 0
    for path in sorted(ROOT.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                problem = breaks(path, match.group(1) == '"', match.group(2))
                if problem:
                    print(f"{path.relative_to(ROOT.parent)}:{number}: {problem}")
                    found += 1
    if found:
        print(f"{found} include(s) against the layers")
        return 1
    print("includes point down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
