#!/usr/bin/env python3
"""Tests of web/serve.py: the folder it serves and nothing else, its headers, compression and
caching, and a clear one-line error, never a traceback, for every way it cannot start or a
request it cannot answer.

    python3 serve_test.py [unittest options]
"""
import gzip
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import unittest

# TENREALS_SERVE_SCRIPT tries another server script (an older serve.py) against the same tests.
SERVE = os.environ.get("TENREALS_SERVE_SCRIPT") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "serve.py")
VERSIONED = "terminal.0123456789abcdef.js"


def start(folder, *extra):
    """serve.py on a free port: the process and its port."""
    process = subprocess.Popen(
        [sys.executable, SERVE, folder, "--port", "0", *extra],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if "http://" not in line:
        process.kill()
        raise AssertionError(f"serve.py did not start: {line!r} {process.stderr.read()!r}")
    port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
    return process, port


def stop(process):
    process.terminate()
    try:
        _, errors = process.communicate(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        _, errors = process.communicate()
    return errors


def ask(port, path, method="GET", headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    connection.putrequest(method, path, skip_accept_encoding=True)
    for name, value in (headers or {}).items():
        connection.putheader(name, value)
    connection.endheaders()
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response, body


class Folder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        root = cls.scratch.name
        cls.page = os.path.join(root, "page")
        os.mkdir(cls.page)
        cls.files = {
            "index.html": b"<!DOCTYPE html><title>page</title>" + b" " * 600,
            VERSIONED: b"export const a = 1;\n" * 100,
            "tiny.txt": b"small",
            ".hidden": b"secret",
        }
        for name, body in cls.files.items():
            with open(os.path.join(cls.page, name), "wb") as file:
                file.write(body)
        os.mkdir(os.path.join(cls.page, "sub"))
        with open(os.path.join(cls.page, "sub", "inside.txt"), "wb") as file:
            file.write(b"inside")
        with open(os.path.join(root, "outside.txt"), "wb") as file:
            file.write(b"outside")
        os.symlink(os.path.join(root, "outside.txt"), os.path.join(cls.page, "link.txt"))
        cls.process, cls.port = start(cls.page)

    @classmethod
    def tearDownClass(cls):
        errors = stop(cls.process)
        cls.scratch.cleanup()
        if "Traceback" in errors:
            raise AssertionError(f"serve.py wrote a traceback:\n{errors}")

    def test_the_page_with_the_isolation_headers(self):
        for path in ("/", "/index.html", "/index.html?x=1"):
            with self.subTest(path=path):
                response, body = ask(self.port, path)
                self.assertEqual(response.status, 200)
                self.assertEqual(body, self.files["index.html"])
                self.assertEqual(response.getheader("Cross-Origin-Opener-Policy"), "same-origin")
                self.assertEqual(response.getheader("Cross-Origin-Embedder-Policy"), "require-corp")
                self.assertEqual(response.getheader("Content-Type"), "text/html; charset=utf-8")
                self.assertEqual(response.getheader("Cache-Control"), "no-cache")

    def test_nothing_but_the_folder_s_own_files(self):
        for path in ("/sub", "/sub/", "/sub/inside.txt", "/../outside.txt", "/%2e%2e/outside.txt",
                     "/..%2foutside.txt", "//outside.txt", "/link.txt", "/.hidden", "/%00",
                     "/index.html%00", "/%ff", "/%", "/nothing.js", "/index.html/",
                     "/%5c..%5coutside.txt", "http://example.com/../outside.txt"):
            with self.subTest(path=path):
                response, body = ask(self.port, path)
                self.assertIn(response.status, (400, 404))
                self.assertNotIn(b"inside", body)
                self.assertNotIn(b"outside", body)
                self.assertNotIn(b"secret", body)
                self.assertNotIn(b"Directory listing", body)

    def test_versioned_names_are_kept_for_good_and_compressed(self):
        response, body = ask(self.port, f"/{VERSIONED}", headers={"Accept-Encoding": "gzip, br"})
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Cache-Control"), "public, max-age=31536000, immutable")
        self.assertEqual(response.getheader("Content-Type"), "text/javascript; charset=utf-8")
        self.assertEqual(response.getheader("Content-Encoding"), "gzip")
        self.assertEqual(int(response.getheader("Content-Length")), len(body))
        self.assertLess(len(body), len(self.files[VERSIONED]))
        self.assertEqual(gzip.decompress(body), self.files[VERSIONED])

    def test_compression_only_where_the_browser_takes_it(self):
        for accept in (None, "gzip;q=0", "identity", "br"):
            with self.subTest(accept=accept):
                headers = {"Accept-Encoding": accept} if accept else {}
                response, body = ask(self.port, f"/{VERSIONED}", headers=headers)
                self.assertIsNone(response.getheader("Content-Encoding"))
                self.assertEqual(body, self.files[VERSIONED])
        response, body = ask(self.port, "/tiny.txt", headers={"Accept-Encoding": "gzip"})
        self.assertIsNone(response.getheader("Content-Encoding"))
        self.assertEqual(body, b"small")

    def test_an_unchanged_file_is_answered_304(self):
        response, _ = ask(self.port, "/")
        tag = response.getheader("ETag")
        response, body = ask(self.port, "/", headers={"If-None-Match": tag})
        self.assertEqual(response.status, 304)
        self.assertEqual(body, b"")
        response, _ = ask(self.port, "/", headers={"If-None-Match": '"other"'})
        self.assertEqual(response.status, 200)

    def test_head_and_other_methods(self):
        response, body = ask(self.port, "/", method="HEAD")
        self.assertEqual(response.status, 200)
        self.assertEqual(body, b"")
        for method in ("POST", "PUT", "DELETE"):
            with self.subTest(method=method):
                response, _ = ask(self.port, "/", method=method)
                self.assertEqual(response.status, 501)

    def test_malformed_requests_are_answered(self):
        for raw in (b"GARBAGE\r\n\r\n", b"GET\r\n\r\n", b"GET / HTTP/9.9\r\n\r\n",
                    b"GET /\x00 HTTP/1.1\r\nHost: x\r\n\r\n", b"\xff\xfe\r\n\r\n"):
            with self.subTest(raw=raw):
                with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
                    s.sendall(raw)
                    answer = s.recv(4096)
                # A request without a version is answered as HTTP/0.9 was: the body alone.
                self.assertRegex(answer, rb"^(HTTP/1\.[01] )?(400|404|505) ")


class Starting(unittest.TestCase):
    def run_serve(self, *arguments):
        result = subprocess.run([sys.executable, SERVE, *arguments], capture_output=True,
                                text=True, timeout=10)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
        return result

    def test_a_folder_that_is_not_there(self):
        result = self.run_serve("/nonexistent/page")
        self.assertEqual(result.returncode, 2)
        self.assertIn("no such folder", result.stderr)

    def test_a_folder_that_is_not_the_page(self):
        with tempfile.TemporaryDirectory() as folder:
            result = self.run_serve(folder)
        self.assertEqual(result.returncode, 2)
        self.assertIn("no index.html", result.stderr)

    def test_an_address_that_cannot_be_listened_on(self):
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "index.html"), "w").close()
            for bind in ("999.1.1.1", "no-such-host.invalid"):
                with self.subTest(bind=bind):
                    result = self.run_serve(folder, "--bind", bind, "--port", "0")
                    self.assertEqual(result.returncode, 2)
                    self.assertIn("not an address", result.stderr)
            result = self.run_serve(folder, "--port", "70000")
            self.assertEqual(result.returncode, 2)

    def test_a_busy_port(self):
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "index.html"), "w").close()
            first, port = start(folder)
            try:
                result = self.run_serve(folder, "--port", str(port))
            finally:
                stop(first)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot listen", result.stderr)

    def test_ipv6(self):
        if not socket.has_ipv6:
            self.skipTest("no IPv6 on this machine")
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
        except OSError:
            self.skipTest("no ::1 on this machine")
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "index.html"), "w") as file:
                file.write("six")
            process = subprocess.Popen([sys.executable, SERVE, folder, "--bind", "::1", "--port", "0"],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                line = process.stdout.readline()
                self.assertIn("http://[::1]:", line)
                port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
                connection = http.client.HTTPConnection("::1", port, timeout=5)
                connection.request("GET", "/")
                self.assertEqual(connection.getresponse().read(), b"six")
                connection.close()
            finally:
                errors = stop(process)
            self.assertNotIn("Traceback", errors)


if __name__ == "__main__":
    unittest.main()
