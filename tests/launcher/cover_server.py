#!/usr/bin/env python3
"""Serves one folder over HTTPS on 127.0.0.1:443 for the cover download tests.

Usage: cover_server.py FOLDER CERT KEY. Prints "ready" once it listens; missing files
answer 404. Runs until killed."""
import functools
import http.server
import ssl
import sys


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    folder, cert, key = sys.argv[1:4]
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
