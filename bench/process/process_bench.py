#!/usr/bin/env python3
"""Whole-process benchmark: runs the real program under a private Xvfb and
measures it from outside with zb_process_probe (see process_probe.cpp).

Each run gets a fresh `Xvfb -displayfd FD -noreset -screen 0 1024x768x24`; the probe
starts the program, moves the pointer every 100 ms for --seconds once the
first frame is visible, then closes the window. Reported per variant, as
the median over --runs runs (after one discarded warm-up run that fills the
page cache and Mesa's shader cache):

  CPU seconds (user + sys, all threads, from wait4), peak RSS (VmHWM),
  distinct shared libraries mapped, exec -> window mapped, exec -> first
  frame (first DAMAGE report), frames per second and the frame-interval
  distribution (min / median / p95 / max) from DAMAGE reports, leaving out
  the first second after the first frame (the rate from the first frame is
  reported too).

One more run per variant uses the LD_PRELOAD shim (alloc_shim.cpp) to count
heap allocations after warm-up and to time the main thread's pacing sleeps,
whose returns are the frame marks.

Several variants (--variant label=path[,VAR=value...]) are run interleaved,
the same number of runs each, so that a comparison is not skewed by load
that comes and goes. VAR=value pairs go into that variant's environment, as
a user's setting: the program sets LP_NUM_THREADS only when it is unset, so
a value given here is the one it runs with. The first variant is ours: the
others are reported as ratios to it (ours / theirs, of the medians of this
run), and the plot shows only what was measured in this run.

Each variant is measured at every window size of --sizes, in the same
rounds: WxH is the window in physical pixels, WxH@S the same at display
scale S (the resource Xft.dpi: 96 * S set on the server, so that the balls
are S times the size). The programs open 800 x 600; at another size the
probe resizes the window after its first frame and measures from the first
frame that covers the new size. The screen is the window plus a margin of
224 x 168 pixels (1024 x 768 for 800 x 600) where the pointer waits outside
the window until the motion starts. A run whose window is not at its size
stops the benchmark. Results are kept per size.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

# The shared helpers (bench/zb_bench/) live one folder up.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zb_bench.x_server import Xvfb, at_niceness  # noqa: E402

# One thirty-third of a second: the frame loop's pacing target.
FRAME_TARGET_MS = 30.303030

METRICS = [
    # key, heading, format
    ("cpu_s", "CPU s (user+sys)", "{:.3f}"),
    ("cpu_user_s", "  user s", "{:.3f}"),
    ("cpu_sys_s", "  sys s", "{:.3f}"),
    ("cpu_to_first_frame_s", "  CPU s to first frame", "{:.3f}"),
    ("cpu_first_frame_to_close_s", "  CPU s first frame (at size) to close", "{:.3f}"),
    ("peak_rss_mb", "peak RSS MB (VmHWM)", "{:.1f}"),
    ("shared_libraries", "shared libraries mapped", "{:.0f}"),
    ("threads", "threads", "{:.0f}"),
    ("exec_to_map_ms", "exec to window mapped ms", "{:.1f}"),
    ("exec_to_first_frame_ms", "exec to first frame ms", "{:.1f}"),
    ("fps", "frames per second (after 1 s)", "{:.3f}"),
    ("fps_from_first_frame", "  from the first frame (at size)", "{:.3f}"),
    ("interval_min_ms", "frame interval min ms", "{:.3f}"),
    ("interval_median_ms", "frame interval median ms", "{:.3f}"),
    ("interval_p95_ms", "frame interval p95 ms", "{:.3f}"),
    ("interval_max_ms", "frame interval max ms", "{:.3f}"),
]


# Reported when measured: against the floor variant, with the window
# unmapped (CPU scaled to one run's length), and the resize to the size.
OPTIONAL_METRICS = [
    ("resize_to_frame_ms", "resized to first frame at size ms", "{:.1f}"),
    ("cpu_minus_floor_s", "CPU s minus the floor (same run)", "{:.3f}"),
    ("unmapped_cpu_s", "CPU s while unmapped (per run length)", "{:.4f}"),
    ("remap_to_frame_ms", "mapped again to next frame ms", "{:.1f}"),
]


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


# Niceness of Xvfb, the probe and the program (inherited) when --nice is
# given; needs root. On an idle machine it changes nothing.
NICE = 0


# Right and below the window: the screen for 800 x 600 is 1024 x 768.
SCREEN_MARGIN = (224, 168)


def parse_size(text):
    """WxH or WxH@S: the window's size in physical pixels and the display
    scale, set as Xft.dpi 96 * S (none without @S)."""
    size, at, scale = text.partition("@")
    width, height = (int(n) for n in size.split("x"))
    dpi = 96.0 * float(scale) if at else None
    return {"label": text, "width": width, "height": height, "scale": dpi / 96.0 if dpi else 1.0,
            "xft_dpi": f"{dpi:g}" if dpi else None,
            "screen": f"{width + SCREEN_MARGIN[0]}x{height + SCREEN_MARGIN[1]}x24"}


def run_once(probe, program, seconds, env_extra, size, shim=None, unmapped=None):
    """One program run under a fresh Xvfb with its window at size; returns
    the probe's JSON (and the shim's report when shim is given). With
    unmapped (seconds), the probe unmaps the window after the motion and
    measures the CPU time meanwhile."""
    with tempfile.TemporaryDirectory() as tmp, Xvfb(size["screen"], NICE) as display:
        out = os.path.join(tmp, "probe.json")
        shim_out = os.path.join(tmp, "shim.json")
        env = dict(os.environ, DISPLAY=display, **env_extra)
        command = [os.path.abspath(probe), program, str(seconds), out, "--size", f"{size['width']}x{size['height']}"]
        if size["xft_dpi"]:
            command += ["--xft-dpi", size["xft_dpi"]]
        if shim:
            env["ZB_SHIM_OUT"] = shim_out
            command += ["--preload", os.path.abspath(shim)]
        elif unmapped:
            command += ["--unmapped", str(unmapped)]
        subprocess.run(command, env=env, check=True, preexec_fn=at_niceness(NICE))
        with open(out) as f:
            result = json.load(f)
        if result["exit_status"] != 0:
            raise RuntimeError(f"{program} exited with status {result['exit_status']}")
        # The probe stops when the window misses its size; checked here too,
        # so that no figure is reported for a wrong one.
        reached = {(result["width_at_motion_start"], result["height_at_motion_start"]),
                   (result["width_at_close"], result["height_at_close"])}
        if reached != {(size["width"], size["height"])}:
            raise RuntimeError(f"{program}: window at {sorted(reached)}, not {size['width']}x{size['height']}")
        shim_result = None
        if shim:
            with open(shim_out) as f:
                shim_result = json.load(f)
        return result, shim_result


# The first second after the first frame is left out of the frame rate and
# intervals: there the driver is still compiling and the second frame can
# follow the first within a few milliseconds, which would flatter the rate.
SETTLE_MS = 1000.0


def summarize_run(raw):
    every = raw["frame_intervals_ms"]
    elapsed = 0.0
    intervals = []
    for interval in every:
        elapsed += interval
        if elapsed - interval >= SETTLE_MS:
            intervals.append(interval)
    return {
        "cpu_s": raw["cpu_s"],
        "cpu_user_s": raw["cpu_user_s"],
        "cpu_sys_s": raw["cpu_sys_s"],
        "cpu_to_first_frame_s": raw["cpu_to_first_frame_s"],
        "cpu_first_frame_to_close_s": raw["cpu_first_frame_to_close_s"],
        "peak_rss_mb": raw["vm_hwm_kb"] / 1024.0,
        "shared_libraries": len(raw["shared_libraries"]),
        "threads": raw["threads"],
        "exec_to_map_ms": raw["exec_to_map_ms"],
        "exec_to_first_frame_ms": raw["exec_to_first_frame_ms"],
        "fps": 1000.0 * len(intervals) / sum(intervals),
        "fps_from_first_frame": 1000.0 * len(every) / sum(every),
        "interval_min_ms": min(intervals),
        "interval_median_ms": statistics.median(intervals),
        "interval_p95_ms": percentile(intervals, 0.95),
        "interval_max_ms": max(intervals),
        "frames": raw["frames"],
        "damage_reports": raw["damage_reports"],
        "window": f"{raw['width_at_close']}x{raw['height_at_close']}",
        **({"resize_to_frame_ms": raw["resize_to_frame_ms"]} if raw["resized"] else {}),
        "intervals_ms": intervals,
    }


def summarize_shim(shim):
    """Allocation counts and frame-mark intervals from the instrumented run."""
    sleeps = shim["sleeps"]
    # A sleep cut short by the shim's own start/stop signals is resumed by
    # the sleep primitive; the frame mark is where the resumed one returns.
    # Only frames after warm-up count (the first frames wait for the
    # driver's shader compiler and may skip their sleep).
    marks = []  # (returned_ns, in_window)
    for returned, requested, slept, in_window in sleeps:
        started = returned - slept
        if marks and started - marks[-1][0] < 200_000:
            marks[-1] = (returned, marks[-1][1] and in_window)
        else:
            marks.append((returned, in_window))
    mark_intervals = [(b[0] - a[0]) / 1e6 for a, b in zip(marks, marks[1:]) if a[1] and b[1]]
    in_window = [s for s in sleeps if s[3]]
    overshoot_us = [(slept - requested) / 1e3 for _, requested, slept, w in in_window if slept >= requested]
    frames = max(1, len(in_window))
    driver = {k: v for k, v in shim["by_module"].items() if not k.startswith("program ")}
    return {
        "frames_in_window": len(in_window),
        "allocations": shim["allocations"],
        "allocations_per_frame": shim["allocations"] / frames,
        "program_allocations": shim["program_allocations"],
        "program_operator_new": shim["program_operator_new"],
        "by_module": shim["by_module"],
        "driver_and_library_allocations": sum(driver.values()),
        "top_sites": dict(sorted(shim["by_site"].items(), key=lambda kv: -kv[1])[:12]),
        "frame_mark_intervals": len(mark_intervals),
        "frame_mark_interval_min_ms": min(mark_intervals) if mark_intervals else None,
        "frame_mark_interval_median_ms": statistics.median(mark_intervals) if mark_intervals else None,
        "frame_mark_interval_max_ms": max(mark_intervals) if mark_intervals else None,
        "frame_mark_intervals_below_target": sum(1 for i in mark_intervals if i < FRAME_TARGET_MS),
        "sleep_overshoot_mean_us": statistics.mean(overshoot_us) if overshoot_us else None,
        "sleep_overshoot_median_us": statistics.median(overshoot_us) if overshoot_us else None,
        "sleep_overshoot_p95_us": percentile(overshoot_us, 0.95) if overshoot_us else None,
    }


def parse_variant(text):
    label, _, rest = text.partition("=")
    path, *pairs = rest.split(",")
    env = dict(pair.split("=", 1) for pair in pairs if pair)
    return {"label": label, "program": os.path.abspath(path), "env": env}


# The figures compared as ours / theirs.
RATIO_METRICS = [
    ("cpu_s", "CPU s"),
    ("cpu_first_frame_to_close_s", "CPU s first frame (at size) to close"),
    ("peak_rss_mb", "peak RSS"),
    ("shared_libraries", "shared libraries"),
    ("exec_to_first_frame_ms", "exec to first frame"),
    ("fps", "frames per second"),
]


def ratios(variants):
    """Ours (the first variant) over each other variant, per metric, from
    the medians of this run."""
    ours = variants[0]
    return {v["label"]: {key: ours["median"][key] / v["median"][key]
                         for key, _ in RATIO_METRICS if key in ours["median"] and v["median"].get(key)}
            for v in variants[1:]}


def markdown(head, rows):
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    lines = ["| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |",
             "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    lines += ["| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |" for r in rows]
    return "\n".join(lines)


def ratio_table(variants, by_label):
    head = [f"{variants[0]['label']} / other (medians)"] + list(by_label)
    rows = [[heading] + [f"{by_label[label][key]:.2f}" if key in by_label[label] else "" for label in by_label]
            for key, heading in RATIO_METRICS]
    return markdown(head, rows)


def table(variants):
    labels = [v["label"] for v in variants]
    head = ["metric (median of runs)"] + labels
    rows = []
    for key, heading, fmt in METRICS + OPTIONAL_METRICS:
        if not any(key in v["median"] for v in variants):
            continue
        rows.append([heading] + [fmt.format(v["median"][key]) if key in v["median"] else "" for v in variants])
    rows.append(["window, physical pixels (every run)"] + [v["runs"][0]["window"] for v in variants])
    for v in variants:
        a = v.get("allocations")
        if a:
            rows.append([f"{v['label']}: allocations per frame after warm-up (all code)",
                         f"{a['allocations_per_frame']:.2f}"] + [""] * (len(head) - 2))
            rows.append([f"{v['label']}: of them from the program's own code",
                         f"{a['program_allocations']} in {a['frames_in_window']} frames"] + [""] * (len(head) - 2))
            rows.append([f"{v['label']}: frame-mark interval min / median / max ms",
                         f"{a['frame_mark_interval_min_ms']:.3f} / {a['frame_mark_interval_median_ms']:.3f} / "
                         f"{a['frame_mark_interval_max_ms']:.3f}"] + [""] * (len(head) - 2))
            rows.append([f"{v['label']}: pacing-sleep overshoot mean / median / p95 us",
                         f"{a['sleep_overshoot_mean_us']:.0f} / {a['sleep_overshoot_median_us']:.0f} / "
                         f"{a['sleep_overshoot_p95_us']:.0f}"] + [""] * (len(head) - 2))
    return markdown(head, rows)


def plot(blocks, seconds, path):
    """Three panels: how frame intervals are spread and CPU per run, at the
    first size, and CPU against the window's pixels at every size."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    first = blocks[0]
    variants = first["variants"]
    figure, (spread, cpu, by_size) = plt.subplots(1, 3, figsize=(18, 5))
    for v in variants:
        intervals = [min(i, 33.49) for r in v["runs"] for i in r["intervals_ms"]]
        spread.hist(intervals, bins=[29.5 + 0.05 * k for k in range(81)], histtype="step", linewidth=1.5,
                    label=f"{v['label']} (median {statistics.median(intervals):.3f} ms)")
    spread.axvline(FRAME_TARGET_MS, color="grey", linestyle=":", label=f"target {FRAME_TARGET_MS:.3f} ms")
    spread.set_xlabel("interval between presented frames, ms (values past 33.5 counted at the edge)")
    spread.set_ylabel("frames")
    spread.set_title(f"Frame intervals, all runs, window {first['size']['label']}")
    spread.legend(fontsize=8)

    labels, values, colours = [], [], []
    for v in variants:
        labels.append(v["label"])
        values.append(v["median"]["cpu_s"])
        colours.append("tab:blue")
    for v in variants:
        if "unmapped_cpu_s" in v["median"]:
            labels.append(f"{v['label']}\nunmapped")
            values.append(v["median"]["unmapped_cpu_s"])
            colours.append("tab:green")
    bars = cpu.bar(labels, values, color=colours)
    cpu.bar_label(bars, fmt="%.3f", fontsize=8)
    cpu.set_ylabel(f"CPU seconds per {seconds:g} s run (median)")
    cpu.set_title(f"CPU time, window {first['size']['label']}, all measured in this run")
    cpu.tick_params(axis="x", labelsize=8, labelrotation=30)
    for label in cpu.get_xticklabels():
        label.set_horizontalalignment("right")

    # One line a variant through the sizes at scale 1; a size at another
    # scale has as many pixels as one of them, so it is a hollow marker.
    for index, v in enumerate(variants):
        colour = f"C{index}"
        points = [(b["size"]["width"] * b["size"]["height"] / 1e6, b["variants"][index]["median"]["cpu_s"],
                   b["size"]["scale"]) for b in blocks]
        plain = sorted((x, y) for x, y, scale in points if scale == 1.0)
        scaled = [(x, y) for x, y, scale in points if scale != 1.0]
        if plain:
            by_size.plot(*zip(*plain), marker="o", color=colour, label=v["label"])
        if scaled:
            by_size.plot(*zip(*scaled), linestyle="none", marker="o", markerfacecolor="none", color=colour,
                         label=None if plain else v["label"])
    scales = sorted({b["size"]["scale"] for b in blocks if b["size"]["scale"] != 1.0})
    if scales:
        by_size.plot([], [], linestyle="none", marker="o", markerfacecolor="none", color="grey",
                     label="hollow: display scale " + ", ".join(f"{s:g}" for s in scales))
    by_size.set_xlabel("window, million physical pixels")
    by_size.set_ylabel(f"CPU seconds per {seconds:g} s run (median)")
    by_size.set_title("CPU time against window size, all measured in this run")
    by_size.set_xlim(left=0)
    by_size.set_ylim(bottom=0)
    by_size.legend(fontsize=8)
    figure.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    figure.savefig(path, dpi=100)


