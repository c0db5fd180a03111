"""Headless Chromium driven over the DevTools protocol, with a WebSocket client of the
standard library's own: start the browser on a fresh profile, open a page (and more in
further tabs), evaluate script in it, send keys as the keyboard would, and collect the
protocol's events."""

import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


class WebSocket:
    """A client for one ws:// address: text messages out, whole messages in."""

    def __init__(self, url, timeout=30):
        assert url.startswith("ws://")
        host_port, _, path = url[len("ws://"):].partition("/")
        host, _, port = host_port.partition(":")
        self.sock = socket.create_connection((host, int(port)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n" % (path, host_port, key)).encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the browser closed the connection during the handshake")
            response += chunk
        head, _, self.buffer = response.partition(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 101"):
            raise ConnectionError("no WebSocket: %r" % head[:80])

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("the browser closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        size = len(payload)
        if size < 126:
            header += bytes([0x80 | size])
        elif size < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", size)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", size)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self, timeout):
        """The next whole text message, or None when none came within `timeout`."""
        self.sock.settimeout(timeout)
        message = b""
        try:
            while True:
                first, second = self._read(2)
                size = second & 0x7F
                if size == 126:
                    size = struct.unpack(">H", self._read(2))[0]
                elif size == 127:
                    size = struct.unpack(">Q", self._read(8))[0]
                mask = self._read(4) if second & 0x80 else None
                payload = self._read(size)
                if mask:
                    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
                opcode = first & 0x0F
                if opcode == 0x9:
                    self._send_frame(0xA, payload)
                    continue
                if opcode == 0x8:
                    raise ConnectionError("the browser closed the connection")
                if opcode in (0x0, 0x1, 0x2):
                    message += payload
                    if first & 0x80:
                        return message.decode()
        except socket.timeout:
            if message:
                raise
            return None

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class PageError(Exception):
    """Script evaluated in the page threw."""


# code: (key, Windows virtual-key code, text typed)
KEYS = {
    "Space": (" ", 32, " "),
    "Enter": ("Enter", 13, "\r"),
    "ArrowLeft": ("ArrowLeft", 37, None),
    "ArrowRight": ("ArrowRight", 39, None),
}


class PageServer:
    """web/serve.py serving `folder` on a free port of 127.0.0.1, at `url`."""

    def __init__(self, source, folder):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(source, "web", "serve.py"), folder],
            stdout=subprocess.PIPE, text=True)
        self.url = self.process.stdout.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Tab:
    """The DevTools session of one page: script evaluated in it, keys sent to it as the
    keyboard would, the protocol's events collected."""

    def __init__(self, socket_url):
        self.socket = WebSocket(socket_url)
        self.next_id = 0
        self.events = []

    def call(self, method, timeout=30, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(method)
            text = self.socket.receive(left)
            if text is None:
                continue
            message = json.loads(text)
            if message.get("id") == ident:
                if "error" in message:
                    raise PageError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def pump(self, seconds=0.0):
        """Collects the events that arrive within `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            text = self.socket.receive(max(0.0, deadline - time.monotonic()) or 0.001)
            if text is not None:
                message = json.loads(text)
                if "method" in message:
                    self.events.append(message)
            elif time.monotonic() >= deadline:
                return

    def evaluate(self, expression, awaited=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=awaited)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise PageError(details.get("exception", {}).get("description") or details["text"])
        return result["result"].get("value")

    def open(self, url, timeout=30):
        """Loads `url` and returns once its load event has fired."""
        self.call("Page.enable")
        self.events = [e for e in self.events if e["method"] != "Page.loadEventFired"]
        self.call("Page.navigate", url=url)
        self.wait_event("Page.loadEventFired", timeout)

    def reload(self, timeout=30, ignore_cache=True):
        """Reloads the page; `ignore_cache` passes by the HTTP cache and the service worker,
        as Shift+reload does."""
        self.events = [e for e in self.events if e["method"] != "Page.loadEventFired"]
        self.call("Page.reload", ignoreCache=ignore_cache)
        self.wait_event("Page.loadEventFired", timeout)

    def wait_event(self, method, timeout, match=lambda params: True):
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                if event["method"] == method and match(event.get("params", {})):
                    return event.get("params", {})
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.pump(min(left, 0.05))

    def key_down(self, code, repeat=False):
        key, virtual, text = KEYS[code]
        params = {"type": "keyDown" if text else "rawKeyDown", "code": code, "key": key,
                  "windowsVirtualKeyCode": virtual, "nativeVirtualKeyCode": virtual,
                  "autoRepeat": repeat}
        if text:
            params["text"] = text
            params["unmodifiedText"] = text
        self.call("Input.dispatchKeyEvent", **params)

    def key_up(self, code):
        key, virtual, _ = KEYS[code]
        self.call("Input.dispatchKeyEvent", type="keyUp", code=code, key=key,
                  windowsVirtualKeyCode=virtual, nativeVirtualKeyCode=virtual)

    def press(self, code):
        self.key_down(code)
        self.key_up(code)

    def close(self):
        self.socket.close()


class Chromium(Tab):
    """Headless Chromium on a fresh profile, and the DevTools session of its first page."""

    def __init__(self, chromium, width=800, height=700):
        self.profile = tempfile.mkdtemp(prefix="quarvel-web-e2e-")
        args = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--mute-audio",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--window-size=%d,%d" % (width, height), "about:blank"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.log = []
        found = threading.Event()
        self.browser_url = None

        def drain():
            for line in self.process.stderr:
                text = line.decode(errors="replace").rstrip()
                self.log.append(text)
                if self.browser_url is None and text.startswith("DevTools listening on "):
                    self.browser_url = text[len("DevTools listening on "):]
                    found.set()
            found.set()

        threading.Thread(target=drain, daemon=True).start()
        if not found.wait(30) or self.browser_url is None:
            self.stop()
            raise RuntimeError("Chromium did not start:\n" + "\n".join(self.log[-20:]))
        self.port = self.browser_url.split("//")[1].split("/")[0]
        targets = json.load(urllib.request.urlopen("http://%s/json/list" % self.port, timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        Tab.__init__(self, page["webSocketDebuggerUrl"])

    def new_tab(self):
        """Another page of the same browser and profile, on about:blank."""
        request = urllib.request.Request("http://%s/json/new?about:blank" % self.port,
                                         method="PUT")
        target = json.load(urllib.request.urlopen(request, timeout=10))
        return Tab(target["webSocketDebuggerUrl"])

    def stop(self):
        if getattr(self, "socket", None) is not None:
            self.socket.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class Picture:
    """Pixels read from a canvas: `at(x, y)` is an (r, g, b) tuple."""

    def __init__(self, width, height, rgba):
        self.width, self.height, self.rgba = width, height, rgba

    def at(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.rgba[i:i + 3])

    def __eq__(self, other):
        return self.rgba == other.rgba

    def save_ppm(self, path):
        with open(path, "wb") as out:
            out.write(b"P6 %d %d 255\n" % (self.width, self.height))
            out.write(bytes(b for i, b in enumerate(self.rgba) if i % 4 != 3))


CANVAS_PIXELS = """(() => {
    const canvas = document.getElementById(%s);
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return [canvas.width, canvas.height, btoa(text)];
})()"""


def canvas_picture(browser, element_id):
    width, height, data = browser.evaluate(CANVAS_PIXELS % json.dumps(element_id))
    return Picture(width, height, base64.b64decode(data))
