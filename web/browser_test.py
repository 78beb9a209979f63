#!/usr/bin/env python3
"""The web build in headless Chromium, checked against the native demo:

- stills: one ?shot page renders the show at a fixed frame rate and sends
  the frame at each music time; each must be byte for byte (red, green,
  blue) the native --shot at that time and rate;
- live: the page plays with sound for a few seconds; its music clock must
  advance, and the frames must be drawn at the clock's time;
- bad data: a folder without muzo.xm, one without super.sex, one with a
  broken module and one with a cut library must put the native demo's
  message (its last line, as the native demo prints it for that folder) on
  the page before Start, in a browser that waits for a gesture to play;
- jumps and replay: the live page, driven over the DevTools protocol in a
  browser that waits for a gesture to play, is clicked on Start, then sent
  Right (an unseen run from the start), Right (from the checkpoint kept on
  the way), Left (onto a kept checkpoint), Escape and a click on Replay;
  each jump must land on the order it goes to, the clock go on from the
  landing frame, and after Replay the show play from its start again;
- with --hashes TOOL (bench_frame_hashes): every frame of the show, by its
  hash, must be the native one; the frame each jump lands on must be the
  native frame of that number at the jumps' rate; and a ?shot run that
  starts again after a while (as Replay does) must give the native frames
  from the start.

Prints one line per check and 'N passed, N failed'; exits 1 on any failure.

  browser_test.py --site build-web/site --velmora build/velmora --data build/data
                  [--fps 60] [--times 15,46,...] [--work DIR] [--only stills]
                  [--hashes build/bench/bench_frame_hashes]
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

# A time inside each of the eleven scenes (with the kit's music an order lasts
# 7.68 s, order 35 5.76 s and order 36 4.08 s; the scenes end at orders 4, 8, 12, 16, 18,
# 20, 24, 28, 32, 34, 37).
DEFAULT_TIMES = [15, 46, 77, 107.5, 130, 145, 168, 199, 230, 253, 272]
WIDTH, HEIGHT = 400, 300


class Browser:
    """Headless Chromium on one URL, ended (with its process group) on close.
    With autoplay False the page's sound waits for a user gesture, as in a
    browser with its default policy. With control, the page is driven over
    the DevTools protocol on a pipe: keys typed, expressions evaluated."""

    def __init__(self, chromium, url, work, autoplay=True, control=False):
        self.profile = tempfile.mkdtemp(prefix='chromium-', dir=work)
        command = [chromium, '--headless=new', '--no-sandbox', '--disable-gpu',
                   f'--user-data-dir={self.profile}']
        if autoplay:
            command.append('--autoplay-policy=no-user-gesture-required')
        fds = ()
        if control:
            # Chromium reads the protocol from fd 3 and writes to fd 4.
            to_child, self.to_page = os.pipe()
            self.from_page, from_child = os.pipe()
            fds = (to_child, from_child)
            command = ['sh', '-c', f'exec "$@" 3<&{to_child} 4>&{from_child}', 'sh', *command,
                       '--remote-debugging-pipe', 'about:blank']
        else:
            command.append(url)
        self.proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, pass_fds=fds)
        if control:
            for fd in fds:
                os.close(fd)
            self.replies, self.next_id, self.session = {}, 0, None
            self.lock = threading.Condition()
            threading.Thread(target=self._read, daemon=True).start()
            target = self.call('Target.createTarget', url='about:blank')['targetId']
            self.session = self.call('Target.attachToTarget', targetId=target,
                                     flatten=True)['sessionId']
            self.call('Page.navigate', url=url)

    def _read(self):
        buffer = b''
        while True:
            chunk = os.read(self.from_page, 65536)
            if not chunk:
                return
            buffer += chunk
            *messages, buffer = buffer.split(b'\0')
            with self.lock:
                for m in messages:
                    reply = json.loads(m)
                    if 'id' in reply:
                        self.replies[reply['id']] = reply
                self.lock.notify_all()

    def call(self, method, timeout=30, **params):
        """One DevTools command; its result."""
        with self.lock:
            self.next_id += 1
            key = self.next_id
        message = {'id': key, 'method': method, 'params': params}
        if self.session:
            message['sessionId'] = self.session
        os.write(self.to_page, json.dumps(message).encode() + b'\0')
        with self.lock:
            if not self.lock.wait_for(lambda: key in self.replies, timeout):
                raise RuntimeError(f'{method}: no answer from the browser')
            reply = self.replies.pop(key)
        if 'error' in reply:
            raise RuntimeError(f'{method}: {reply["error"]}')
        return reply['result']

    def evaluate(self, expression):
        result = self.call('Runtime.evaluate', expression=expression, returnByValue=True, awaitPromise=True)
        return result['result'].get('value')

    def state(self):
        """The page's window.velmoraState."""
        return json.loads(self.evaluate('JSON.stringify(window.velmoraState || null)') or 'null')

    def wait_state(self, test, timeout):
        """The page's state once test(state) holds; None after timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = self.state()
            if state and test(state):
                return state
            time.sleep(0.05)
        return None

    def click(self, element):
        """A mouse click in the middle of the element with that id."""
        box = self.evaluate(f"(() => {{ const r = document.getElementById('{element}')"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, "
                            "r.y + r.height / 2]; })()")
        for kind in ('mousePressed', 'mouseReleased'):
            self.call('Input.dispatchMouseEvent', type=kind, x=box[0], y=box[1],
                      button='left', clickCount=1)

    def key(self, name, code):
        """A key pressed and let go (DOM key name, Windows key code)."""
        for kind in ('keyDown', 'keyUp'):
            self.call('Input.dispatchKeyEvent', type=kind, key=name, code=name,
                      windowsVirtualKeyCode=code, nativeVirtualKeyCode=code)

    def alive(self):
        return self.proc.poll() is None

    def close(self):
        if self.alive():
            os.killpg(self.proc.pid, signal.SIGTERM)
        self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def wait_for(path, browser, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path) as f:
                return json.load(f)
        if not browser.alive():
            return None
        time.sleep(0.1)
    return None


def native_rgb(velmora, data, seconds, fps, work):
    png = os.path.join(work, f'native-{seconds}.png')
    subprocess.run([velmora, '--data', data, '--shot', seconds, png, '--fps', str(fps)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return subprocess.run(['convert', png, '-depth', '8', 'rgb:-'], check=True,
                          stdout=subprocess.PIPE).stdout


class Run:
    def __init__(self, args, work, port):
        self.args, self.work, self.port = args, work, port
        self.reports = os.path.join(work, 'reports')
        self.passed = self.failed = 0
        self.native = {}

    def url(self, query):
        return f'http://127.0.0.1:{self.port}/?{query}'

    def result(self, ok, text):
        print(f'{"ok  " if ok else "FAIL"} {text}', flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1

    def stills(self, times):
        labels = [f'{t:g}' for t in times]
        fps = self.args.fps
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=4)
        natives = [pool.submit(native_rgb, self.args.velmora, self.args.data, label, fps, self.work)
                   for label in labels]
        browser = Browser(self.args.chromium,
                          self.url(f'shot={",".join(labels)}&fps={fps}&report=shot'), self.work)
        try:
            for k, label in enumerate(labels):
                state = wait_for(os.path.join(self.reports, f'shot-{k}.json'), browser,
                                 self.args.timeout)
                native = natives[k].result()
                if state is None:
                    self.result(False, f'still at {label} s: the page sent no frame')
                    continue
                with open(os.path.join(self.reports, f'shot-{k}.rgb'), 'rb') as f:
                    web = f.read()
                where = (f'scene {state["scene"]}, frame {state["frames"]}, '
                         f'{state["wall"]:.1f} s into the page')
                if len(web) != len(native):
                    self.result(False, f'still at {label} s: {len(web)} bytes, native {len(native)}')
                    continue
                pixels = sum(1 for i in range(0, len(web), 3) if web[i:i + 3] != native[i:i + 3])
                if pixels:
                    with open(os.path.join(self.work, f'web-{label}.rgb'), 'wb') as f:
                        f.write(web)
                self.result(pixels == 0, f'still at {label} s ({where}): ' +
                            ('the same bytes as native' if pixels == 0 else
                             f'{pixels} of {WIDTH * HEIGHT} pixels differ from native'))
        finally:
            browser.close()
            pool.shutdown()

    def live(self, seconds=4.0):
        browser = Browser(self.args.chromium, self.url('autostart&report=live'), self.work)
        path = os.path.join(self.reports, 'live.json')
        try:
            first = wait_for(path, browser, 60)
            time.sleep(seconds)
            with open(path) as f:
                last = json.load(f)
        finally:
            browser.close()
        if first is None or not last.get('live'):
            self.result(False, f'live: the page did not play ({last})')
            return
        advanced = last['ticks'] > first['ticks'] and last['frames'] > first['frames']
        self.result(advanced and last['audio'] == 'running',
                    f'live: audio {last["audio"]} at {last["rate"]} Hz, the clock went from '
                    f'{first["ticks"] / 65536:.2f} s to {last["ticks"] / 65536:.2f} s, '
                    f'{last["frames"] - first["frames"]} frames drawn in between')
        # Each frame is drawn at the clock it was given.
        self.result(abs(last['seconds'] - last['ticks'] / 65536) < 1e-4,
                    f'live: the last frame drawn at {last["seconds"]:.4f} s, '
                    f'the clock at {last["ticks"] / 65536:.4f} s')

    def native_hashes(self, fps):
        """bench_frame_hashes at fps: one line per frame of the show."""
        if fps not in self.native:
            out = subprocess.run([self.args.hashes, self.args.data, str(fps)], check=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 text=True).stdout
            self.native[fps] = [line for line in out.splitlines() if line.startswith('frame ')]
        return self.native[fps]

    def hashes(self):
        """Every frame of the show, by its hash, against bench_frame_hashes."""
        fps = self.args.fps
        native = self.native_hashes(fps)
        # A time past the show's end: the page runs to the last frame.
        browser = Browser(self.args.chromium, self.url(f'shot=100000&fps={fps}&hashes&report=all'),
                          self.work)
        try:
            state = wait_for(os.path.join(self.reports, 'all.json'), browser, self.args.timeout)
        finally:
            browser.close()
        if state is None or 'hashes' not in state:
            self.result(False, 'every frame: the page sent no hashes')
            return
        web = state['hashes'].splitlines()
        differ = [w for w, n in zip(web, native) if not same_frame(w, n)]
        if differ:
            with open(os.path.join(self.work, 'differing-frames.txt'), 'w') as f:
                f.write('\n'.join(differ) + '\n')
        self.result(len(web) == len(native) and not differ,
                    f'every frame at {fps} frames a second: {len(web)} in the page, '
                    f'{len(native)} native, {len(differ)} differ')

    def missing(self, site):
        """Missing and broken data files: the native message, before Start."""
        def copy(name):
            return lambda data, folder: shutil.copy(os.path.join(data, name), folder)

        def cut(name, size, as_name=None):
            def make(data, folder):
                with open(os.path.join(data, name), 'rb') as f:
                    head = f.read(size)
                with open(os.path.join(folder, as_name or name), 'wb') as f:
                    f.write(head)
            return make
        cases = [('no-module', [copy('super.sex')], '[IMS ERROR]: could not open'),
                 ('no-library', [copy('muzo.xm')], 'CANNOT open library : super.sex'),
                 # Not a module at all: the start of the library under its name.
                 ('broken-module', [copy('super.sex'), cut('super.sex', 5000, 'muzo.xm')],
                  '[IMS ERROR]: could not load'),
                 ('cut-library', [copy('muzo.xm'), cut('super.sex', 30000)], None)]
        for name, makers, message in cases:
            folder = os.path.join(site, name)
            os.makedirs(folder, exist_ok=True)
            for make in makers:
                make(self.args.data, folder)
            native = subprocess.run(
                [self.args.velmora, '--data', folder, '--shot', '1',
                 os.path.join(self.work, f'{name}.png')],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            native_last = native.strip().splitlines()[-1].strip() if native.strip() else ''
            # The page is not started: the message must come before Start,
            # with the sound still waiting for a gesture.
            browser = Browser(self.args.chromium, self.url(f'data={name}&report={name}'),
                              self.work, autoplay=False)
            try:
                state = wait_for(os.path.join(self.reports, name + '.json'), browser, 60)
            finally:
                browser.close()
            text = (state or {}).get('message', '')
            last = text.strip().splitlines()[-1].strip() if text.strip() else ''
            ok = bool(state and state.get('failed') and last == native_last and
                      (message is None or message in text))
            self.result(ok, f'{name}: the page says {last or "nothing"!r} before Start, '
                            f'natively {native_last!r}')

    def jumps(self, native_at):
        """Left, Right, Escape and Replay in the live page. native_at(fps)
        gives the native frame hashes at that rate (None without the tool)."""
        # A browser that starts sound only after a gesture: Start is clicked.
        browser = Browser(self.args.chromium, self.url(''), self.work, autoplay=False,
                          control=True)
        try:
            self._jumps(browser, native_at)
        except RuntimeError as e:
            self.result(False, f'jumps: {e}')
        finally:
            browser.close()

    def _jumps(self, page, native_at):
        def playing(after):
            return lambda s: s.get('live') and s['frames'] > after
        if page.wait_state(lambda s: s.get('waiting'), 60) is None:
            self.result(False, f'Start: the page shows no Start button ({page.state()})')
            return
        page.click('play')
        state = page.wait_state(playing(5), 60)
        self.result(bool(state and state['audio'] == 'running'),
                    f'Start: a click plays the show, audio {(state or {}).get("audio")}')
        if state is None:
            return
        landings, checks = {}, []
        # (key, its code, the order the show must land on, the checkpoint's
        # order it must come from: the start's, one kept on the way). Scene 2
        # begins at order 4: the last Left goes back into scene 1 from it.
        right, left = ('ArrowRight', 39), ('ArrowLeft', 37)
        for (key, code), order, source in [(right, 1, 0), (right, 2, 1), (left, 1, 1),
                                           (right, 2, 2), (right, 3, 2), (right, 4, 3),
                                           (right, 5, 4), (left, 4, 4), (left, 3, 3)]:
            jumps = state['jumps']
            page.key(key, code)
            landed = page.wait_state(lambda s: s.get('jumps', 0) > jumps, 60)
            if landed is None:
                self.result(False, f'{key} in order {state["order"]}: no jump ({page.state()})')
                return
            where = landed['landed']
            # The clock goes on from the landing frame's time, in that order.
            later = page.wait_state(lambda s: s.get('live') and s['ticks'] > where['ticks'] and
                                    s['frames'] > landed['frames'] + 10, 30)
            ok = (where['order'] == order and where['from'] == source and later is not None and
                  later['order'] >= order and later['audio'] == 'running')
            self.result(ok, f'{key} from order {state["order"]}: landed on frame {where["frame"]} '
                            f'in order {where["order"]} (from the checkpoint of order '
                            f'{where["from"]}), the clock went on from '
                            f'{where["ticks"] / 65536:.3f} s to '
                            f'{(later or {}).get("ticks", 0) / 65536:.3f} s')
            checks.append((key, where))
            if order in landings:
                self.result(landings[order] == (where['frame'], where['hash']),
                            f'{key}: back on order {order}, the frame kept on the way '
                            f'({landings[order][0]}) is the one shown ({where["frame"]})')
            landings[order] = (where['frame'], where['hash'])
            state = later or landed
        page.key('Escape', 27)
        if page.wait_state(lambda s: s.get('ended'), 30) is None:
            self.result(False, f'Escape: the show did not end ({page.state()})')
            return
        page.click('replay')
        first = page.wait_state(lambda s: s.get('live') and s['replays'] == 1, 30)
        later = first and page.wait_state(
            lambda s: s.get('live') and s['ticks'] > first['ticks'] + 65536, 30)
        ok = bool(first and later and first['order'] == 0 and first['scene'] == 1 and
                  first['ticks'] < 2 * 65536 and later['audio'] == 'running')
        self.result(ok, 'Replay: the show again from order {} scene {} at {:.2f} s, on to {:.2f} s'
                    .format((first or {}).get('order'), (first or {}).get('scene'),
                            (first or {}).get('ticks', 0) / 65536,
                            (later or {}).get('ticks', 0) / 65536))
        # The landing frames against the native ones (after the keys, so that
        # the page does not play on while the native frames are made).
        for key, where in checks if native_at else []:
            native = native_at(where['fps'])
            # The state after frame N - 1 of the fixed-rate run.
            number = where['frame'] - 1
            expect = native[number] if number < len(native) else None
            self.result(where['hash'] == expect,
                        f'{key} to order {where["order"]}: the landing frame {number} is '
                        f'{where["hash"]}, natively {expect}')

    def replayed(self, native, seconds=100):
        """?shot&replay: after a run to `seconds` the show starts again, as
        Replay does; the second run's frames must be the native ones."""
        fps = self.args.fps
        browser = Browser(self.args.chromium,
                          self.url(f'shot={seconds}&fps={fps}&hashes&replay&report=replayed'),
                          self.work)
        try:
            state = wait_for(os.path.join(self.reports, 'replayed.json'), browser,
                             self.args.timeout)
        finally:
            browser.close()
        if state is None or 'hashes' not in state:
            self.result(False, 'replayed: the page sent no hashes')
            return
        web = state['hashes'].splitlines()
        differ = [w for w, n in zip(web, native) if not same_frame(w, n)]
        self.result(bool(web) and len(web) <= len(native) and not differ,
                    f'replayed: {len(web)} frames of the show after a run to {seconds} s and a '
                    f'new start, {len(differ)} differ from native')


