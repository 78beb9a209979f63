#!/usr/bin/env python3
"""The whole show played live in headless Chromium, in real time with its
sound, and the page's ?bench frame times per scene when it ends; beside
them the native --bench of the same show (with the vector loops and with
--plain, the loops the web build compiles).

  bench_live.py --site build-web/site --velmora build/velmora --data build/data

Prints one table in Markdown. It measures and asserts nothing; the machine's
other work shows in the figures (see docs/performance.md).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Browser  # noqa: E402

LINE = re.compile(r'scene (\d+): frames (\d+)(?:, median ([0-9.]+) ms, p95 ([0-9.]+) ms, '
                  r'max ([0-9.]+) ms)?')


def parse(text):
    """{scene: (frames, median, p95, max)} from the lines of a bench."""
    out = {}
    for m in LINE.finditer(text):
        out[int(m[1])] = (int(m[2]), *(float(v) if v else None for v in m.groups()[2:]))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--site', required=True)
    ap.add_argument('--velmora', required=True)
    ap.add_argument('--data', required=True)
    ap.add_argument('--chromium', default='chromium')
    ap.add_argument('--port', type=int, default=8471)
    ap.add_argument('--timeout', type=float, default=600, help='seconds the show may take')
    args = ap.parse_args()

    natives = {}
    for name, extra in (('native', []), ('native --plain', ['--plain'])):
        out = subprocess.run([args.velmora, '--data', args.data, '--fps', '60', '--bench', *extra],
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout
        natives[name] = parse(out)

    work = tempfile.mkdtemp(prefix='velmora-bench-')
    server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), 'serve.py'),
                               '--root', args.site, '--port', str(args.port), '--quiet'],
                              stdout=subprocess.DEVNULL)
    time.sleep(0.5)
    browser = Browser(args.chromium, f'http://127.0.0.1:{args.port}/?autostart&bench', work,
                      control=True)
    try:
        state = browser.wait_state(lambda s: s.get('ended'), args.timeout)
    finally:
        browser.close()
        server.terminate()
        server.wait()
    if not state:
        print('the page did not play to the end', file=sys.stderr)
        return 1
    web = parse(state['bench'])
    print(f'browser: {state["frames"]} frames in {state["wallSeconds"]:.1f} s, '
          f'{state["frames"] / state["wallSeconds"]:.1f} a second')
    print()
    print('| scene | browser frames | browser median | p95 | max | native median | p95 | '
          'native --plain median | p95 |')
    print('|---|---|---|---|---|---|---|---|---|')
    for s in range(1, 12):
        w = web.get(s, (0, None, None, None))
        n = natives['native'].get(s, (0, None, None, None))
        p = natives['native --plain'].get(s, (0, None, None, None))

        def f(v):
            return '-' if v is None else f'{v:.3f}'
        print(f'| {s} | {w[0]} | {f(w[1])} | {f(w[2])} | {f(w[3])} | {f(n[1])} | {f(n[2])} | '
              f'{f(p[1])} | {f(p[2])} |')
    return 0


if __name__ == '__main__':
    sys.exit(main())
