#!/usr/bin/env python3
"""Where the shipped target's instructions per frame go: the guest
instructions of a presented frame under qemu-arm, by shared object and by
function, for the program and the floor, through GLX and through EGL.

The runs are bench/arm/arm_work.py's (same emulator, libraries, paths, frame
watch and close request), with the plugin bench/qemu_insn_profile.c in place
of the counting one: at exit it gives the instructions executed per block of
guest code, each block's start as a mapped file and an offset in it. Here an
offset becomes the ELF virtual address through the file's program headers,
and that the function containing it, from the file's .symtab where it has
one, else from its .dynsym (exported functions only: a stripped library's
internal functions are not there). Instructions at an address no symbol
covers are summed per file as "<file>+?", with the file's hottest such
offsets kept in the JSON. The per-library table says which symbol table
each file had, so that the report claims no more precision than it has.

Per frame, as arm_work.py does it for the totals: each variant runs twice,
closed after two frame counts, and each function's instructions in the
longer run less those in the shorter, over the difference of their frames,
is what a settled frame spends there; start-up and exit drop out.
With --check-plugin (qemu's counting plugin, bb.c), that plugin runs in the
same runs and each run's profile must add up to its count exactly.

Results: <out>.json and <out>.md.
"""

import argparse
import bisect
import os
import re
import struct
import subprocess
import sys
from collections import defaultdict
from os.path import basename

# The shared helpers (bench/zb_bench/) live one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zb_bench.arm_runs import PATHS, add_run_arguments, counted, frame_lengths, run_variants  # noqa: E402
from zb_bench.results import write_results  # noqa: E402

PT_LOAD = 1
SHT_SYMTAB = 2
SHT_DYNSYM = 11
STT_FUNC = 2
STT_GNU_IFUNC = 10
EM_ARM = 40
# Functions listed per variant and path, and in the difference.
TOP = 15
# Unnamed offsets kept per file in the JSON.
TOP_UNNAMED = 10


def read_elf(path):
    """The loadable segments and the function symbols of an ELF file:
    {"segments": [(offset, vaddr, filesz)], "symbols": sorted [(start, end,
    name)], "table": ".symtab", ".dynsym" or None}. A symbol of size 0
    (assembly without a size) reaches the next symbol or its section's end;
    where only .dynsym is left, that span may hold internal functions too,
    so its name says "(unsized)"."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF":
        raise ValueError(f"{path} is not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        _, machine, _, _, phoff, shoff, _, _, phentsize, phnum, shentsize, shnum, _ = struct.unpack_from(
            order + "HHIQQQIHHHHHH", data, 16)
    else:
        _, machine, _, _, phoff, shoff, _, _, phentsize, phnum, shentsize, shnum, _ = struct.unpack_from(
            order + "HHIIIIIHHHHHH", data, 16)
    segments = []
    for i in range(phnum):
        at = phoff + i * phentsize
        if wide:
            kind, _, offset, vaddr, _, filesz, _, _ = struct.unpack_from(order + "IIQQQQQQ", data, at)
        else:
            kind, offset, vaddr, _, filesz, _, _, _ = struct.unpack_from(order + "IIIIIIII", data, at)
        if kind == PT_LOAD:
            segments.append((offset, vaddr, filesz))
    sections = []
    for i in range(shnum):
        at = shoff + i * shentsize
        if wide:
            _, kind, _, addr, offset, size, link, _, _, entsize = struct.unpack_from(order + "IIQQQQIIQQ", data, at)
        else:
            _, kind, _, addr, offset, size, link, _, _, entsize = struct.unpack_from(order + "IIIIIIIIII", data, at)
        sections.append({"kind": kind, "addr": addr, "offset": offset, "size": size, "link": link,
                         "entsize": entsize})
    table_name, table = next(((name, t) for kind, name in ((SHT_SYMTAB, ".symtab"), (SHT_DYNSYM, ".dynsym"))
                              for t in sections if t["kind"] == kind), (None, None))
    symbols = []
    if table:
        strings = sections[table["link"]]["offset"]
        for at in range(table["offset"], table["offset"] + table["size"], table["entsize"]):
            if wide:
                name, info, _, shndx, value, length = struct.unpack_from(order + "IBBHQQ", data, at)
            else:
                name, value, length, info, _, shndx = struct.unpack_from(order + "IIIBBH", data, at)
            if not 0 < shndx < len(sections) or (info & 0xF) not in (STT_FUNC, STT_GNU_IFUNC):
                continue
            if machine == EM_ARM:
                value &= ~1  # the Thumb bit
            end = data.index(b"\0", strings + name)
            section = sections[shndx]
            symbols.append((value, length, data[strings + name:end].decode(errors="replace"),
                            section["addr"] + section["size"]))
    # One name per start (aliases), a sized one first.
    symbols.sort(key=lambda s: (s[0], s[1] == 0))
    unique = [s for i, s in enumerate(symbols) if i == 0 or s[0] != symbols[i - 1][0]]
    spans = []
    for i, (start, length, name, section_end) in enumerate(unique):
        if length:
            spans.append((start, start + length, name))
        else:
            end = min(unique[i + 1][0], section_end) if i + 1 < len(unique) else section_end
            spans.append((start, end, name if table_name == ".symtab" else name + " (unsized)"))
    return {"segments": segments, "symbols": spans, "table": table_name}


def function_at(elf, offset):
    """The function containing file offset `offset`, or None."""
    for start, vaddr, filesz in elf["segments"]:
        if start <= offset < start + filesz:
            address = offset - start + vaddr
            break
    else:
        return None
    symbols = elf["symbols"]
    i = bisect.bisect_right(symbols, (address, float("inf"))) - 1
    if i >= 0 and symbols[i][0] <= address < symbols[i][1]:
        return symbols[i][2]
    return None


ROW = re.compile(r"^(\d+)\t0x([0-9a-f]+)\t(.+)$")
TOTAL = re.compile(r"^# qemu_insn_profile: (\d+) instructions$", re.M)


def read_profile(log):
    """The plugin's total and its rows [(instructions, offset, file)]."""
    total = TOTAL.search(log)
    if not total:
        sys.exit("arm_profile: the profiling plugin reported nothing")
    rows = [(int(m.group(1)), int(m.group(2), 16), m.group(3))
            for m in map(ROW.match, log.splitlines()) if m]
    return int(total.group(1)), rows