def measure(args, block, v, run):
    """One run of a variant at a block's size (and its unmapped run)."""
    size = block["size"]
    raw, _ = run_once(args.probe, v["program"], args.seconds, v["env"], size)
    v["runs"].append(summarize_run(raw))
    v["libraries"] = raw["shared_libraries"]
    v["window_visual"] = f"{raw['window_visual']:#x}, depth {raw['window_depth']}"
    s = v["runs"][-1]
    if args.unmapped and v["label"] != args.floor:
        raw, _ = run_once(args.probe, v["program"], 1, v["env"], size, unmapped=args.unmapped)
        s["unmapped_cpu_s"] = raw["unmapped_cpu_s"] * args.seconds / args.unmapped
        s["remap_to_frame_ms"] = raw["remap_to_frame_ms"]
    print(f"  {size['label']} {v['label']} run {run + 1}: cpu {s['cpu_s']:.3f} s, rss {s['peak_rss_mb']:.1f} MB, "
          f"first frame {s['exec_to_first_frame_ms']:.0f} ms, {s['fps']:.3f} fps"
          + (f", resized to frame {s['resize_to_frame_ms']:.0f} ms" if "resize_to_frame_ms" in s else "")
          + (f", unmapped cpu {s['unmapped_cpu_s'] * 1000:.1f} ms, remap to frame "
             f"{s['remap_to_frame_ms']:.0f} ms" if "unmapped_cpu_s" in s else ""), file=sys.stderr)


