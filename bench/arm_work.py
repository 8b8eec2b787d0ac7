#!/usr/bin/env python3
"""The shipped target's work per presented frame, in guest instructions
counted under qemu-arm.

The armhf-musl binaries run under `qemu-arm -cpu cortex-a8` with the
X11 and Mesa libraries built for that target (softpipe), each against its
own `Xvfb -displayfd`, with the pointer parked off the window so that the
logo pops in and settles. qemu's instruction-counting plugin (tests/plugin/
bb.c from the source of the installed qemu, inline counters) reports every
guest instruction the process executed, once, when it exits.

A count at exit holds start-up and shut-down as well, so each variant runs
several times, closed (WM_DELETE_WINDOW) after a different number of
presented frames: the frames it presented are counted on the X side, one
DAMAGE report per buffer swap, until its window is destroyed, so frames
that follow the close request are counted too. The frames are the same from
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
import ctypes
import functools
import os
import re
import select
import shlex
import subprocess
import sys
import tempfile
import time

from driver_work import park_pointer, write_results
from process_bench import Xvfb


class XCreateWindowEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("override_redirect", ctypes.c_int)]


# XMapEvent and XDestroyWindowEvent begin alike: event, then window.
class XWindowEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("create", XCreateWindowEvent), ("window", XWindowEvent),
                ("damage", XDamageNotifyEvent), ("client", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CREATE_NOTIFY, DESTROY_NOTIFY, MAP_NOTIFY, CLIENT_MESSAGE = 16, 17, 19, 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
DAMAGE_REPORT_RAW_RECTANGLES = 0


@functools.cache
def load_xlib():
    """Xlib and libXdamage, loaded once: the error handler must outlive
    every connection."""
    xlib = ctypes.CDLL("libX11.so.6")
    damage = ctypes.CDLL("libXdamage.so.1")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(XEvent)]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    # Errors about windows gone already (a DAMAGE on a window destroyed at
    # once) must not end the driver: Xlib's default handler exits.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    xlib.zb_ignore_errors = handler_type(lambda display, error: 0)
    xlib.XSetErrorHandler.argtypes = [handler_type]
    xlib.XSetErrorHandler(xlib.zb_ignore_errors)
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    return xlib, damage


def request_close(xlib, connection, window):
    event = XEvent()
    event.client.type = CLIENT_MESSAGE
    event.client.window = window
    event.client.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    xlib.XFlush(connection)


def mapped_files(pid):
    """Base names of the files the emulator has mapped: under qemu's user
    mode the guest's mappings are the emulator's own."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return {os.path.basename(line.split()[-1]) for line in f if "/" in line}
    except OSError:
        return set()


