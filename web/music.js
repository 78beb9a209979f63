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
  static async start(bytes) {
    let ctx;
    try {
      ctx = new AudioContext({ latencyHint: 'interactive', sampleRate: RATE });
    } catch (e) {
      ctx = new AudioContext({ latencyHint: 'interactive' }); // a rate the browser cannot do
    }
    await ctx.audioWorklet.addModule(new URL('./music.worklet.js', import.meta.url));
    const node = new AudioWorkletNode(ctx, 'velmora-music', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    node.connect(ctx.destination);
    const music = new Music(ctx, node);
    await new Promise((resolve, reject) => {
      music.loaded = resolve;
      music.failed = reject;
      node.port.postMessage({ cmd: 'load', bytes: bytes.slice().buffer,
                              separation: SEPARATION, interpolation: INTERPOLATION });
    });
    await ctx.resume();
    return music;
  }

  constructor(ctx, node) {
    this.ctx = ctx;
    this.node = node;
    this.rate = ctx.sampleRate;
    this.frames = [];    // module frame where each logged position begins
    this.positions = [];
    this.startFrame = -1;
    this.heard = 0;      // never goes backwards
    node.port.onmessage = e => this.message(e.data);
  }

  message(msg) {
    if (msg.cmd === 'loaded') {
      this.rate = msg.rate;
      this.loaded();
    } else if (msg.cmd === 'error') {
      this.failed(new Error(msg.text));
    } else if (msg.cmd === 'log') {
      this.startFrame = msg.startFrame;
      for (let i = 0; i < msg.log.length; i += 2) {
        const p = msg.log[i + 1];
        if (this.positions.length && this.positions[this.positions.length - 1] === p) continue;
        this.frames.push(msg.log[i]);
        this.positions.push(p);
      }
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
    if (this.startFrame >= 0) {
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

  pause(paused) {
    if (paused) this.ctx.suspend(); else this.ctx.resume();
  }

  stop() {
    this.node.port.postMessage({ cmd: 'pause', paused: true });
    this.ctx.close();
  }
}
