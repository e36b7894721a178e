#!/usr/bin/env python3
"""Stand-in for the maker's download server, for tests.

Serves the files below a folder over HTTP on 127.0.0.1 at an ephemeral port. Besides the files, the
folder holds the server's control files, whose names begin with a dot and are never served:

  .server.json    written once the server listens: {"port": P, "refusedPort": R}; R is a port that
                  is bound but never listens, so a connection to it is refused
  .faults.json    read on every request: {"<path>" or "*": {"fault": <name>, ...}}; the exact path
                  wins over "*". Faults:
                    empty              200 with an empty body
                    notFound           404 with an HTML body
                    status             the status "code" with an HTML body
                    stall              reads the request and never answers
                    stallAfterHeaders  sends the headers of the file, then nothing
                    short              announces the file's length and sends half of it
                    redirect           a chain of "count" redirects that ends at the file
                    redirectTo         one redirect to "location"
                    drop               closes the connection without an answer
  .requests.log   one line per request, "GET <path as requested>", written before it is answered
  .server.log     the server's own errors

Usage: fixture_server.py <folder>. The server prints "port P" when it listens and ends when its
parent process ends.
"""

import http.server
import json
import os
import socket
import sys
import threading
import time
import urllib.parse

STALL_LIMIT_SECONDS = 60      # a stalled answer gives up after this long
PARENT_POLL_SECONDS = 0.25    # how often the server looks whether its parent is still there


class FixtureHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TonvaraFixture/1"

    def log_message(self, format, *args):  # the request log below replaces the default lines
        pass

    def do_GET(self):
        root = self.server.root
        with self.server.log_lock:
            with open(os.path.join(root, ".requests.log"), "a", encoding="utf-8") as log:
                log.write("GET " + self.path + "\n")

        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        query = urllib.parse.parse_qs(parsed.query)
        fault = self.find_fault(path)
        name = fault.get("fault", "")

        if name == "redirect":
            hop = int(query.get("hop", ["0"])[0])
            if hop < int(fault.get("count", 1)):
                return self.send_redirect(parsed.path + "?hop=" + str(hop + 1))
            name = ""
        if name == "redirectTo":
            return self.send_redirect(fault.get("location", "/"))
        if name == "drop":
            self.close_connection = True
            return
        if name == "stall":
            self.stall()
            self.close_connection = True
            return
        if name == "empty":
            return self.send_body(200, b"", "application/octet-stream")
        if name == "notFound":
            return self.send_html(404, "Not Found")
        if name == "status":
            return self.send_html(int(fault.get("code", 500)), "Fault")

        body = self.read_file(path)
        if body is None:
            return self.send_html(404, "Not Found")
        if name == "stallAfterHeaders":
            self.send_headers(200, len(body), "application/octet-stream")
            self.stall()
            self.close_connection = True
            return
        if name == "short":
            self.send_headers(200, len(body), "application/octet-stream")
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send_body(200, body, self.content_type(path))

    def find_fault(self, path):
        try:
            with open(os.path.join(self.server.root, ".faults.json"), encoding="utf-8") as faults_file:
                faults = json.load(faults_file)
        except (OSError, ValueError):
            return {}
        return faults.get(path) or faults.get("*") or {}

    def content_type(self, path):
        """Pages (and folder listings) as HTML, so that a web view shows them; anything else as bytes."""
        if path.endswith("/") or path.lower().endswith((".html", ".htm")):
            return "text/html; charset=utf-8"
        return "application/octet-stream"

    def read_file(self, path):
        """The bytes of the file at the path, a listing for a folder, None when there is neither."""
        root = self.server.root
        parts = [part for part in path.split("/") if part]
        if any(part.startswith(".") for part in parts):
            return None
        target = os.path.realpath(os.path.join(root, *parts))
        if target != root and not target.startswith(root + os.sep):
            return None
        if os.path.isdir(target):
            names = sorted(name for name in os.listdir(target) if not name.startswith("."))
            return ("<html><body>" + "".join("<p>%s</p>" % name for name in names) + "</body></html>").encode()
        try:
            with open(target, "rb") as content:
                return content.read()
        except OSError:
            return None

    def send_headers(self, status, length, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()

    def send_body(self, status, body, content_type, extra=()):
        self.send_headers(status, len(body), content_type, extra)
        self.wfile.write(body)
        self.wfile.flush()

    def send_html(self, status, title):
        body = ("<html><head><title>%d %s</title></head><body><h1>%s</h1></body></html>"
                % (status, title, title)).encode()
        self.send_body(status, body, "text/html")

    def send_redirect(self, location):
        self.send_body(302, b"", "text/plain", [("Location", location)])

    def stall(self):
        self.wfile.flush()
        self.server.stopping.wait(STALL_LIMIT_SECONDS)


class FixtureServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, root):
        super().__init__(("127.0.0.1", 0), FixtureHandler)
        self.root = os.path.realpath(root)
        self.log_lock = threading.Lock()
        self.stopping = threading.Event()


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)


def watch_parent(server):
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(PARENT_POLL_SECONDS)
    server.stopping.set()
    os._exit(0)


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print("usage: fixture_server.py <folder>", file=sys.stderr)
        return 2
    root = os.path.realpath(sys.argv[1])
    sys.stderr = open(os.path.join(root, ".server.log"), "a", encoding="utf-8", buffering=1)

    server = FixtureServer(root)
    refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refused.bind(("127.0.0.1", 0))  # bound but never listening: connections are refused

    port = server.server_address[1]
    write_atomically(os.path.join(root, ".server.json"),
                     json.dumps({"port": port, "refusedPort": refused.getsockname()[1]}))
    print("port %d" % port, flush=True)

    threading.Thread(target=watch_parent, args=(server,), name="parent-watch", daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.stopping.set()
        refused.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
