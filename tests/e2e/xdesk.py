"""A private X server, optionally a private PulseAudio with a silent output, and the
few X operations the end-to-end tests need: find, focus, press, capture, close."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib


class Checks:
    """A test's checks, counted: each one that holds prints "ok -", the first that does
    not raises AssertionError for run_checked."""

    def __init__(self):
        self.passed = 0

    def __call__(self, condition, what):
        if not condition:
            raise AssertionError(what)
        self.passed += 1
        print("ok -", what, flush=True)


def run_checked(main):
    """Runs a test's main, whose checks raise AssertionError: a failed one is reported as
    the closing count's one failure."""
    try:
        main()
    except AssertionError as failure:
        print("not ok -", failure)
        print("0 passed, 1 failed")
        sys.exit(1)


def wait_for(predicate, timeout, step=0.02):
    """The first true value of `predicate`, tried at least once, or None after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value or None
        time.sleep(step)


class Desktop:
    """Xvfb on a free display; `env` is what a program started on it needs."""

    def __init__(self, with_sound=True, screen="640x480x24"):
        self.folder = tempfile.mkdtemp(prefix="quarvel-e2e-")
        self.runtime = os.path.join(self.folder, "run")
        os.makedirs(self.runtime, mode=0o700)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PULSE_SERVER"):
            self.env.pop(name, None)
        self.env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime,
                        XDG_DATA_HOME=os.path.join(self.folder, "data"), LANG="C.UTF-8")
        self.pulse = None
        if with_sound:
            self._start_pulse()

    def _start_pulse(self):
        if shutil.which("pulseaudio") is None:
            return
        self.pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--disable-shm=yes", "-L", "module-null-sink sink_name=silent",
             "-L", "module-native-protocol-unix"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(self.runtime, "pulse", "native")
        if not wait_for(lambda: os.path.exists(socket), 10):
            self.pulse.kill()
            self.pulse = None

    def record_sound(self, seconds):
        """The silent output's monitor for `seconds`: 16-bit stereo samples at 44.1 kHz."""
        recorder = subprocess.run(
            ["timeout", "-s", "INT", str(seconds), "parec", "--device=silent.monitor", "--raw",
             "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=50"],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        data = recorder.stdout
        return struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args, result.stderr))
        return result.stdout.strip()

    def find_window(self, title, timeout=10):
        def found():
            out = self.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title,
                           check=False)
            return out.split()[0] if out else None
        return wait_for(found, timeout)

    def geometry(self, window):
        info = self.run("xwininfo", "-id", window)
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return int(fields["Width"]), int(fields["Height"])

    def focus(self, window):
        self.run("xdotool", "windowfocus", "--sync", window)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def key_down(self, key):
        self.run("xdotool", "keydown", key)

    def key_up(self, key):
        self.run("xdotool", "keyup", key)

    def capture(self, window):
        data = subprocess.run(["xwd", "-id", window, "-silent"], env=self.env,
                              stdout=subprocess.PIPE, check=True).stdout
        return Picture.from_xwd(data)

    def property(self, window, name):
        """The values of a window property as xprop prints them, or None when it is unset."""
        out = self.run("xprop", "-notype", "-id", window, name, check=False)
        if "=" not in out:
            return None
        return out.split("=", 1)[1].strip()

    def set_wm_state(self, window, state):
        """Sets WM_STATE as a window manager does when it iconifies (3) or restores (1)."""
        x11 = _xlib()
        display = x11.XOpenDisplay(self.display.encode())
        atom = x11.XInternAtom(display, b"WM_STATE", 0)
        data = (ctypes.c_long * 2)(state, 0)  # the state, and no icon window
        x11.XChangeProperty(display, int(window), atom, atom, 32, 0,  # PropModeReplace
                            ctypes.cast(data, ctypes.c_void_p), 2)
        x11.XFlush(display)
        x11.XCloseDisplay(display)

    def close_window(self, window):
        """Asks the window to close, as a window manager's close button does."""
        x11 = _xlib()

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 12)]

        display = x11.XOpenDisplay(self.display.encode())
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(window)
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        x11.XCloseDisplay(display)

    def stop(self):
        for process in (self.pulse, self.xvfb):
            if process is not None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                    ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class Picture:
    """RGB pixels, top row first."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def rows(self, top, bottom):
        """The pixels of rows top..bottom-1, for comparing one strip with another."""
        return self.pixels[top * self.width:bottom * self.width]

    @staticmethod
    def from_xwd(data):
        header = struct.unpack(">25I", data[:100])
        header_size, width, height = header[0], header[4], header[5]
        byte_order, bits_per_pixel, line_bytes = header[7], header[11], header[12]
        colours = header[19]
        offset = header_size + colours * 12
        if bits_per_pixel not in (24, 32):
            raise RuntimeError("expected a 24- or 32-bit capture, got %d" % bits_per_pixel)
        step = bits_per_pixel // 8
        # Little-endian captures hold blue, green, red; big-endian ones the reverse.
        red, green, blue = (2, 1, 0) if byte_order == 0 else (step - 3, step - 2, step - 1)
        pixels = []
        for row in range(height):
            line = data[offset + row * line_bytes: offset + row * line_bytes + width * step]
            for x in range(0, width * step, step):
                pixels.append((line[x + red], line[x + green], line[x + blue]))
        return Picture(width, height, pixels)

    def save_png(self, path):
        raw = bytearray()
        for row in range(self.height):
            raw.append(0)
            for r, g, b in self.pixels[row * self.width:(row + 1) * self.width]:
                raw += bytes((r, g, b))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            out.write(chunk(b"IEND", b""))


def read_sprite(path):
    """A 4-bit BMP as rows of RGB tuples, top row first."""
    with open(path, "rb") as bmp:
        data = bmp.read()
    offset = struct.unpack("<I", data[10:14])[0]
    header = struct.unpack("<I", data[14:18])[0]
    width, height = struct.unpack("<ii", data[18:26])
    palette = [(data[54 + i * 4 + 2], data[54 + i * 4 + 1], data[54 + i * 4])
               for i in range((offset - 14 - header) // 4)]
    row_bytes = (width * 4 + 31) // 32 * 4
    rows = []
    for stored in range(height):
        line = data[offset + stored * row_bytes:]
        rows.append([palette[(line[x // 2] >> (4 if x % 2 == 0 else 0)) & 15] for x in range(width)])
    return rows[::-1]
