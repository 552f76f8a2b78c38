#!/usr/bin/env python3
"""Serves the terminal page's folder on this machine, with the cross-origin isolation headers
that the page needs for SharedArrayBuffer (the program's standard input waits on one in a
worker):

    python3 web/serve.py FOLDER [--port PORT] [--bind ADDRESS]

FOLDER is the built page (build/wasi/page). PORT 0 takes a free port; ADDRESS may be an IPv4 or
an IPv6 address or a host name. The first line on standard output names the address to open.

Only the files of the folder itself are served, by their plain names: no listing, no
subfolder, no hidden file. A file whose name carries a version (NAME.HASH.EXT, as the build
names every file but index.html) may be kept by the browser for good; index.html is asked for
again each time (an unchanged one is answered 304). Text, scripts and modules go out compressed
with gzip where the browser takes it."""
import argparse
import email.utils
import gzip
import hashlib
import http.server
import os
import re
import socket
import sys
import threading
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".txt": "text/plain; charset=utf-8",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
}
COMPRESSED_TYPES = (".html", ".js", ".mjs", ".css", ".wasm", ".txt", ".json", ".svg")
SAFE_NAME = re.compile(r"[A-Za-z0-9_][A-Za-z0-9_.-]*")
VERSIONED_NAME = re.compile(r".+\.[0-9a-f]{16}\.[A-Za-z0-9]+")


class Folder:
    """The files of the page's folder, each read once while it stays the same (its size and
    time), with its ETag and its gzip form."""

    def __init__(self, path):
        self.path = os.path.realpath(path)
        self.lock = threading.Lock()
        self.cache = {}

    def get(self, name):
        if not SAFE_NAME.fullmatch(name) or ".." in name:
            return None
        full = os.path.join(self.path, name)
        try:
            facts = os.stat(full, follow_symlinks=False)
        except OSError:
            return None
        if not os.path.isfile(full) or os.path.islink(full):
            return None
        key = (facts.st_size, facts.st_mtime_ns)
        with self.lock:
            entry = self.cache.get(name)
            if entry is None or entry["key"] != key:
                try:
                    with open(full, "rb") as file:
                        body = file.read()
                except OSError:
                    return None
                entry = {
                    "key": key,
                    "body": body,
                    "etag": '"%s"' % hashlib.sha256(body).hexdigest()[:32],
                    "gzip": None,
                    "modified": facts.st_mtime,
                }
                if name.endswith(COMPRESSED_TYPES) and len(body) > 512:
                    entry["gzip"] = gzip.compress(body, compresslevel=9, mtime=0)
                self.cache[name] = entry
            return entry


def takes_gzip(header):
    """Whether an Accept-Encoding value takes gzip (and not with q=0)."""
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        if fields[0].lower() not in ("gzip", "*"):
            continue
        quality = 1.0
        for field in fields[1:]:
            if field.lower().startswith("q="):
                try:
                    quality = float(field[2:])
                except ValueError:
                    quality = 0.0
        if quality > 0:
            return True
    return False


class PageHandler(http.server.BaseHTTPRequestHandler):
    server_version = "tenreals-page"
    sys_version = ""
    protocol_version = "HTTP/1.1"
    # A request that cannot be read gets a line of text, not a page.
    error_message_format = "%(code)d %(message)s\n"
    error_content_type = "text/plain; charset=utf-8"

    def common_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("X-Content-Type-Options", "nosniff")

    def answer(self, code, text):
        body = (text + "\n").encode()
        self.send_response(code)
        self.common_headers()
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.log_sent(code, len(body))

    def do_GET(self):
        try:
            self.serve()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        except Exception as error:  # no request ends in a traceback
            self.log_error("%s", f"{type(error).__name__}: {error}")
            self.close_connection = True
            try:
                self.answer(500, "500 the request could not be answered")
            except OSError:
                pass

    do_HEAD = do_GET

    def serve(self):
        path = urllib.parse.urlsplit(self.path).path
        try:
            name = urllib.parse.unquote(path, errors="strict")
        except UnicodeDecodeError:
            return self.answer(404, "404 not found")
        if not name.startswith("/"):
            return self.answer(400, "400 bad request")
        name = name[1:] or "index.html"
        entry = self.server.folder.get(name)
        if entry is None:
            return self.answer(404, "404 not found")
        extension = os.path.splitext(name)[1]
        versioned = VERSIONED_NAME.fullmatch(name) is not None
        if self.headers.get("If-None-Match") == entry["etag"]:
            self.send_response(304)
            self.common_headers()
            self.send_header("ETag", entry["etag"])
            self.send_header("Cache-Control", self.cache_control(versioned))
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.log_sent(304, 0)
            return None
        body = entry["body"]
        compressed = entry["gzip"] is not None and takes_gzip(self.headers.get("Accept-Encoding"))
        if compressed:
            body = entry["gzip"]
        self.send_response(200)
        self.common_headers()
        self.send_header("Content-Type", TYPES.get(extension, "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", self.cache_control(versioned))
        self.send_header("ETag", entry["etag"])
        self.send_header("Last-Modified", email.utils.formatdate(entry["modified"], usegmt=True))
        if entry["gzip"] is not None:
            self.send_header("Vary", "Accept-Encoding")
        if compressed:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.log_sent(200, len(body))
        return None

    @staticmethod
    def cache_control(versioned):
        return "public, max-age=31536000, immutable" if versioned else "no-cache"

    # One line per answer, with the bytes of its body as sent (compressed where it was).
    def log_request(self, code="-", size="-"):
        pass

    def log_sent(self, code, size):
        self.log_message('"%s" %s %s', self.requestline, code, size if self.command != "HEAD" else 0)

    def log_message(self, format, *args):
        if os.environ.get("TENREALS_SERVE_QUIET") != "1":
            super().log_message(format, *args)


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A connection that breaks off is no failure of the server; anything else is one line.
        error = sys.exc_info()[1]
        if isinstance(error, (BrokenPipeError, ConnectionResetError, TimeoutError)):
            return
        print(f"serve.py: {client_address[0]}: {type(error).__name__}: {error}", file=sys.stderr)


def open_server(bind, port):
    """A server on the first address that BIND names, IPv4 or IPv6."""
    infos = socket.getaddrinfo(bind, port, type=socket.SOCK_STREAM, flags=socket.AI_PASSIVE)
    family, _, _, _, address = infos[0]

    class Server(PageServer):
        address_family = family

    return Server(address[:2], PageHandler)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--bind", default="127.0.0.1")
    options = parser.parse_args()
    if not os.path.isdir(options.folder):
        print(f"serve.py: {options.folder}: no such folder", file=sys.stderr)
        return 2
    if not os.path.isfile(os.path.join(options.folder, "index.html")):
        print(f"serve.py: {options.folder}: no index.html there, not the page's folder",
              file=sys.stderr)
        return 2
    if not 0 <= options.port <= 65535:
        print(f"serve.py: {options.port}: not a port (0 to 65535)", file=sys.stderr)
        return 2
    try:
        server = open_server(options.bind, options.port)
    except socket.gaierror as error:
        print(f"serve.py: {options.bind}: not an address to listen on ({error.strerror})",
              file=sys.stderr)
        return 2
    except OSError as error:
        print(f"serve.py: cannot listen on {options.bind} port {options.port}: "
              f"{error.strerror or error}", file=sys.stderr)
        return 1
    server.folder = Folder(options.folder)
    with server:
        host, port = server.server_address[:2]
        shown = f"[{host}]" if ":" in host else host
        print(f"Serving {server.folder.path} at http://{shown}:{port}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
