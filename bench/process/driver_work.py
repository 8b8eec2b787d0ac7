#!/usr/bin/env python3
"""Driver work per frame, counted in instructions with callgrind.

CPU time on a shared machine moves by a third from one set of runs to the
next, more than most changes to a frame; instruction counts do not. Each
variant (label=path[,draw=FUNCTION]) runs under `valgrind --tool=callgrind`
against its own `Xvfb -displayfd`, with the pointer parked off the window
and never moved, so the logo pops in and settles. After --settle-frames
presented frames the counters are zeroed, after --seconds more they are
dumped, and the dump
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

# The shared helpers (bench/zb_bench/) live one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zb_bench.results import write_results  # noqa: E402
from zb_bench.x_server import Xvfb, park_pointer  # noqa: E402

SWAP = "glXSwapBuffers"
SHELL_DRAW = "renderer_flush()"


def annotate(dump, functions):
    """Total instructions, and per function named (exactly) its inclusive
    instructions and its number of calls, both from its callers' lines."""
    text = subprocess.run(
        ["callgrind_annotate", "--tree=caller", "--inclusive=yes", "--threshold=100", dump],
        check=True, capture_output=True, text=True).stdout
    total = None
    inclusive = {}
    calls = {}
    # The tree lists each function's callers ("<": the instructions of its
    # calls from that caller, and how often it called) just above the
    # function's own line ("*"). Callers of the same name are left out: GLVND
    # reaches glXSwapBuffers through a glXSwapBuffers, which callgrind shows
    # as a call to itself, counting every swap twice.
    callers = []
    for line in text.splitlines():
        match = re.match(r"\s*([\d,]+) .*PROGRAM TOTALS", line)
        if match:
            total = int(match.group(1).replace(",", ""))
            continue
        if not line.strip():
            callers = []
            continue
        match = re.match(r"\s*([\d,]+) \([^)]*\)\s+([<*])\s+[^:]*:(.*?)(?: \((\d+)x\))? \[[^]]*\]$", line)
        if not match:
            continue
        name = match.group(3)
        if match.group(2) == "<":
            callers.append((name, int(match.group(1).replace(",", "")), int(match.group(4) or 0)))
            continue
        if name in functions:
            outside = [c for c in callers if c[0] != name]
            inclusive[name] = inclusive.get(name, 0) + sum(c[1] for c in outside)
            calls[name] = calls.get(name, 0) + sum(c[2] for c in outside)
        callers = []
    return total, inclusive, calls


def dump(program, workdir, part):
    """Dumps the counters since the last dump or zeroing (which it zeroes)
    as part `part`; returns that part's files, one per thread, the main
    thread's first; none while callgrind does not answer yet."""
    subprocess.run(["callgrind_control", "--dump", str(program.pid)], capture_output=True)
    pattern = r"callgrind\.out\.%d\.%d-\d+" % (program.pid, part)
    return sorted(os.path.join(workdir, f) for f in os.listdir(workdir) if re.fullmatch(pattern, f))


def measure(path, draw, settle_frames, seconds, workdir):
    out = os.path.join(workdir, "callgrind.out.%p")
    with Xvfb() as display:
        park_pointer(display)
        env = dict(os.environ, DISPLAY=display)
        program = subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--smc-check=all-non-file", "--separate-threads=yes",
             "--callgrind-out-file=" + out, path],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # Starting a driver under callgrind takes from seconds to
            # minutes on a loaded machine: the count starts once the
            # program has presented settle_frames frames (counted in dumps
            # every few seconds), by when the logo has settled.
            part = 0
            presented = 0
            give_up = time.monotonic() + 600
            while presented < settle_frames:
                if time.monotonic() > give_up or program.poll() is not None:
                    sys.exit(f"driver_work: {path} presented {presented} frames, not {settle_frames}")
                time.sleep(3)
                files = dump(program, workdir, part + 1)
                if files:
                    part += 1
                    presented += annotate(files[0], (SWAP,))[2].get(SWAP, 0)
            subprocess.run(["callgrind_control", "--zero", str(program.pid)], check=True, capture_output=True)
            time.sleep(seconds)
            dumps = dump(program, workdir, part + 1)
        finally:
            program.send_signal(signal.SIGTERM)
            program.wait()
    if not dumps:
        sys.exit("driver_work: callgrind wrote no dump for " + path)
    main_total, inclusive, calls = annotate(dumps[0], (SWAP, draw))
    others_total = sum(annotate(d, ())[0] or 0 for d in dumps[1:])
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
    parser.add_argument("--settle-frames", type=int, default=100,
                        help="frames presented before the count starts (the logo settles within them)")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--out", required=True, help="results file stem: writes <out>.json and <out>.md")
    args = parser.parse_args()

    results = {}
    for variant in args.variant:
        label, rest = variant.split("=", 1)
        path, *options = rest.split(",")
        draw = dict(option.split("=", 1) for option in options).get("draw", SHELL_DRAW)
        with tempfile.TemporaryDirectory() as workdir:
            results[label] = measure(path, draw, args.settle_frames, args.seconds, workdir)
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
    write_results(args.out, lines, results)


if __name__ == "__main__":
    main()
