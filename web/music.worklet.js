// The music in the audio thread: the module played by libopenmpt (the
// WebAssembly build that the chiptune3 package ships), rendered in slices of
// 64 frames as the native sound kit renders them. After each whole slice the
// replay's order and row are logged at the slice's first frame, and the log
// goes to the page with the context frame at which the module's first frame
// is played, so that the page can tell the position of any frame it hears.
import libopenmptPromise from './libopenmpt.worklet.js';

const SLICE = 64;
const STEREO_SEPARATION = 2; // OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT
const INTERPOLATION = 3;     // OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH

let lib = null;
const ready = libopenmptPromise().then(m => { lib = m; });

class VelmoraMusic extends AudioWorkletProcessor {
  constructor() {
    super();
    this.module = 0;
    this.paused = false;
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
    }
  }

  load({ bytes, separation, interpolation }) {
    const data = new Uint8Array(bytes);
    const file = lib._malloc(data.length);
    lib.HEAPU8.set(data, file);
    this.module = lib._openmpt_module_create_from_memory(file, data.length, 0, 0, 0);
    lib._free(file);
    if (!this.module) {
      this.port.postMessage({ cmd: 'error', text: 'not a readable module' });
      return;
    }
    lib._openmpt_module_set_repeat_count(this.module, -1);
    lib._openmpt_module_set_render_param(this.module, STEREO_SEPARATION, separation);
    lib._openmpt_module_set_render_param(this.module, INTERPOLATION, interpolation);
    this.left = lib._malloc(4 * SLICE);
    this.right = lib._malloc(4 * SLICE);
    this.rendered = 0;     // module frames rendered
    this.startFrame = -1;  // context frame of the module's first frame
    this.ahead = { l: new Float32Array(SLICE), r: new Float32Array(SLICE), used: SLICE };
    this.port.postMessage({ cmd: 'loaded', rate: sampleRate });
  }

  // One slice into this.ahead, logging the position after it.
  renderSlice(log) {
    const got = lib._openmpt_module_read_float_stereo(this.module, sampleRate, SLICE,
                                                       this.left, this.right);
    const l = this.ahead.l, r = this.ahead.r;
    l.fill(0);
    r.fill(0);
    if (got > 0) {
      l.set(lib.HEAPF32.subarray(this.left >> 2, (this.left >> 2) + got));
      r.set(lib.HEAPF32.subarray(this.right >> 2, (this.right >> 2) + got));
    }
    if (got === SLICE) {
      const position = (lib._openmpt_module_get_current_order(this.module) & 255) << 8 |
                       (lib._openmpt_module_get_current_row(this.module) & 255);
      log.push(this.rendered, position);
    }
    this.rendered += SLICE;
    this.ahead.used = 0;
  }

  process(inputs, outputs) {
    if (!this.module || this.paused) return true;
    const out = outputs[0];
    const n = out[0].length;
    if (this.startFrame < 0) this.startFrame = currentFrame;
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
    this.port.postMessage({ cmd: 'log', log, startFrame: this.startFrame });
    return true;
  }
}

registerProcessor('velmora-music', VelmoraMusic);
