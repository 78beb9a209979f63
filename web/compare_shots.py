#!/usr/bin/env python3
"""Opens ?shot pages of the web build in headless Chromium and compares each
finished frame, byte for byte, with the native demo's --shot at the same
music time and frame rate. Prints one line per still and a summary; exits 0
when every still is the same, 1 when any differs or fails.

  compare_shots.py --site build-web/site --velmora build/velmora \
      --data build/data [--fps 60] [--times 15,46,...] [--work DIR]
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# A time inside each of the eleven scenes (a music order lasts 7.68 s with the
# kit's music; the scenes end at orders 4, 8, 12, 16, 18, 20, 24, 28, 32, 34, 37).
DEFAULT_TIMES = [15, 46, 77, 107.5, 130, 145, 168, 199, 230, 253, 272]
WIDTH, HEIGHT = 400, 300


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def native_rgb(velmora, data, seconds, fps, work):
    png = os.path.join(work, f'native-{seconds}.png')
    subprocess.run([velmora, '--data', data, '--shot', str(seconds), png, '--fps', str(fps)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = subprocess.run(['convert', png, '-depth', '8', 'rgb:-'], check=True,
                         stdout=subprocess.PIPE).stdout
    return out


def web_rgb(chromium, port, seconds, fps, work, timeout):
    name = f'web-{seconds}'.replace('.', '_')
    reports = os.path.join(work, 'reports')
    url = f'http://127.0.0.1:{port}/?shot={seconds}&fps={fps}&report={name}'
    profile = tempfile.mkdtemp(prefix='chromium-', dir=work)
    proc = subprocess.Popen([chromium, '--headless=new', '--no-sandbox', '--disable-gpu',
                             '--autoplay-policy=no-user-gesture-required',
                             f'--user-data-dir={profile}', url],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    state_path = os.path.join(reports, name + '.json')
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            if os.path.exists(state_path):
                with open(state_path) as f:
                    state = json.load(f)
                rgb_path = os.path.join(reports, name + '.rgb')
                if state.get('failed'):
                    return None, state
                # The pixels are posted just before the state.
                for _ in range(100):
                    if os.path.exists(rgb_path):
                        break
                    time.sleep(0.05)
                with open(rgb_path, 'rb') as f:
                    return f.read(), state
            if proc.poll() is not None:
                return None, {'message': f'chromium exited with status {proc.returncode}'}
            time.sleep(0.1)
        return None, {'message': f'no frame within {timeout} s'}
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--site', required=True)
    ap.add_argument('--velmora', required=True)
    ap.add_argument('--data', required=True)
    ap.add_argument('--chromium', default='chromium')
    ap.add_argument('--fps', type=int, default=60)
    ap.add_argument('--times', help='comma-separated music times (default: one per scene)')
    ap.add_argument('--timeout', type=float, default=300)
    ap.add_argument('--work', help='folder for the stills (default: a temporary one)')
    args = ap.parse_args()
    times = [float(t) for t in args.times.split(',')] if args.times else DEFAULT_TIMES
    work = args.work or tempfile.mkdtemp(prefix='velmora-web-')
    os.makedirs(os.path.join(work, 'reports'), exist_ok=True)
    port = free_port()
    server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), 'serve.py'),
                               '--root', args.site, '--port', str(port), '--quiet',
                               '--reports', os.path.join(work, 'reports')],
                              stdout=subprocess.DEVNULL)
    time.sleep(0.5)
    same = differ = failed = 0
    try:
        for t in times:
            label = f'{t:g}'
            native = native_rgb(args.velmora, args.data, label, args.fps, work)
            web, state = web_rgb(args.chromium, port, label, args.fps, work, args.timeout)
            if web is None or not state.get('reached'):
                failed += 1
                print(f'{label} s: FAILED: {state.get("message", "the show ended first")}')
                continue
            if len(web) != len(native):
                failed += 1
                print(f'{label} s: FAILED: {len(web)} bytes from the page, {len(native)} native')
                continue
            pixels = sum(1 for i in range(0, len(web), 3) if web[i:i + 3] != native[i:i + 3])
            where = f'scene {state["scene"]}, frame {state["frames"]}, {state["wall"]:.1f} s in the page'
            if pixels == 0:
                same += 1
                print(f'{label} s: same ({where})')
            else:
                differ += 1
                with open(os.path.join(work, f'web-{label}.rgb'), 'wb') as f:
                    f.write(web)
                print(f'{label} s: {pixels} of {WIDTH * HEIGHT} pixels differ ({where})')
    finally:
        server.terminate()
        server.wait()
    print(f'{same} same, {differ} differ, {failed} failed (stills in {work})')
    return 0 if differ == 0 and failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
