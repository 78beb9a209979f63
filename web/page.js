// The page around the WebAssembly show: fetches the data, runs the scene
// loops once per animation frame on the music clock, paints the canvas.
//
// Query: ?data=URL     another folder holding super.sex and muzo.xm
//        ?shot=S&fps=N offline: the show from the start at N frames a second
//                      (default 60) without sound, up to music time S; the
//                      last frame stays on the canvas
//        ?bench        frame times per scene on the page
//        &hashes       (with ?shot) a hash of every frame in the report
//        &replay       (with ?shot) at the last time the show starts again
//                      (as Replay does) and runs to the times once more;
//                      only that second run is reported
//        &report=NAME  (with ?shot) the finished frame is sent to the
//                      serving script, which writes NAME.rgb

import { Music } from './music.js';

const RATE = 48000;
const SCENES = 11;
const params = new URLSearchParams(location.search);
const dataUrl = (params.get('data') || 'data').replace(/\/+$/, '');
const canvas = document.getElementById('screen');
const ctx = canvas.getContext('2d');
const image = ctx.createImageData(400, 300);
const output = [];
let M = null;

function show(id, on = true) { document.getElementById(id).hidden = !on; }

function fail(text) {
  document.getElementById('message').textContent = text;
  show('start', false);
  show('failure');
  document.title = 'velmora: failed';
  window.velmoraState = { failed: true, message: text };
  report({ failed: true, message: text });
}

async function fetchBytes(url) {
  try {
    const r = await fetch(url);
    return r.ok ? new Uint8Array(await r.arrayBuffer()) : null;
  } catch (e) {
    return null;
  }
}

// When each position (order << 8 | row) begins, in sample frames at RATE:
// the sound kit's offline replay as velmora-kit xminfo --rows reports it
// (the kit places positions on 64-frame slices).
function parseRows(text) {
  const frames = [], positions = [], rows = [];
  for (const line of text.split('\n')) {
    const m = /^\s+order (\d+) row (\d+) at ([0-9.]+) s/.exec(line);
    if (!m) continue;
    const order = Number(m[1]), row = Number(m[2]);
    frames.push(Math.round(Number(m[3]) * RATE / 64) * 64);
    positions.push((order & 255) << 8 | (row & 255));
    rows[order] = Math.max(rows[order] || 0, row + 1);
  }
  return { frames, positions, rows };
}