def run_once(emulator, plugin, libraries, driver_path, program, frames, timeout):
    """Runs program until it has presented `frames` frames, closes its
    window and waits for it to end. Returns the frames presented in all,
    the guest instructions, the seconds from the first frame to the close
    request and the files mapped once frames were presented."""
    xlib, damage = load_xlib()
    with tempfile.TemporaryDirectory() as tmp, Xvfb() as display:
        park_pointer(display)
        connection = xlib.XOpenDisplay(display.encode())
        if not connection:
            sys.exit("arm_work: cannot open " + display)
        damage_event, damage_error = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(connection, ctypes.byref(damage_event), ctypes.byref(damage_error)):
            sys.exit("arm_work: the X server has no DAMAGE")
        root = xlib.XDefaultRootWindow(connection)
        xlib.XSelectInput(connection, root, SUBSTRUCTURE_NOTIFY_MASK)
        xlib.XSync(connection, 0)

        log = os.path.join(tmp, "plugin.log")
        command = emulator + ["-plugin", plugin + ",inline=on", "-d", "plugin", "-D", log,
                              "-E", "LD_LIBRARY_PATH=" + libraries, "-E", "LIBGL_DRIVERS_PATH=" + driver_path,
                              program]
        with open(os.path.join(tmp, "stderr"), "w+") as stderr:
            process = subprocess.Popen(command, env=dict(os.environ, DISPLAY=display),
                                       stdout=subprocess.DEVNULL, stderr=stderr)
            created = set()
            window = 0
            presented = 0
            first_frame_at = close_at = None
            loaded = set()
            destroyed = False
            give_up = time.monotonic() + timeout
            event = XEvent()
            fd = xlib.XConnectionNumber(connection)
            # Until the window is destroyed (by the program, or by the server
            # when the program's connection closes, in either case after the
            # server has carried out every request it sent before) and the
            # program has ended.
            while not (destroyed and process.poll() is not None):
                if time.monotonic() > give_up or (process.poll() is not None and window == 0):
                    process.kill()
                    process.wait()
                    stderr.seek(0)
                    sys.exit(f"arm_work: {shlex.join(command)} presented {presented} frames, not {frames} "
                             f"(ended before its window was mapped, or timed out):\n{stderr.read()}")
                if xlib.XPending(connection) == 0:
                    select.select([fd], [], [], 0.1)
                    continue
                xlib.XNextEvent(connection, ctypes.byref(event))
                if event.type == CREATE_NOTIFY and window == 0 and event.create.parent == root and \
                        not event.create.override_redirect:
                    created.add(event.create.window)
                    # Raw rectangles: one report per drawing request, none
                    # merged; a swap is one request (more is 0 on its last).
                    damage.XDamageCreate(connection, event.create.window, DAMAGE_REPORT_RAW_RECTANGLES)
                    xlib.XFlush(connection)
                elif event.type == MAP_NOTIFY and window == 0 and event.window.window in created:
                    window = event.window.window
                elif event.type == DESTROY_NOTIFY and window != 0 and event.window.window == window:
                    destroyed = True
                elif event.type == damage_event.value and event.damage.drawable == window and \
                        not event.damage.more:
                    presented += 1
                    if first_frame_at is None:
                        first_frame_at = time.monotonic()
                    if presented == 2:
                        loaded = mapped_files(process.pid)
                    if presented == frames:
                        close_at = time.monotonic()
                        request_close(xlib, connection, window)
            status = process.wait()
            stderr.seek(0)
            errors = stderr.read()
        xlib.XCloseDisplay(connection)
        if status != 0 or close_at is None:
            sys.exit(f"arm_work: {shlex.join(command)} ended with status {status} after {presented} frames "
                     f"(asked for {frames}):\n{errors}")
        with open(log) as f:
            match = re.search(r"insns: (\d+)", f.read())
        if not match:
            sys.exit(f"arm_work: the plugin reported no count in {log}")
    return {"frames": presented, "instructions": int(match.group(1)),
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emulator", required=True, help="the emulator's command line, e.g. "
                        "'qemu-arm -L SYSROOT -cpu cortex-a8'")
    parser.add_argument("--plugin", required=True, help="qemu's instruction-counting plugin (bb.c built)")
    parser.add_argument("--stack", required=True, help="the target's X11 and Mesa libraries, with dri/")
    parser.add_argument("--variant", action="append", required=True,
                        help="label=path; the first is the program, the others are compared with it")
    parser.add_argument("--frames", default="60,160,260",
                        help="the frame numbers the runs are closed at, rising; the first past the pop-in")
    parser.add_argument("--timeout", type=float, default=900.0, help="seconds one run may take")
    parser.add_argument("--out", required=True, help="results file stem: writes <out>.json and <out>.md")
    args = parser.parse_args()
    lengths = [int(n) for n in args.frames.split(",")]
    if len(lengths) != 3 or not 0 < lengths[0] < lengths[1] < lengths[2]:
        sys.exit("arm_work: --frames takes three rising frame numbers")
    emulator = shlex.split(args.emulator)
    stack = os.path.abspath(args.stack)
    driver_path = os.path.join(stack, "dri")

    results = {}
    with tempfile.TemporaryDirectory() as egl_folder:
        paths = {"glx": stack, "egl": without_libgl(stack, egl_folder)}
        for path, libraries in paths.items():
            for variant in args.variant:
                label, program = variant.split("=", 1)
                runs = []
                for frames in lengths:
                    run = run_once(emulator, os.path.abspath(args.plugin), libraries, driver_path,
                                   os.path.abspath(program), frames, args.timeout)
                    check_path(path, run["loaded"], program)
                    runs.append(run)
                    print(f"  {label} {path}: {run['frames']} frames presented, "
                          f"{run['instructions'] / 1e6:.1f} M guest instructions", flush=True)
                a, b, c = runs

                def per_frame(x, y):
                    return (y["instructions"] - x["instructions"]) / (y["frames"] - x["frames"])
                results[f"{label} {path}"] = {
                    "label": label, "path": path, "runs": runs,
                    "instructions_per_frame": per_frame(a, c),
                    "first_half_per_frame": per_frame(a, b),
                    "second_half_per_frame": per_frame(b, c),
                    # Start-up, the first frame's warm-up, the pop-in and
                    # exit: the shortest run less its frames at that cost.
                    "fixed_instructions": a["instructions"] - a["frames"] * per_frame(a, c),
                    # From the first frame to the close request of the
                    # longest run, with the counting plugin loaded.
                    "emulated_fps": (c["frames_to_close"] - 1) / c["seconds_to_close"],
                }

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
        lines += ["", "| per frame | " + " | ".join(paths) + " |", "|---|" + "---|" * len(paths)]
        for other in others:
            lines.append(f"| {ours} minus {other}, millions | " + " | ".join(
                f"{(results[f'{ours} {p}']['instructions_per_frame'] - results[f'{other} {p}']['instructions_per_frame']) / 1e6:.2f}"
                for p in paths) + " |")
            lines.append(f"| {ours} / {other} | " + " | ".join(
                f"{results[f'{ours} {p}']['instructions_per_frame'] / results[f'{other} {p}']['instructions_per_frame']:.2f}"
                for p in paths) + " |")
    write_results(args.out, lines, results)


if __name__ == "__main__":
    main()