def elf_of(path, elves):
    """The ELF data of a mapped file, read once into elves; None for what
    is not a readable ELF file."""
    if path not in elves:
        try:
            elves[path] = read_elf(path)
        except (OSError, ValueError, struct.error):
            elves[path] = None
    return elves[path]


def attribute(rows, elves):
    """Instructions by (library, function): function None for offsets no
    symbol covers, which are also given by offset in the second result.
    Code outside files ([anon], ...) has its guest address as offset."""
    functions = defaultdict(int)
    unnamed = defaultdict(int)
    for instructions, offset, path in rows:
        elf = elf_of(path, elves) if path.startswith("/") else None
        name = function_at(elf, offset) if elf else None
        functions[(basename(path), name)] += instructions
        if name is None:
            unnamed[(basename(path), offset)] += instructions
    return functions, unnamed


def difference(short, long, frames):
    """Per frame: long less short, key by key, over `frames`."""
    return {key: (long.get(key, 0) - short.get(key, 0)) / frames for key in set(short) | set(long)}


def demangled(names):
    """C++ names demangled by c++filt, in one call; as they are without it."""
    names = sorted(names)
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}
    return dict(zip(names, out.splitlines()))


def label_of(key, names):
    library, function = key
    return f"{library}+?" if function is None else names.get(function, function)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--plugin", required=True, help="the profiling plugin (bench/arm/qemu_insn_profile.c built)")
    parser.add_argument("--check-plugin", help="qemu's counting plugin (bb.c built): its count of each run "
                        "must be the profile's total")
    add_run_arguments(parser, "60,160")
    args = parser.parse_args()
    lengths = frame_lengths(args.frames, 2, "arm_profile")
    plugins = [args.plugin] + ([args.check_plugin + ",inline=on"] if args.check_plugin else [])
    elves = {}

    def read_log(log):
        total, rows = read_profile(log)
        if sum(r[0] for r in rows) != total:
            sys.exit(f"arm_profile: the profile's rows add up to {sum(r[0] for r in rows)}, not its total {total}")
        run = {"instructions": total}
        if args.check_plugin:
            run["counting_plugin_instructions"] = counted(log)
            if run["counting_plugin_instructions"] != total:
                sys.exit(f"arm_profile: the profile's total {total} is not the counting plugin's "
                         f"{run['counting_plugin_instructions']} for the same run")
        run["profile"] = attribute(rows, elves)
        return run

    results = run_variants(args, plugins, lengths, read_log)
    tables = {}
    for path, elf in elves.items():
        tables.setdefault(basename(path), set()).add((elf["table"] or "none") if elf else "not ELF")
    names = demangled({f for r in results.values() for run in r["runs"] for _, f in run["profile"][0] if f})
    per_function = {}
    for key, result in results.items():
        short, long = result["runs"]
        frames = long["frames"] - short["frames"]
        (short_functions, short_unnamed), (long_functions, long_unnamed) = (run.pop("profile") for run in (short, long))
        functions = per_function[key] = difference(short_functions, long_functions, frames)
        unnamed = difference(short_unnamed, long_unnamed, frames)
        libraries = defaultdict(float)
        for (library, _), value in functions.items():
            libraries[library] += value
        result["instructions_per_frame"] = (long["instructions"] - short["instructions"]) / frames
        result["libraries"] = [
            {"library": library, "symbols": " ".join(sorted(tables.get(library, {"none (not a file)"}))),
             "instructions_per_frame": value}
            for library, value in sorted(libraries.items(), key=lambda kv: -kv[1])]
        # Functions run as often in both runs (start-up, exit) come to 0.
        result["functions"] = [
            {"function": label_of(key, names), "library": key[0], "instructions_per_frame": value}
            for key, value in sorted(functions.items(), key=lambda kv: -kv[1]) if value]
        # Where a file's unnamed instructions lie, for a look-up in an
        # unstripped copy of it.
        hottest = defaultdict(list)
        for (library, offset), value in sorted(unnamed.items(), key=lambda kv: -kv[1]):
            if len(hottest[library]) < TOP_UNNAMED:
                hottest[library].append({"offset": f"0x{offset:x}", "instructions_per_frame": value})
        result["unnamed_offsets"] = hottest

    lines = [f"Guest instructions per settled frame under qemu-arm -cpu cortex-a8, by library and function: "
             f"runs closed after {lengths[0]} and {lengths[1]} frames, differenced. \"<file>+?\": instructions "
             f"at addresses no symbol of the file covers (a library with .dynsym only names its exported "
             f"functions alone)."]
    for path in PATHS:
        for variant in args.variant:
            label = variant.split("=", 1)[0]
            lines += report_variant(label, path, results[f"{label} {path}"])
    ours = args.variant[0].split("=", 1)[0]
    for other in (v.split("=", 1)[0] for v in args.variant[1:]):
        for path in PATHS:
            lines += report_difference(ours, other, path, results, per_function, names)
    write_results(args.out, lines, results)


