#!/usr/bin/env python3
"""A throwaway RFC 3161 time-stamp server on 127.0.0.1 for the signing test: answers
each time-stamp query with `openssl ts -reply`, signed by the given TSA certificate and
key. Prints its port on the first line of standard output, then serves until it is
ended (or for at most ten minutes).

  tsa_server.py TSA_CERT TSA_KEY WORK_DIR
"""
import http.server
import os
import subprocess
import sys
import threading

CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {work}/serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def main():
    cert, key, work = sys.argv[1:4]
    config = os.path.join(work, "tsa.cnf")
    with open(config, "w") as f:
        f.write(CONFIG.format(work=work))
    with open(os.path.join(work, "serial"), "w") as f:
        f.write("01\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query, reply = os.path.join(work, "query.tsq"), os.path.join(work, "reply.tsr")
            with open(query, "wb") as f:
                f.write(self.rfile.read(int(self.headers["Content-Length"])))
            subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query,
                            "-inkey", key, "-signer", cert, "-out", reply],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            body = open(reply, "rb").read() if os.path.exists(reply) else b""
            self.send_response(200 if body else 500)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    timer = threading.Timer(600, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
