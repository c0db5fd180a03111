#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1 at a free port and prints its address.

usage: serve.py FOLDER [--port N]

Only that folder is served, only to this machine, and only for reading, with the
page's own Content-Security-Policy (the one its index.html names) as a header too. The
first line printed is the address; the server runs until it is stopped (Ctrl+C)."""

import argparse
import functools
import html.parser
import http.server
import os
import sys

# The types a browser needs to compile the module while it downloads, to decode the
# tune and to read the manifest; the standard library's table may lack them.
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".ogg": "audio/ogg",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
}


class PolicyReader(html.parser.HTMLParser):
    """The content of the page's <meta http-equiv="Content-Security-Policy">."""

    policy = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "meta" and (attrs.get("http-equiv") or "").lower() == "content-security-policy":
            self.policy = attrs.get("content")


def page_policy(folder):
    reader = PolicyReader()
    try:
        with open(os.path.join(folder, "index.html"), encoding="utf-8") as page:
            reader.feed(page.read())
    except OSError:
        pass
    return reader.policy


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def __init__(self, *args, policy=None, **kwargs):
        self.policy = policy
        super().__init__(*args, **kwargs)

    def end_headers(self):
        # A rebuilt page is seen at the next reload.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        if self.policy:
            self.send_header("Content-Security-Policy", self.policy)
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0, help="0, the default, takes a free one")
    args = parser.parse_args()
    handler = functools.partial(PageHandler, directory=args.folder, policy=page_policy(args.folder))
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
