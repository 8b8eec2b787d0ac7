#!/usr/bin/env python3
"""The shipped target's work per presented frame, in guest instructions
counted under qemu-arm.

The armhf-musl binaries run under `qemu-arm -cpu cortex-a8` with the
X11 and Mesa libraries built for that target (softpipe), each against its
own `Xvfb -displayfd`, with the pointer parked off the window so that the
logo pops in and settles. qemu's instruction-counting plugin (bb.c of
qemu's test plugins, from the source of the installed qemu, inline counters) reports every
guest instruction the process executed, once, when it exits.

A count at exit holds start-up and shut-down as well, so each variant runs
several times, closed (WM_DELETE_WINDOW) after a different number of
presented frames: the frames it presented are counted on the X side by
the kit's frame watch (zb_frame_counter, bench/process/frame_counter.cpp), one DAMAGE
report per buffer swap, until its window is destroyed, so frames that
follow the close request are counted too. The frames are the same from
run to run (the physics steps once per frame, whatever the time), so the
difference of two runs' instructions over the difference of their frames
is the cost of one frame between those frame numbers, and start-up and
shut-down drop out. With three lengths, the two halves of the span are
reported apart: were they to differ, the frames would not cost the same.
Why so: the plugin cannot mark the buffer swap, whose code lies in libraries
the program opens with dlopen, out of sight of qemu's symbol look-up; and a
count read from outside when a DAMAGE report arrives would be late by
however long the host took to deliver it, while the guest runs on. Counts
at exit depend on neither: run again, they come out the same to 0.1 M.

Paths: glx runs with the stack's folder as LD_LIBRARY_PATH; egl with a
folder that holds all of it but libGL.so.1, so GLX cannot load and the
program draws through EGL and GLES 2.0. Each run checks from the emulator's
mappings that it loaded the libraries of its path.

Times are only reported as the frame rate under emulation, which depends
on the host and its load; the instructions do not.
"""

import argparse
import os
import sys

# The shared helpers (bench/zb_bench/) live one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zb_bench.arm_runs import PATHS, add_run_arguments, counted, frame_lengths, run_variants  # noqa: E402
from zb_bench.results import write_results  # noqa: E402


def per_frame(x, y):
    """Instructions per frame between two runs: start-up and exit drop out."""
    return (y["instructions"] - x["instructions"]) / (y["frames"] - x["frames"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--plugin", required=True, help="qemu's instruction-counting plugin (bb.c built)")
    add_run_arguments(parser, "60,160,260")
    args = parser.parse_args()
    lengths = frame_lengths(args.frames, 3, "arm_work")

    results = run_variants(args, [args.plugin + ",inline=on"], lengths, lambda log: {"instructions": counted(log)})
    for result in results.values():
        a, b, c = result["runs"]
        result.update({
            "instructions_per_frame": per_frame(a, c),
            "first_half_per_frame": per_frame(a, b),
            "second_half_per_frame": per_frame(b, c),
            # Start-up, the first frame's warm-up, the pop-in and
            # exit: the shortest run less its frames at that cost.
            "fixed_instructions": a["instructions"] - a["frames"] * per_frame(a, c),
            # From the first frame to the close request of the
            # longest run, with the counting plugin loaded.
            "emulated_fps": (c["frames_to_close"] - 1) / c["seconds_to_close"],
        })

    columns = list(results)
    first, last = lengths[0], lengths[2]
    rows = [
        ("frames presented in the runs", lambda r: " / ".join(str(x["frames"]) for x in r["runs"])),
        (f"instructions per frame, millions (frames {first} to {last})",
         lambda r: f"{r['instructions_per_frame'] / 1e6:.2f}"),
        (f"  frames {first} to {lengths[1]} / {lengths[1]} to {last}",
         lambda r: f"{r['first_half_per_frame'] / 1e6:.2f} / {r['second_half_per_frame'] / 1e6:.2f}"),
        ("start-up and exit (a run less its frames at that cost), millions",
         lambda r: f"{r['fixed_instructions'] / 1e6:.0f}"),
        ("frames per second under emulation (host time)", lambda r: f"{r['emulated_fps']:.1f}"),
    ]
    lines = ["| guest instructions under qemu-arm -cpu cortex-a8, settled logo | " + " | ".join(columns) + " |",
             "|---|" + "---|" * len(columns)]
    for title, cell in rows:
        lines.append(f"| {title} | " + " | ".join(cell(results[c]) for c in columns) + " |")
    ours = args.variant[0].split("=", 1)[0]
    others = [v.split("=", 1)[0] for v in args.variant[1:]]
    if others:
        lines += ["", "| per frame | " + " | ".join(PATHS) + " |", "|---|" + "---|" * len(PATHS)]
        for other in others:
            lines.append(f"| {ours} minus {other}, millions | " + " | ".join(
                f"{(results[f'{ours} {p}']['instructions_per_frame'] - results[f'{other} {p}']['instructions_per_frame']) / 1e6:.2f}"
                for p in PATHS) + " |")
            lines.append(f"| {ours} / {other} | " + " | ".join(
                f"{results[f'{ours} {p}']['instructions_per_frame'] / results[f'{other} {p}']['instructions_per_frame']:.2f}"
                for p in PATHS) + " |")
    write_results(args.out, lines, results)


if __name__ == "__main__":
    main()
