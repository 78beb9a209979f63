// The music in the audio thread: the module played by libopenmpt (the
// WebAssembly build that the chiptune3 package ships), rendered in slices of
// 64 frames as the native sound kit renders them. After each whole read the
// replay's order and row are logged at the read's first frame, and the log
// goes to the page with the context frame at which the module's frame 0
// would be played, so that the page can tell the position of any frame it
// hears. A seek (a jump, a replay) starts a new epoch of the log.
import libopenmptPromise from './libopenmpt.worklet.js';

const SLICE = 64;
const STEREO_SEPARATION = 2; // OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT
const INTERPOLATION = 3;     // OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH

let lib = null;
const ready = libopenmptPromise().then(m => { lib = m; });

// A metadata value of the module as a string; key in ASCII (the audio
// thread has no TextEncoder).
function metadata(module, key) {
  const k = lib._malloc(key.length + 1);
  for (let i = 0; i < key.length; ++i) lib.HEAPU8[k + i] = key.charCodeAt(i);
  lib.HEAPU8[k + key.length] = 0;
  const v = lib._openmpt_module_get_metadata(module, k);
  lib._free(k);
  const text = v ? lib.UTF8ToString(v) : '';
  if (v) lib._openmpt_free_string(v);
  return text;
}

class VelmoraMusic extends AudioWorkletProcessor {
  constructor() {
    super();
    this.module = 0;
    this.paused = false;
    this.epoch = 0;
    this.port.onmessage = e => this.message(e.data);
  }

  async message(msg) {
    if (msg.cmd === 'load') {
      try {
        await ready;
        this.load(msg);
      } catch (e) {
        this.port.postMessage({ cmd: 'error', text: String(e && e.message || e) });
      }
    } else if (msg.cmd === 'pause') {
      this.paused = msg.paused;
    } else if (msg.cmd === 'seek' && this.module) {
      this.seek(msg.order, msg.frame, msg.epoch);
    }
  }

  load({ bytes, separation, interpolation }) {
    const data = new Uint8Array(bytes);
    const file = lib._malloc(data.length);
    lib.HEAPU8.set(data, file);
    const module = lib._openmpt_module_create_from_memory(file, data.length, 0, 0, 0);
    lib._free(file);
    // What the native sound kit takes: an XM module with an order list.
    const why = !module ? 'not a readable module'
      : metadata(module, 'type') !== 'xm' ? 'not an XM module'
      : lib._openmpt_module_get_num_orders(module) <= 0 ? 'no orders' : '';
    if (why) {
      if (module) lib._openmpt_module_destroy(module);
      this.port.postMessage({ cmd: 'error', text: why });
      return;
    }
    this.module = module;
    lib._openmpt_module_set_repeat_count(module, -1);
    lib._openmpt_module_set_render_param(module, STEREO_SEPARATION, separation);
    lib._openmpt_module_set_render_param(module, INTERPOLATION, interpolation);
    this.left = lib._malloc(4 * SLICE);
    this.right = lib._malloc(4 * SLICE);
    this.rendered = 0;     // module frames rendered
    // The context frame of module frame 0 (negative after a seek ahead),
    // known at the first output.
    this.startFrame = null;
    this.ahead = { l: new Float32Array(SLICE), r: new Float32Array(SLICE), used: SLICE };
    this.discard = { l: new Float32Array(SLICE), r: new Float32Array(SLICE) };
    this.port.postMessage({ cmd: 'loaded', rate: sampleRate,
                            orders: lib._openmpt_module_get_num_orders(module) });
  }

  // n frames (at most a slice) into l and r from index at, logging the
  // position after a whole read at its first frame.
  read(l, r, at, n, log) {
    const got = lib._openmpt_module_read_float_stereo(this.module, sampleRate, n,
                                                       this.left, this.right);
    if (got > 0) {
      l.set(lib.HEAPF32.subarray(this.left >> 2, (this.left >> 2) + got), at);
      r.set(lib.HEAPF32.subarray(this.right >> 2, (this.right >> 2) + got), at);
    }
    if (got === n) {
      log.push(this.rendered, (lib._openmpt_module_get_current_order(this.module) & 255) << 8 |
                              (lib._openmpt_module_get_current_row(this.module) & 255));
    }
    this.rendered += n;
  }

  // The next slice into this.ahead.
  renderSlice(log) {
    this.ahead.l.fill(0);
    this.ahead.r.fill(0);
    this.read(this.ahead.l, this.ahead.r, 0, SLICE, log);
    this.ahead.used = 0;
  }

  // Replay from the start of `order`, the module's clock set so that the
  // next frame played is `frame`, as the native sound kit's seek: from the
  // order's start, on the grid of slices a straight run renders in, up to
  // the slice that holds `frame`, kept as the slice rendered ahead.
  seek(order, frame, epoch) {
    const seconds = lib._openmpt_module_set_position_order_row(this.module, order, 0);
    let start = Math.round(seconds * sampleRate);
    if (start > frame) start = frame;
    if (start < 0) start = 0;
    this.rendered = start;
    const log = [start, (order & 255) << 8];
    const slice0 = Math.floor(frame / SLICE) * SLICE;
    this.ahead.l.fill(0);
    this.ahead.r.fill(0);
    if (start > slice0) {
      this.read(this.ahead.l, this.ahead.r, start - slice0, slice0 + SLICE - start, log);
    } else {
      const part = (SLICE - start % SLICE) % SLICE;
      if (part) this.read(this.discard.l, this.discard.r, 0, part, log);
      while (this.rendered < slice0) this.read(this.discard.l, this.discard.r, 0, SLICE, log);
      this.read(this.ahead.l, this.ahead.r, 0, SLICE, log);
    }
    this.ahead.used = frame - slice0;
    this.epoch = epoch;
    this.startFrame = null;
    this.paused = false;
    this.port.postMessage({ cmd: 'seeked', epoch, log });
  }

  process(inputs, outputs) {
    if (!this.module || this.paused) return true;
    const out = outputs[0];
    const n = out[0].length;
    // The module frame played first here: the next one of the slice ahead.
    if (this.startFrame === null)
      this.startFrame = currentFrame - (this.rendered - SLICE + this.ahead.used);
    const log = [];
    for (let done = 0; done < n;) {
      if (this.ahead.used === SLICE) this.renderSlice(log);
      const k = Math.min(n - done, SLICE - this.ahead.used);
      out[0].set(this.ahead.l.subarray(this.ahead.used, this.ahead.used + k), done);
      if (out[1]) out[1].set(this.ahead.r.subarray(this.ahead.used, this.ahead.used + k), done);
      this.ahead.used += k;
      done += k;
    }
    // The next slice too, so that the position of the next frame is known.
    if (this.ahead.used === SLICE) this.renderSlice(log);
    this.port.postMessage({ cmd: 'log', log, startFrame: this.startFrame, epoch: this.epoch });
    return true;
  }
}

registerProcessor('velmora-music', VelmoraMusic);