def millions(value):
    return f"{value / 1e6:.2f}"


def thousands(value):
    return f"{value / 1e3:,.1f}"


def report_variant(label, path, r):
    total = r["instructions_per_frame"]
    runs = " / ".join(str(run["frames"]) for run in r["runs"])
    lines = ["", f"### {label}, {path}: {millions(total)} M guest instructions per frame (runs of {runs} frames)",
             "", "| library | symbols | thousands per frame | share |", "|---|---|---|---|"]
    # The libraries under 50 instructions a frame, in one line.
    shown = [e for e in r["libraries"] if abs(e["instructions_per_frame"]) >= 50]
    rest = [e for e in r["libraries"] if abs(e["instructions_per_frame"]) < 50]
    for entry in shown:
        lines.append(f"| {entry['library']} | {entry['symbols']} | {thousands(entry['instructions_per_frame'])} | "
                     f"{100 * entry['instructions_per_frame'] / total:.1f} % |")
    if rest:
        lines.append(f"| {len(rest)} others | | {thousands(sum(e['instructions_per_frame'] for e in rest))} | |")
    lines += ["", "| function | library | thousands per frame | share |", "|---|---|---|---|"]
    for entry in r["functions"][:TOP]:
        lines.append(f"| {entry['function']} | {entry['library']} | {thousands(entry['instructions_per_frame'])} | "
                     f"{100 * entry['instructions_per_frame'] / total:.1f} % |")
    hottest = sorted(((library, o) for library, offsets in r["unnamed_offsets"].items() for o in offsets),
                     key=lambda lo: -lo[1]["instructions_per_frame"])[:TOP_UNNAMED // 2]
    if hottest:
        lines += ["", "| code no symbol names: block at | thousands per frame |", "|---|---|"]
        for library, o in hottest:
            lines.append(f"| {library}+{o['offset']} | {thousands(o['instructions_per_frame'])} |")
    return lines


def report_difference(ours, other, path, results, per_function, names):
    """The functions where `ours` spends the most more (or less) a frame
    than `other`."""
    a, b = per_function[f"{ours} {path}"], per_function[f"{other} {path}"]
    change = difference(b, a, 1)
    total = results[f"{ours} {path}"]["instructions_per_frame"] - results[f"{other} {path}"]["instructions_per_frame"]
    lines = ["", f"### {ours} minus {other}, {path}: {millions(total)} M guest instructions per frame", "",
             f"| function | library | {ours} minus {other}, thousands per frame | {ours} | {other} |",
             "|---|---|---|---|---|"]
    for key, value in sorted(change.items(), key=lambda kv: -abs(kv[1]))[:TOP]:
        lines.append(f"| {label_of(key, names)} | {key[0]} | {thousands(value)} | "
                     f"{thousands(a.get(key, 0))} | {thousands(b.get(key, 0))} |")
    return lines


if __name__ == "__main__":
    main()
