#!/usr/bin/env python3
"""Checks bench/arm_profile.py's symbolisation (file offset, through the
program headers, to the function that contains it) on small shared objects
built here with clang and lld: for the host and for 32-bit ARM in Thumb
state, with their symbol tables and stripped to the dynamic one. Each
function holds a marker word, found by its bytes in the file, so the
expected offsets come from the file's contents, not from its headers. The
objects are linked at a base address, so offsets and addresses differ.
Run by scripts/arm/bench.sh before the profile; needs clang, lld and
llvm-strip (the LLVM packages the ARM build installs)."""

import os
import subprocess
import tempfile
import unittest

from arm_profile import attribute, function_at, read_elf

# alpha and beta exported, gamma internal, delta exported with no size
# (as assembly often is), and a word of data.
SOURCE = r"""
#define MARKED(name, mark) __attribute__((naked)) void name(void) { __asm__(".long " #mark); }
MARKED(alpha, 0xa1a1a1a1)
static __attribute__((naked, used)) void gamma(void) { __asm__(".long 0xc3c3c3c3"); }
MARKED(beta, 0xb2b2b2b2)
__asm__(".text\n.globl delta\n.type delta, %function\ndelta:\n.long 0xe5e5e5e5\n.long 0xe5e5e5e5\n");
const unsigned int data_mark = 0xd4d4d4d4;
"""
MARKS = {"alpha": 0xA1A1A1A1, "gamma": 0xC3C3C3C3, "beta": 0xB2B2B2B2, "delta": 0xE5E5E5E5, "data": 0xD4D4D4D4}
TARGETS = {"host": ["--target=x86_64-linux-gnu"], "arm-thumb": ["--target=armv7a-linux-gnueabihf", "-mthumb"]}


def build(folder, target, stripped):
    source = os.path.join(folder, "marked.c")
    with open(source, "w") as f:
        f.write(SOURCE)
    library = os.path.join(folder, f"{target}.so")
    subprocess.run(["clang", *TARGETS[target], "-O1", "-fPIC", "-nostdlib", "-shared", "-fuse-ld=lld",
                    "-Wl,--image-base=0x30000", source, "-o", library], check=True)
    if stripped:
        subprocess.run(["llvm-strip", "--strip-unneeded", library], check=True)
    return library


def mark_offsets(library):
    with open(library, "rb") as f:
        data = f.read()
    with open(library, "rb") as f:
        little = f.read(6)[5] == 1
    offsets = {}
    for name, mark in MARKS.items():
        offset = data.find(mark.to_bytes(4, "little" if little else "big"))
        assert offset > 0, f"no mark of {name} in {library}"
        offsets[name] = offset
    return offsets


class Symbolisation(unittest.TestCase):
    def test_offsets_resolve_to_their_functions(self):
        # (target, stripped, symbol table, what each mark resolves to)
        with_symtab = {"alpha": "alpha", "gamma": "gamma", "beta": "beta", "delta": "delta", "data": None}
        dynamic_only = {"alpha": "alpha", "gamma": None, "beta": "beta", "delta": "delta (unsized)", "data": None}
        cases = [
            ("host", False, ".symtab", with_symtab),
            ("host", True, ".dynsym", dynamic_only),
            ("arm-thumb", False, ".symtab", with_symtab),
            ("arm-thumb", True, ".dynsym", dynamic_only),
        ]
        for target, stripped, table, expected in cases:
            with self.subTest(target=target, stripped=stripped), tempfile.TemporaryDirectory() as folder:
                library = build(folder, target, stripped)
                elf = read_elf(library)
                self.assertEqual(elf["table"], table)
                offsets = mark_offsets(library)
                for mark, function in expected.items():
                    # The mark's first and last byte: all of it is inside.
                    for offset in (offsets[mark], offsets[mark] + 3):
                        self.assertEqual(function_at(elf, offset), function, f"{mark} at 0x{offset:x}")

    def test_unnamed_code_is_summed_per_file_and_kept_by_offset(self):
        with tempfile.TemporaryDirectory() as folder:
            library = build(folder, "arm-thumb", True)
            offsets = mark_offsets(library)
            rows = [(10, offsets["alpha"], library), (5, offsets["alpha"] + 2, library),
                    (7, offsets["gamma"], library), (1, 0xFFFF0FA0, "[anon]")]
            functions, unnamed = attribute(rows, {})
            self.assertEqual(dict(functions), {("arm-thumb.so", "alpha"): 15, ("arm-thumb.so", None): 7,
                                               ("[anon]", None): 1})
            self.assertEqual(dict(unnamed), {("arm-thumb.so", offsets["gamma"]): 7, ("[anon]", 0xFFFF0FA0): 1})


if __name__ == "__main__":
    unittest.main()