// The position at a frame: the newest change at or before it, 0 before any.
function positionAt(rows, frame) {
  let lo = 0, hi = rows.frames.length - 1, found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (rows.frames[mid] <= frame) { found = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return found < 0 ? 0 : rows.positions[found];
}

function paint() {
  const p = M._web_canvas();
  image.data.set(M.HEAPU8.subarray(p, p + 400 * 300 * 4));
  ctx.putImageData(image, 0, 0);
}

// Frame times of each scene, in milliseconds.
const times = Array.from({ length: SCENES }, () => []);
function timed(position, ticks, escape) {
  const t0 = performance.now();
  const drawn = M._web_step(position, ticks, escape ? 1 : 0);
  const ms = performance.now() - t0;
  const s = M._web_scene();
  if (drawn && s >= 0 && s < SCENES) times[s].push(ms);
  return drawn;
}
function benchText() {
  const lines = [];
  for (let s = 0; s < SCENES; ++s) {
    const t = times[s].slice().sort((a, b) => a - b);
    if (!t.length) { lines.push(`scene ${s + 1}: frames 0`); continue; }
    const at = q => t[Math.min(t.length - 1, Math.floor(t.length * q))];
    lines.push(`scene ${s + 1}: frames ${t.length}, median ${at(0.5).toFixed(3)} ms, ` +
               `p95 ${at(0.95).toFixed(3)} ms, max ${t[t.length - 1].toFixed(3)} ms`);
  }
  return lines.join('\n');
}
function showBench() {
  if (!params.has('bench')) return;
  const el = document.getElementById('bench');
  el.textContent = benchText();
  show('bench');
}

// Sends a result to the serving script (only with &report=NAME): the
// pixels, when given, before the state, so that a reader seeing the state
// finds them.
async function reportAs(name, body, bytes) {
  const q = `report?name=${encodeURIComponent(name)}`;
  if (bytes) await fetch(`${q}&kind=rgb`, { method: 'POST', body: bytes });
  await fetch(`${q}&kind=json`, { method: 'POST', body: JSON.stringify(body) });
}
function report(body) {
  if (params.get('report')) reportAs(params.get('report'), body);
}

// The frame as red, green, blue bytes.
function rgbFrame() {
  const p = M._web_canvas();
  const rgba = M.HEAPU8.subarray(p, p + 400 * 300 * 4);
  const rgb = new Uint8Array(400 * 300 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4) {
    rgb[j++] = rgba[i]; rgb[j++] = rgba[i + 1]; rgb[j++] = rgba[i + 2];
  }
  return rgb;
}

// ?shot=S (or a rising list S1,S2,...): the first frame whose music time
// reaches each S; with &report=NAME each is sent as NAME-K (K from 0).
function runShot(rows) {
  const fps = Math.max(1, Math.floor(Number(params.get('fps')) || 60));
  const targets = params.get('shot').split(',').map(Number);
  let n = 0, next = 0;
  // &hashes: a hash of every frame, for a comparison over the whole run.
  let hashes = params.has('hashes') ? [] : null;
  // &replay: a first run to the last time, unreported.
  let first = params.has('replay');
  const begin = performance.now();
  const state = reached => ({ reached, frames: n, seconds: M._web_seconds(),
                              scene: M._web_scene() + 1,
                              wall: (performance.now() - begin) / 1000 });
  const finish = reached => {
    paint();
    showBench();
    const last = { ...state(reached), shots: next, bench: benchText() };
    if (hashes) last.hashes = hashes.join('\n');
    window.velmoraState = last;
    document.title = reached ? 'velmora: shot' : 'velmora: the show ended first';
    report(last);
  };
  const chunk = () => {
    const until = performance.now() + 40;
    while (performance.now() < until) {
      // Frame n starts at sample frame n x RATE / fps, as offline natively.
      const handed = Math.floor(n * RATE / fps);
      const drawn = timed(positionAt(rows, handed), M._web_ticks(handed, RATE), false);
      if (drawn && hashes) {
        const h = (M._web_frame_hash() >>> 0).toString(16).padStart(8, '0');
        // The time is for people reading the list; toFixed rounds ties away
        // from zero where printf rounds them to even, so the browser test
        // compares the frame numbers and hashes only.
        hashes.push(`frame ${n} ${M._web_seconds().toFixed(6)} ${h}`);
      }
      ++n;
      if (!drawn) return finish(false);
      while (next < targets.length && M._web_seconds() >= targets[next]) {
        if (params.get('report') && !first)
          reportAs(`${params.get('report')}-${next}`, state(true), rgbFrame());
        ++next;
      }
      if (next >= targets.length && first) {
        first = false;
        M._web_replay();
        n = next = 0;
        if (hashes) hashes = [];
      } else if (next >= targets.length) {
        return finish(true);
      }
    }
    setTimeout(chunk, 0);
  };
  chunk();
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

// The live show on the music clock. Left and Right jump an order back and
// forward through the checkpoints (when rows.txt gives the fixed-rate run's
// positions); Escape ends the show, and Replay starts it again.
function runLive(clock, rows) {
  const fps = M._web_jump_fps();
  let escape = false, paused = false;
  // 'play', 'unseen' (a jump's run to its order), 'seek' (the music moving
  // to where the show landed) or 'ended'.
  let mode = 'play';
  let frames = 0, jumps = 0, replays = 0, landed = null, lastBench = 0;
  const begin = performance.now();

  const end = () => {
    clock.hold();
    mode = 'ended';
    showBench();
    show('ended');
    document.title = 'velmora: ended';
    window.velmoraState = { ended: true, frames, jumps, replays, landed, bench: benchText(),
                            wallSeconds: (performance.now() - begin) / 1000 };
    report(window.velmoraState);
  };
  // The show stands on the frame a jump lands on: the music goes on from
  // there, replayed from the restored checkpoint's order.
  const land = () => {
    paint();
    const frame = M._web_jump_frame();
    ++jumps;
    landed = { order: M._web_order(), scene: M._web_scene() + 1, frame, fps,
               from: M._web_jump_from_order(),
               hash: (M._web_frame_hash() >>> 0).toString(16).padStart(8, '0'),
               ticks: M._web_ticks(Math.floor(frame * RATE / fps), RATE) };
    clock.seek(landed.from, Math.floor(frame * clock.rate / fps));
    mode = 'seek';
  };
  const jump = direction => {
    if (mode !== 'play' || !rows) return;
    const how = M._web_jump(direction);
    if (!how) return;
    paused = false; // a jump ends a pause
    clock.hold();
    if (how === 1) land();
    else mode = 'unseen';
  };
  // Frames of the unseen run, at the fixed rate, for about 40 ms; then its
  // progress on the canvas.
  const unseen = () => {
    const until = performance.now() + 40;
    let position = 0;
    while (performance.now() < until) {
      const handed = Math.floor(M._web_jump_frame() * RATE / fps);
      position = positionAt(rows, handed);
      const how = M._web_unseen_step(position, M._web_ticks(handed, RATE));
      if (how === 0) return end();
      if (how === 2) return land();
    }
    M._web_progress(position, rows.rows[position >> 8] || 0);
    paint();
  };

  addEventListener('keydown', e => {
    if (e.key === 'Escape') escape = true;
    else if (e.key === ' ') {
      if (mode === 'play') { paused = !paused; clock.pause(paused); }
      e.preventDefault();
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      jump(e.key === 'ArrowLeft' ? -1 : 1);
      e.preventDefault();
    } else if (e.key === 'f' || e.key === 'F' || e.key === 'F11') {
      toggleFullscreen();
      e.preventDefault();
    }
  });
  document.getElementById('replay').onclick = () => {
    if (mode !== 'ended') return;
    show('ended', false);
    document.title = 'velmora';
    M._web_replay();
    ++replays;
    escape = paused = false;
    clock.seek(0, 0);
    mode = 'seek';
    requestAnimationFrame(frame);
  };

  const frame = () => {
    if (mode === 'ended') return;
    if (mode === 'unseen' && escape) {
      M._web_stop(); // Escape ends the show from the unseen run too
      mode = 'play';
    }
    if (mode === 'unseen') {
      unseen();
      requestAnimationFrame(frame);
      return;
    }
    if (mode === 'seek') {
      if (!clock.ready()) {
        // Escape before the music has moved: the show ends without another frame.
        if (!escape) { requestAnimationFrame(frame); return; }
        M._web_stop();
      }
      mode = 'play';
    }
    if (paused && !escape) { requestAnimationFrame(frame); return; }
    if (paused) M._web_stop(); // a paused show has no frame to finish
    const { position, frame: heard, rate } = clock.now();
    const ticks = M._web_ticks(heard, rate);
    const drawn = timed(position, ticks, escape);
    escape = false;
    if (!drawn) return end();
    paint();
    ++frames;
    window.velmoraState = { live: true, frames, seconds: M._web_seconds(), order: M._web_order(),
                            scene: M._web_scene() + 1, ticks, audio: clock.ctx.state,
                            rate, jumps, replays, landed,
                            wallSeconds: (performance.now() - begin) / 1000 };
    const now = performance.now();
    if (now - lastBench > 1000) {
      lastBench = now;
      showBench();
      report(window.velmoraState);
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// The native demo's start-up lines and a fatal message after them.
function fatal(message) {
  fail(`${output.join('\n')}\n${message}`.trim());
}

async function main() {
  document.getElementById('fullscreen').onclick = e => { e.preventDefault(); toggleFullscreen(); };
  try {
    M = await createVelmora({
      print: line => output.push(line),
      printErr: line => output.push(line),
    });
  } catch (e) {
    fail(`velmora: the WebAssembly module did not start: ${e}`);
    return;
  }
  const shot = params.has('shot');
  const [library, module, rowsText] = await Promise.all([
    fetchBytes(`${dataUrl}/super.sex`), fetchBytes(`${dataUrl}/muzo.xm`),
    fetch(`${dataUrl}/rows.txt`).then(r => (r.ok ? r.text() : ''), () => '')]);
  const rows = parseRows(rowsText);
  M._web_begin();
  // The module is opened and loaded before the library, as natively, and
  // before the Start button; the messages are the native demo's.
  if (!module) return fatal('[IMS ERROR]: could not open');
  let music = null;
  if (!shot) {
    try {
      music = await Music.open(module);
    } catch (e) {
      console.error(`velmora: the music: ${e.text}`);
      return fatal(e.stage === 'init' ? 'could not init' : '[IMS ERROR]: could not load');
    }
  }
  if (library) M.FS.writeFile('super.sex', library);
  try {
    M._web_load();
  } catch (e) {
    if (music) music.ctx.close();
    fail(output.join('\n') || String(e));
    return;
  }
  M._web_start(music ? music.orders : rows.rows.length);
  if (shot) {
    if (!rows.frames.length) {
      fail(`?shot needs ${dataUrl}/rows.txt, the module's positions as ` +
           '"velmora-kit xminfo muzo.xm --rows" prints them (scripts/web writes it)');
      return;
    }
    runShot(rows);
    return;
  }
  // The first picture under the start button: browsers let sound start only
  // after a gesture.
  timed(0, 0, false);
  paint();
  show('start');
  window.velmoraState = { waiting: true };
  document.getElementById('play').onclick = async () => {
    show('start', false);
    await music.start();
    runLive(music, rows.frames.length ? rows : null);
  };
  if (params.has('autostart')) document.getElementById('play').click();
}

main();
