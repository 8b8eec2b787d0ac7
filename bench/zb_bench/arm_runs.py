"""The runs of the shipped target under qemu-arm that bench/arm/arm_work.py
and bench/arm/arm_profile.py share: each variant on each path, closed after
given numbers of frames, counted on the X side by the kit's frame counter."""

import os
import queue
import re
import shlex
import subprocess
import sys
import tempfile
import threading
import time

from zb_bench.x_server import Xvfb, park_pointer


def mapped_files(pid):
    """Base names of the files the emulator has mapped: under qemu's user
    mode the guest's mappings are the emulator's own."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return {os.path.basename(line.split()[-1]) for line in f if "/" in line}
    except OSError:
        return set()


def queue_lines(stream, lines):
    """Puts every line of stream on the queue as it comes, then None."""
    for line in stream:
        lines.put(line)
    lines.put(None)


def run_once(emulator, plugins, watcher, libraries, driver_path, program, frames, timeout):
    """Runs program with the qemu plugins given (each "path[,option...]")
    until it has presented `frames` frames, closes its window and waits for
    it to end. Returns the frames presented in all, the plugins' log, the
    seconds from the first frame to the close request and the files mapped
    once frames were presented."""
    with tempfile.TemporaryDirectory() as tmp, Xvfb() as display:
        park_pointer(display)
        env = dict(os.environ, DISPLAY=display)
        # The kit's frame counter (bench/process/frame_counter.cpp) counts the frames
        # and sends the close request; it watches before the program starts.
        watch = subprocess.Popen([watcher, str(frames)], env=env, stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=queue_lines, args=(watch.stdout, lines), daemon=True).start()
        log = os.path.join(tmp, "plugin.log")
        command = emulator + [word for plugin in plugins for word in ("-plugin", plugin)] + [
            "-d", "plugin", "-D", log, "-E", "LD_LIBRARY_PATH=" + libraries,
            "-E", "LIBGL_DRIVERS_PATH=" + driver_path, program]
        process = None
        with open(os.path.join(tmp, "stderr"), "w+") as stderr:
            try:
                if (lines.get() or "").strip() != "ready":
                    sys.exit(f"arm_work: {watcher} did not start watching {display}")
                process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=stderr)
                mapped = destroyed = False
                presented = 0
                first_frame_at = close_at = None
                loaded = set()
                give_up = time.monotonic() + timeout
                # Until the window is destroyed (by the program, or by the
                # server when the program's connection closes, in either case
                # after the server has carried out every request it sent
                # before) and the program has ended.
                while not (destroyed and process.poll() is not None):
                    if time.monotonic() > give_up or (process.poll() is not None and not mapped):
                        process.kill()
                        process.wait()
                        stderr.seek(0)
                        sys.exit(f"arm_work: {shlex.join(command)} presented {presented} frames, not {frames} "
                                 f"(ended before its window was mapped, or timed out):\n{stderr.read()}")
                    if destroyed:
                        time.sleep(0.1)
                        continue
                    try:
                        line = lines.get(timeout=0.1)
                    except queue.Empty:
                        continue
                    if line is None:
                        sys.exit(f"arm_work: {watcher} ended before the window was destroyed")
                    words = line.split()
                    step, seconds = words[0], int(words[-1]) / 1e9
                    if step == "mapped":
                        mapped = True
                    elif step == "frame":
                        presented = int(words[1])
                        if first_frame_at is None:
                            first_frame_at = seconds
                        if presented == 2:
                            loaded = mapped_files(process.pid)
                    elif step == "close":
                        close_at = seconds
                    elif step == "destroyed":
                        destroyed = True
                status = process.wait()
            finally:
                for child in (process, watch):
                    if child is not None and child.poll() is None:
                        child.kill()
                        child.wait()
            stderr.seek(0)
            errors = stderr.read()
        if status != 0 or close_at is None:
            sys.exit(f"arm_work: {shlex.join(command)} ended with status {status} after {presented} frames "
                     f"(asked for {frames}):\n{errors}")
        with open(log) as f:
            text = f.read()
    return {"frames": presented, "log": text,
            "seconds_to_close": close_at - first_frame_at, "frames_to_close": frames, "loaded": sorted(loaded)}


def check_path(path, loaded, program):
    """The libraries a run mapped must be its path's: libGL for GLX; for
    EGL, libEGL and no libGL (libGLESv2 is loaded only for functions that
    eglGetProcAddress does not give)."""
    names = " ".join(loaded)
    has = {lib: re.search(r"\b" + lib + r"\.so", names) is not None for lib in ("libGL", "libEGL")}
    ok = has["libGL"] if path == "glx" else (has["libEGL"] and not has["libGL"])
    if not ok:
        sys.exit(f"arm_work: {program} on the {path} path mapped: {names}")


def without_libgl(stack, folder):
    """A folder of links to every library of the stack but libGL."""
    for name in os.listdir(stack):
        if ".so" in name and not name.startswith("libGL.so"):
            os.symlink(os.path.join(stack, name), os.path.join(folder, name))
    return folder


PATHS = ("glx", "egl")


def add_run_arguments(parser, frames):
    """The options of the runs of arm_work.py and arm_profile.py; frames is
    the default of --frames."""
    parser.add_argument("--emulator", required=True, help="the emulator's command line, e.g. "
                        "'qemu-arm -L SYSROOT -cpu cortex-a8'")
    parser.add_argument("--watch", required=True, help="the host's frame counter (zb_frame_counter of the bench "
                        "preset): counts the frames and closes the window")
    parser.add_argument("--stack", required=True, help="the target's X11 and Mesa libraries, with dri/")
    parser.add_argument("--variant", action="append", required=True,
                        help="label=path; the first is the program, the others are compared with it")
    parser.add_argument("--frames", default=frames,
                        help="the frame numbers the runs are closed at, rising; the first past the pop-in")
    parser.add_argument("--timeout", type=float, default=900.0, help="seconds one run may take")
    parser.add_argument("--out", required=True, help="results file stem: writes <out>.json and <out>.md")


def frame_lengths(text, count, tool):
    """The --frames list: count rising frame numbers."""
    lengths = [int(n) for n in text.split(",")]
    if len(lengths) != count or not (0 < lengths[0] and all(a < b for a, b in zip(lengths, lengths[1:]))):
        sys.exit(f"{tool}: --frames takes {count} rising frame numbers")
    return lengths


def run_variants(args, plugins, lengths, read_log):
    """Runs every variant on each path, once closed after each of the
    lengths, with the qemu plugins given. read_log turns a run's plugin log
    into entries of the run, "instructions" (the total) among them.
    Returns {"<label> <path>": {"label", "path", "runs"}}."""
    emulator = shlex.split(args.emulator)
    stack = os.path.abspath(args.stack)
    driver_path = os.path.join(stack, "dri")
    results = {}
    with tempfile.TemporaryDirectory() as egl_folder:
        folders = {"glx": stack, "egl": without_libgl(stack, egl_folder)}
        for path in PATHS:
            for variant in args.variant:
                label, program = variant.split("=", 1)
                runs = []
                for frames in lengths:
                    run = run_once(emulator, plugins, os.path.abspath(args.watch), folders[path], driver_path,
                                   os.path.abspath(program), frames, args.timeout)
                    check_path(path, run["loaded"], program)
                    run.update(read_log(run.pop("log")))
                    runs.append(run)
                    print(f"  {label} {path}: {run['frames']} frames presented, "
                          f"{run['instructions'] / 1e6:.1f} M guest instructions", flush=True)
                results[f"{label} {path}"] = {"label": label, "path": path, "runs": runs}
    return results


def counted(log):
    """The total of qemu's counting plugin (bb.c) in its log."""
    match = re.search(r"insns: (\d+)", log)
    if not match:
        sys.exit("arm_work: the counting plugin reported no count")
    return int(match.group(1))
