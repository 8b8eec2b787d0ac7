#!/usr/bin/env python3
"""Driver work per frame, counted in instructions with callgrind.

CPU time on a shared machine moves by a third from one set of runs to the
next, more than most changes to a frame; instruction counts do not. Each
variant (label=path[,draw=FUNCTION]) runs under `valgrind --tool=callgrind`
against its own `Xvfb -displayfd`, with the pointer parked off the window
and never moved, so the logo pops in and settles. After --settle seconds
the counters are zeroed, after --seconds more they are dumped, and the dump
gives, per presented frame (one call of glXSwapBuffers each): all
instructions of the process, those of the main thread and of the others
(llvmpipe's rasteriser threads, unless it rasterises on the calling
thread), those inside the buffer swap (where llvmpipe, rasterising on the
calling thread, rasterises and copies the frame out) and those inside the
variant's draw function (the upload and the draw call; the shell's
renderer_flush unless draw= names another).
Under callgrind the program runs at about 14 frames per second instead of
33; the counts per frame do not depend on the rate.
"""

import argparse
import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from process_bench import Xvfb

SWAP = "glXSwapBuffers"
SHELL_DRAW = "renderer_flush()"


def park_pointer(display):
    """Moves the pointer off the 800 x 600 window at the screen origin before
    the program starts: window libraries take the pointer's position when it
    enters their window, and a pointer over the logo keeps balls moving."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        sys.exit("driver_work: cannot open " + display)
    xlib.XWarpPointer(connection, 0, xlib.XDefaultRootWindow(connection), 0, 0, 0, 0, 1000, 750)
    xlib.XCloseDisplay(connection)  # flushes the request


def annotate(dump, functions):
    """Total instructions, and per function named (exactly) its inclusive
    instructions and its number of calls."""
    text = subprocess.run(
        ["callgrind_annotate", "--tree=caller", "--inclusive=yes", "--threshold=100", dump],
        check=True, capture_output=True, text=True).stdout
    total = None
    inclusive = {}
    calls = {}
    # The tree lists each function's callers ("<", with how often each
    # called it) just above the function's own line ("*").
    caller_calls = 0
    for line in text.splitlines():
        match = re.match(r"\s*([\d,]+) .*PROGRAM TOTALS", line)
        if match:
            total = int(match.group(1).replace(",", ""))
            continue
        if not line.strip():
            caller_calls = 0
            continue
        match = re.match(r"\s*([\d,]+) \([^)]*\)\s+([<*])\s+[^:]*:(.*?)(?: \(\d+x\))? \[[^]]*\]$", line)
        if not match:
            continue
        if match.group(2) == "<":
            count = re.search(r"\((\d+)x\)", line)
            caller_calls += int(count.group(1)) if count else 0
            continue
        if match.group(3) in functions:
            inclusive[match.group(3)] = int(match.group(1).replace(",", ""))
            calls[match.group(3)] = caller_calls
        caller_calls = 0
    return total, inclusive, calls


def measure(path, draw, settle, seconds, workdir):
    out = os.path.join(workdir, "callgrind.out.%p")
    with Xvfb() as display:
        park_pointer(display)
        env = dict(os.environ, DISPLAY=display)
        program = subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--smc-check=all-non-file", "--separate-threads=yes",
             "--callgrind-out-file=" + out, path],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(settle)
            subprocess.run(["callgrind_control", "--zero", str(program.pid)], check=True, capture_output=True)
            time.sleep(seconds)
            subprocess.run(["callgrind_control", "--dump", str(program.pid)], check=True, capture_output=True)
        finally:
            program.send_signal(signal.SIGTERM)
            program.wait()
    # One dump per thread: <out>.1-01 is the main thread's.
    dumps = sorted(f for f in os.listdir(workdir) if re.fullmatch(r"callgrind\.out\.%d\.1-\d+" % program.pid, f))
    if not dumps:
        sys.exit("driver_work: callgrind wrote no dump for " + path)
    main_total, inclusive, calls = annotate(os.path.join(workdir, dumps[0]), (SWAP, draw))
    others_total = sum(annotate(os.path.join(workdir, d), ())[0] or 0 for d in dumps[1:])
    frames = calls.get(SWAP, 0)
    if main_total is None or frames == 0:
        sys.exit("driver_work: no presented frame counted for " + path)
    return {
        "frames": frames,
        "threads": len(dumps),
        "instructions_per_frame": (main_total + others_total) / frames,
        "main_thread_instructions_per_frame": main_total / frames,
        "other_threads_instructions_per_frame": others_total / frames,
        "swap_instructions_per_frame": inclusive.get(SWAP, 0) / frames,
        "draw_instructions_per_frame": inclusive.get(draw, 0) / frames,
        "draw_function": draw,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--variant", action="append", required=True,
                        help="label=path[,draw=FUNCTION]; the first is ours, the others are compared with it")
    parser.add_argument("--settle", type=float, default=40.0,
                        help="seconds from the start to the count: a window library starts in some 20 s under "
                             "callgrind, and the logo then takes a few seconds to settle")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--out", required=True, help="results file stem: writes <out>.json and <out>.md")
    args = parser.parse_args()

    results = {}
    for variant in args.variant:
        label, rest = variant.split("=", 1)
        path, *options = rest.split(",")
        draw = dict(option.split("=", 1) for option in options).get("draw", SHELL_DRAW)
        with tempfile.TemporaryDirectory() as workdir:
            results[label] = measure(path, draw, args.settle, args.seconds, workdir)
        r = results[label]
        print(f"  {label}: {r['frames']} frames, {r['instructions_per_frame'] / 1e6:.2f} M instructions per frame "
              f"(swap {r['swap_instructions_per_frame'] / 1e6:.2f} M, draw {r['draw_instructions_per_frame'] / 1e6:.2f} M)")

    labels = list(results)
    rows = [("frames counted", 1, "{:.0f}", "frames"),
            ("instructions per frame, millions", 1e6, "{:.3f}", "instructions_per_frame"),
            ("  on the main thread", 1e6, "{:.3f}", "main_thread_instructions_per_frame"),
            ("  on the other threads", 1e6, "{:.3f}", "other_threads_instructions_per_frame"),
            ("  in the buffer swap", 1e6, "{:.3f}", "swap_instructions_per_frame"),
            ("  in the draw call", 1e6, "{:.3f}", "draw_instructions_per_frame")]
    lines = ["| per presented frame, settled logo | " + " | ".join(labels) + " |",
             "|---|" + "---|" * len(labels)]
    for title, unit, fmt, key in rows:
        lines.append(f"| {title} | " + " | ".join(fmt.format(results[l][key] / unit) for l in labels) + " |")
    ours = labels[0]
    lines += ["", f"| {ours} / other, instructions per frame | " + " | ".join(labels[1:]) + " |",
              "|---|" + "---|" * (len(labels) - 1),
              "| whole process | " + " | ".join(
                  f"{results[ours]['instructions_per_frame'] / results[l]['instructions_per_frame']:.2f}"
                  for l in labels[1:]) + " |"]
    for label in labels[1:]:
        results[label]["ours_over_this"] = (results[ours]["instructions_per_frame"] /
                                            results[label]["instructions_per_frame"])
    with open(args.out + ".md", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(args.out + ".json", "w") as f:
        json.dump(results, f, indent=2)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