def heading(size):
    dpi = f"Xft.dpi {size['xft_dpi']}" if size["xft_dpi"] else "no Xft.dpi"
    return (f"window {size['width']} x {size['height']} physical pixels, display scale {size['scale']:g} ({dpi}), "
            f"screen {size['screen']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--shim", help="LD_PRELOAD shim for the instrumented run; none without it")
    parser.add_argument("--variant", action="append", required=True,
                        help="label=path[,VAR=value...]; the first is ours, the others are compared with it")
    parser.add_argument("--sizes", default="800x600",
                        help="comma-separated window sizes WxH or WxH@S (display scale S: Xft.dpi 96 * S), "
                             "each measured in the same rounds")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--out", required=True, help="results file stem: writes <out>.json and <out>.md")
    parser.add_argument("--floor", help="label of the variant that only clears and presents; the others are "
                                        "reported minus it, run by run")
    parser.add_argument("--unmapped", type=float, default=0.0,
                        help="per run and variant (but the floor), one more run that measures the CPU time "
                             "over this many seconds with the window unmapped, as when iconified")
    parser.add_argument("--plot", help="PNG file: frame-interval distribution and CPU comparison (matplotlib)")
    parser.add_argument("--nice", type=int, default=0,
                        help="run Xvfb, probe and program at this niceness (e.g. -10; needs root) so that "
                             "other load on a shared machine disturbs the measurement less")
    args = parser.parse_args()
    global NICE
    NICE = args.nice

    variants = [parse_variant(v) for v in args.variant]
    blocks = [{"size": parse_size(text), "variants": [dict(v, runs=[]) for v in variants]}
              for text in args.sizes.split(",") if text]
    load_before = os.getloadavg()
    for v in variants:  # warm-up: page cache, Mesa's shader cache
        run_once(args.probe, v["program"], 2, v["env"], blocks[0]["size"])
    for run in range(args.runs):
        # Alternate the order so that no size and no variant always runs first.
        for block in blocks if run % 2 == 0 else list(reversed(blocks)):
            for v in block["variants"] if run % 2 == 0 else list(reversed(block["variants"])):
                measure(args, block, v, run)
            if args.floor:
                floor = next(v for v in block["variants"] if v["label"] == args.floor)
                for v in block["variants"]:
                    if v is not floor:
                        v["runs"][-1]["cpu_minus_floor_s"] = v["runs"][-1]["cpu_s"] - floor["runs"][-1]["cpu_s"]
                        print(f"  {block['size']['label']} {v['label']} run {run + 1}: cpu minus floor "
                              f"{v['runs'][-1]['cpu_minus_floor_s']:.3f} s", file=sys.stderr)
    for block in blocks:
        for v in block["variants"]:
            v["median"] = {key: statistics.median(r[key] for r in v["runs"])
                           for key, _, _ in METRICS + OPTIONAL_METRICS if key in v["runs"][0]}
            if args.shim:
                _, shim = run_once(args.probe, v["program"], args.seconds, v["env"], block["size"], shim=args.shim)
                v["allocations"] = summarize_shim(shim)
        block["ratios"] = ratios(block["variants"])
    load_after = os.getloadavg()

    report = "\n\n".join(f"### {heading(b['size'])}\n\n{table(b['variants'])}\n\n"
                         f"{ratio_table(b['variants'], b['ratios'])}" for b in blocks)
    results = {
        "seconds_per_run": args.seconds,
        "runs": args.runs,
        "load_average_before": load_before,
        "load_average_after": load_after,
        "niceness": args.nice,
        # Driver settings in the environment change the figures; recorded.
        "driver_environment": {k: v for k, v in os.environ.items()
                               if k.startswith(("LP_", "MESA_", "GALLIUM_", "LIBGL_", "GALLIVM_"))},
        # One entry a window size, each with its own variants and ratios.
        "sizes": [dict(b["size"], ratios=b["ratios"], variants=b["variants"]) for b in blocks],
    }
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out + ".json", "w") as f:
        json.dump(results, f, indent=1)
    with open(args.out + ".md", "w") as f:
        f.write(f"{args.runs} runs of {args.seconds:g} s per variant and size, medians; niceness {args.nice}; "
                f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f}\n\n{report}\n")
    print(report)
    if args.plot:
        plot(blocks, args.seconds, args.plot)
        print(f"\nplot: {args.plot}")
    print(f"\nload average before {load_before[0]:.2f}, after {load_after[0]:.2f}; "
          f"results: {args.out}.json, {args.out}.md")


if __name__ == "__main__":
    main()
