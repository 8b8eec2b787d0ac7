"""The private X server of every benchmark run, and what is done on it
before the program starts."""

import ctypes
import os
import subprocess
import sys


def at_niceness(nice):
    """A preexec_fn that runs the child at niceness nice, which shields a
    measurement from other work on a shared machine; needs root, and changes
    nothing without it or when nice is 0."""
    def apply():
        if nice:
            try:
                os.setpriority(os.PRIO_PROCESS, 0, nice)
            except PermissionError:
                pass  # not root: measure at normal priority
    return apply


class Xvfb:
    """A private Xvfb for a with-block, which gives its display (":N").
    nice: the server's niceness (see at_niceness)."""

    def __init__(self, screen="1024x768x24", nice=0):
        self.screen = screen
        self.nice = nice

    def __enter__(self):
        # The server picks a free display number and writes it to the pipe
        # once it accepts clients: a number guessed from lock files could
        # belong to a server in another chroot (abstract sockets are shared).
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0", self.screen],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=at_niceness(self.nice),
            pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            line = reader.readline()  # empty when Xvfb ends without a display
        if not line.strip().isdigit():
            self.process.kill()
            self.process.wait()
            raise RuntimeError("Xvfb did not start")
        return f":{line.strip()}"

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()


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
        sys.exit("cannot open the display " + display)
    xlib.XWarpPointer(connection, 0, xlib.XDefaultRootWindow(connection), 0, 0, 0, 0, 1000, 750)
    xlib.XCloseDisplay(connection)  # flushes the request
