#!/usr/bin/env python3
"""Loopback FTP server for the FTP tests.

Serves one folder to one user on 127.0.0.1 at a free port and writes the
port as the first line of standard output. With --stall-after N every
download stops sending after N bytes and the data connection then stays
silent, while the server keeps answering commands: a server whose transfer
hangs mid-file.
"""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class StallingDTPHandler(DTPHandler):
    stall_after = 0

    def use_sendfile(self):
        return False

    def send(self, data):
        left = self.stall_after - self.tot_bytes_sent
        if left <= 0:
            # Stop polling this socket: nothing more is ever sent on it.
            self.del_channel()
            return 0
        return DTPHandler.send(self, data[:left])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--stall-after", type=int, default=0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    if args.stall_after > 0:
        StallingDTPHandler.stall_after = args.stall_after
        handler.dtp_handler = StallingDTPHandler

    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
