#!/usr/bin/env python3
"""Serves the built page's folder on the loopback address until stopped.

    python3 web/serve.py FOLDER [PORT]

PORT defaults to the environment's KWO_WEB_PORT, else 8080; 0 takes any free port. The address
is printed on a line of its own once the server listens.
"""
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # WebAssembly is compiled while it downloads only when it comes as application/wasm.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    # Set for a response of a file that has a compressed copy (FILE.gz beside it).
    varies = False

    def end_headers(self):
        # A rebuilt page is the one that loads.
        self.send_header("Cache-Control", "no-cache")
        if self.varies:
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def send_head(self):
        # A file's compressed copy, made when the page was built, goes to a client that takes
        # gzip; the file itself to any other.
        self.varies = False
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        packed = path + ".gz"
        # A copy older than its file (the file changed since the build) is not sent; a copy of
        # the folder that took new times, the copies first, is still within a moment of them.
        if not (os.path.isfile(path) and os.path.isfile(packed)
                and os.path.getmtime(packed) + 2 >= os.path.getmtime(path)):
            return super().send_head()
        self.varies = True
        if not takes_gzip(self.headers.get("Accept-Encoding", "")):
            return super().send_head()
        f = open(packed, "rb")
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.end_headers()
        return f


def takes_gzip(accepted):
    """Whether an Accept-Encoding header takes gzip (named, or by *, and not at q=0)."""
    quality = {}
    for item in accepted.split(","):
        name, _, params = item.strip().partition(";")
        q = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        quality[name.strip().lower()] = q
    return quality.get("gzip", quality.get("*", 0.0)) > 0


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    port = int(sys.argv[2] if len(sys.argv) == 3 else os.environ.get("KWO_WEB_PORT", "8080"))
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
