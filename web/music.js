// The music clock of the live show: the worklet (music.worklet.js) plays the
// module and logs where each position begins; the clock is the frame that
// the output is playing now (the AudioContext's output timestamp, which
// allows for the output latency), and the position is the one logged at or
// before that frame.

// The native sound kit's defaults: 48000 Hz, stereo separation 100 %,
// 8-tap interpolation.
const RATE = 48000;
const SEPARATION = 100;
const INTERPOLATION = 8;

export class Music {
  // The module loaded into the audio thread before the user's gesture, so
  // that a broken one is known at once; the context stays suspended until
  // start(). Rejects with { stage: 'init' | 'load', text }.
  static async open(bytes) {
    let ctx, node;
    try {
      try {
        ctx = new AudioContext({ latencyHint: 'interactive', sampleRate: RATE });
      } catch (e) {
        ctx = new AudioContext({ latencyHint: 'interactive' }); // a rate the browser cannot do
      }
      await ctx.audioWorklet.addModule(new URL('./music.worklet.js', import.meta.url));
      node = new AudioWorkletNode(ctx, 'velmora-music', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      node.connect(ctx.destination);
    } catch (e) {
      if (ctx) ctx.close();
      throw { stage: 'init', text: String(e && e.message || e) };
    }
    const music = new Music(ctx, node);
    try {
      await new Promise((resolve, reject) => {
        music.loaded = resolve;
        music.failed = reject;
        node.port.postMessage({ cmd: 'load', bytes: bytes.slice().buffer,
                                separation: SEPARATION, interpolation: INTERPOLATION });
      });
    } catch (e) {
      ctx.close();
      throw { stage: 'load', text: e.message };
    }
    return music;
  }

  constructor(ctx, node) {
    this.ctx = ctx;
    this.node = node;
    this.rate = ctx.sampleRate;
    this.orders = 0;
    this.epoch = 0;      // of the worklet's log: one more at each seek
    this.frames = [];    // module frame where each logged position begins
    this.positions = [];
    this.startFrame = null;
    this.heard = 0;      // never goes backwards, but for a seek
    this.seeking = false;
    node.port.onmessage = e => this.message(e.data);
  }

  // The sound starts (after the user's gesture).
  async start() {
    await this.ctx.resume();
  }

  message(msg) {
    if (msg.cmd === 'loaded') {
      this.rate = msg.rate;
      this.orders = msg.orders;
      this.loaded();
    } else if (msg.cmd === 'error') {
      this.failed(new Error(msg.text));
    } else if (msg.cmd === 'seeked' && msg.epoch === this.epoch) {
      this.seeking = false;
      this.append(msg.log);
    } else if (msg.cmd === 'log' && msg.epoch === this.epoch && !this.seeking) {
      this.startFrame = msg.startFrame;
      this.append(msg.log);
    }
  }

  append(log) {
    for (let i = 0; i < log.length; i += 2) {
      const p = log[i + 1];
      if (this.positions.length && this.positions[this.positions.length - 1] === p) continue;
      this.frames.push(log[i]);
      this.positions.push(p);
    }
  }

  // The context time being heard now, in seconds.
  heardTime() {
    const ts = this.ctx.getOutputTimestamp ? this.ctx.getOutputTimestamp() : null;
    if (ts && ts.contextTime > 0 && this.ctx.state === 'running') {
      const t = ts.contextTime + (performance.now() - ts.performanceTime) / 1000;
      return Math.min(t, this.ctx.currentTime);
    }
    return this.ctx.currentTime - (this.ctx.outputLatency || 0) - (this.ctx.baseLatency || 0);
  }

  // { frame, rate, position } of the sound being heard.
  now() {
    if (this.startFrame !== null) {
      const frame = Math.floor(this.heardTime() * this.rate) - this.startFrame;
      if (frame > this.heard) this.heard = frame;
    }
    let lo = 0, hi = this.frames.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (this.frames[mid] <= this.heard) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return { frame: this.heard, rate: this.rate, position: found < 0 ? 0 : this.positions[found] };
  }

  // False from a seek until the worklet has done it.
  ready() { return !this.seeking; }

  // Replay from the start of `order`, the clock standing at module frame
  // `frame` until the sound from there is heard (as the native kit's seek).
  seek(order, frame) {
    ++this.epoch;
    this.seeking = true;
    this.frames = [];
    this.positions = [];
    this.startFrame = null;
    this.heard = frame;
    if (this.ctx.state === 'suspended') this.ctx.resume();
    this.node.port.postMessage({ cmd: 'seek', order, frame, epoch: this.epoch });
  }

  // The output holds (silence, the clock stands): an unseen run, the end.
  hold() {
    this.node.port.postMessage({ cmd: 'pause', paused: true });
  }

  pause(paused) {
    if (paused) this.ctx.suspend(); else this.ctx.resume();
  }
}
