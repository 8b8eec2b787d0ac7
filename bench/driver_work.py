#!/usr/bin/env python3
"""Driver work per frame, counted in instructions with callgrind.

CPU time on a shared machine moves by a third from one set of runs to the
next, more than most changes to a frame; instruction counts do not. Each
variant (label=path) runs under `valgrind --tool=callgrind` against its own
`Xvfb -displayfd`, with no pointer motion, so the logo pops in and settles.
After --settle seconds the counters are zeroed, after --seconds more they
are dumped, and the dump gives, per presented frame (one call of the
shell's swap_buffers each): all instructions of the process, those inside
the buffer swap (where llvmpipe rasterises and copies the frame out) and
those inside the draw call (renderer_flush: vertex work and binning).
Under callgrind the program runs at about 14 frames per second instead of
33; the counts per frame do not depend on the rate.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from process_bench import Xvfb

SWAP = "::swap_buffers(ContextBackend const&)"
DRAW = "renderer_flush()"


def annotate(dump):
    """Total instructions, and per function of interest its inclusive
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
        match = re.match(r"\s*([\d,]+) \([^)]*\)\s+([<*])", line)
        if not match:
            continue
        if match.group(2) == "<":
            count = re.search(r"\((\d+)x\)", line)
            caller_calls += int(count.group(1)) if count else 0
            continue
        for name in (SWAP, DRAW):
            if name in line:
                inclusive[name] = int(match.group(1).replace(",", ""))
                calls[name] = caller_calls
        caller_calls = 0
    return total, inclusive, calls


def measure(path, settle, seconds, workdir):
    out = os.path.join(workdir, "callgrind.out.%p")
    with Xvfb() as display:
        env = dict(os.environ, DISPLAY=display)
        program = subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--smc-check=all-non-file", "--callgrind-out-file=" + out, path],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(settle)
            subprocess.run(["callgrind_control", "--zero", str(program.pid)], check=True, capture_output=True)
            time.sleep(seconds)
            subprocess.run(["callgrind_control", "--dump", str(program.pid)], check=True, capture_output=True)
        finally:
            program.send_signal(signal.SIGTERM)
            program.wait()
    dumps = [f for f in os.listdir(workdir) if re.fullmatch(r"callgrind\.out\.%d\.1" % program.pid, f)]
    if not dumps:
        sys.exit("driver_work: callgrind wrote no dump for " + path)
    total, inclusive, calls = annotate(os.path.join(workdir, dumps[0]))
    frames = calls.get(SWAP, 0)
    if total is None or frames == 0:
        sys.exit("driver_work: no presented frame counted for " + path)
    return {
        "frames": frames,
        "instructions_per_frame": total / frames,
        "swap_instructions_per_frame": inclusive.get(SWAP, 0) / frames,
        "draw_instructions_per_frame": inclusive.get(DRAW, 0) / frames,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--variant", action="append", required=True, help="label=path")
    parser.add_argument("--settle", type=float, default=15.0)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--out", required=True, help="results file stem: writes <out>.json and <out>.md")
    args = parser.parse_args()

    results = {}
    for variant in args.variant:
        label, path = variant.split("=", 1)
        with tempfile.TemporaryDirectory() as workdir:
            results[label] = measure(path, args.settle, args.seconds, workdir)
        r = results[label]
        print(f"  {label}: {r['frames']} frames, {r['instructions_per_frame'] / 1e6:.2f} M instructions per frame "
              f"(swap {r['swap_instructions_per_frame'] / 1e6:.2f} M, draw {r['draw_instructions_per_frame'] / 1e6:.2f} M)")

    labels = list(results)
    rows = [("frames counted", 1, "{:.0f}", "frames"),
            ("instructions per frame, millions", 1e6, "{:.3f}", "instructions_per_frame"),
            ("  in the buffer swap", 1e6, "{:.3f}", "swap_instructions_per_frame"),
            ("  in the draw call", 1e6, "{:.3f}", "draw_instructions_per_frame")]
    lines = ["| per presented frame, settled logo | " + " | ".join(labels) + " |",
             "|---|" + "---|" * len(labels)]
    for title, unit, fmt, key in rows:
        lines.append(f"| {title} | " + " | ".join(fmt.format(results[l][key] / unit) for l in labels) + " |")
    with open(args.out + ".md", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(args.out + ".json", "w") as f:
        json.dump(results, f, indent=2)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