def same_frame(web_line, native_line):
    """Whether two lines "frame N SECONDS HASH" (the page's and
    bench_frame_hashes') name the same frame with the same hash. The printed
    music time is left out: the page rounds it with toFixed, which takes a
    tie such as 256.4453125 up where printf's %.6f takes it to the even
    digit, so equal frames can print different times."""
    w, n = web_line.split(), native_line.split()
    return len(w) == 4 and len(n) == 4 and (w[0], w[1], w[3]) == (n[0], n[1], n[3])


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--site', required=True)
    ap.add_argument('--velmora', required=True)
    ap.add_argument('--data', required=True)
    ap.add_argument('--chromium', default='chromium')
    ap.add_argument('--fps', type=int, default=60)
    ap.add_argument('--times', help='comma-separated rising music times (default: one per scene)')
    ap.add_argument('--timeout', type=float, default=600, help='seconds to wait for each still')
    ap.add_argument('--work', help='folder for the stills (default: a temporary one)')
    ap.add_argument('--only', choices=['stills', 'live', 'missing', 'jumps', 'hashes'])
    ap.add_argument('--hashes', metavar='TOOL',
                    help='bench_frame_hashes of the native build: compare every frame too')
    args = ap.parse_args()
    times = [float(t) for t in args.times.split(',')] if args.times else DEFAULT_TIMES
    work = args.work or tempfile.mkdtemp(prefix='velmora-web-')
    # Reports of an earlier run in the same folder would be read as this run's
    # before the page writes its own.
    shutil.rmtree(os.path.join(work, 'reports'), ignore_errors=True)
    os.makedirs(os.path.join(work, 'reports'), exist_ok=True)
    # A copy of the site, so that the missing-data folders stay out of the build.
    site = os.path.join(work, 'site')
    shutil.rmtree(site, ignore_errors=True)
    shutil.copytree(args.site, site)
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        port = s.getsockname()[1]
    server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), 'serve.py'),
                               '--root', site, '--port', str(port), '--quiet',
                               '--reports', os.path.join(work, 'reports')],
                              stdout=subprocess.DEVNULL)
    time.sleep(0.5)
    run = Run(args, work, port)
    try:
        if args.only in (None, 'missing'):
            run.missing(site)
        if args.only in (None, 'live'):
            run.live()
        if args.only in (None, 'jumps'):
            # The hashes of the frames the jumps land on: the frame number,
            # the music time and the hash, as bench_frame_hashes prints them.
            def native_at(fps):
                return [line.split()[3] for line in run.native_hashes(fps)]
            run.jumps(native_at if args.hashes else None)
        if args.only in (None, 'stills'):
            run.stills(times)
        if args.only in (None, 'hashes') and args.hashes:
            run.hashes()
            run.replayed(run.native_hashes(args.fps))
    finally:
        server.terminate()
        server.wait()
    print(f'{run.passed} passed, {run.failed} failed')
    return 0 if run.failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
