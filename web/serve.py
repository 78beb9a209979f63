#!/usr/bin/env python3
"""Serves the web build on 127.0.0.1 for a local look, and for the browser
test takes what a page reports: POST /report?name=NAME&kind=rgb|json writes
NAME.rgb or NAME.json into --reports (when given)."""
import argparse
import functools
import http.server
import os
import re
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.mjs': 'text/javascript'}
    reports = None
    quiet = False

    def do_POST(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        name = query.get('name', [''])[0]
        kind = query.get('kind', [''])[0]
        if (url.path != '/report' or not self.reports or kind not in ('rgb', 'json')
                or not re.fullmatch(r'[A-Za-z0-9_.-]{1,64}', name)):
            self.send_error(404)
            return
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        path = os.path.join(self.reports, f'{name}.{kind}')
        with open(path + '.part', 'wb') as f:
            f.write(body)
        os.replace(path + '.part', path)
        self.send_response(204)
        self.end_headers()

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        # Cross-origin isolation: the page's clock (performance.now, which
        # ?bench reads) then has microseconds instead of a tenth of a
        # millisecond. Every file of the site is served from here.
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def log_message(self, fmt, *args):
        if not self.quiet:
            super().log_message(fmt, *args)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--root', required=True, help='the site folder')
    ap.add_argument('--port', type=int, default=8400)
    ap.add_argument('--reports', help='folder for what pages report')
    ap.add_argument('--quiet', action='store_true')
    args = ap.parse_args()
    Handler.reports = args.reports
    Handler.quiet = args.quiet
    handler = functools.partial(Handler, directory=args.root)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', args.port), handler)
    print(f'serving {args.root} on http://127.0.0.1:{server.server_address[1]}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
