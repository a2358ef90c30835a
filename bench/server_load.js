#!/usr/bin/env node
// The load driver: starts the orvane-server program as a separate process
// (flat world, offline, creative, no plug-ins), lets N offline 1.8.9 bots
// join at a set rate from worker processes, walk small circles sending a
// position every 50 ms, and leave; then prints what it saw: joins, kicks
// with their reasons, join and first-chunk latency, packets and bytes the
// server sent, the server's CPU, context switches, peak memory and its own
// tick meter. With --rounds above 1 it is a churn soak: the same bots join,
// walk and leave again, round after round, against the one server process.
//
//   node bench/server_load.js --server build-rel/bin/orvane-server --bots 300
//   node bench/server_load.js --server ... --bots 100 --join-rate 50 --walk 60 --rounds 12
//   node bench/server_load.js --port 25565 --bots 100   (a server already running)
//
// The bots speak the protocol themselves (framing, compression, keep-alive
// answers, movement) so one worker process carries a few hundred of them.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

// ---------------------------------------------------------------- settings

function parseArgs(argv) {
  const o = {
    server: null, host: '127.0.0.1', port: 0, bots: 100, joinRate: 50, walk: 60, view: 10,
    workers: 0, rounds: 1, pause: 5, meterSecs: 10, workerThreads: 0, json: null, keep: false,
    serverArgs: [], label: '', perf: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    switch (a) {
      case '--server': o.server = next(); break;
      case '--host': o.host = next(); break;
      case '--port': o.port = Number(next()); break;
      case '--bots': o.bots = Number(next()); break;
      case '--join-rate': o.joinRate = Number(next()); break;
      case '--walk': o.walk = Number(next()); break;
      case '--view': o.view = Number(next()); break;
      case '--workers': o.workers = Number(next()); break;
      case '--rounds': o.rounds = Number(next()); break;
      case '--pause': o.pause = Number(next()); break;
      case '--meter-secs': o.meterSecs = Number(next()); break;
      case '--worker-threads': o.workerThreads = Number(next()); break;
      case '--json': o.json = next(); break;
      case '--label': o.label = next(); break;
      case '--keep': o.keep = true; break;
      case '--perf': o.perf = next(); break;  // perf record output file for the walk phase
      case '--server-arg': o.serverArgs.push(next()); break;
      case '--help':
        process.stdout.write(fs.readFileSync(__filename, 'utf8').split('\n').slice(1, 16)
          .map((l) => l.replace(/^\/\/ ?/, '')).join('\n') + '\n' +
          'Options: --bots N --join-rate N/s --walk S --view N --workers N --rounds N --pause S\n' +
          '         --meter-secs S --worker-threads N --json FILE --label TEXT --keep --perf FILE\n');
        process.exit(0);
        break;
      default:
        throw new Error(`unknown option ${a}`);
    }
  }
  if (!o.server && !o.port) throw new Error('give --server PATH or --port N');
  if (!o.workers) o.workers = Math.max(1, Math.min(8, Math.ceil(o.bots / 150)));
  return o;
}

// ------------------------------------------------------------------ worker

// A tiny protocol-47 client: just enough to log in offline, count what
// arrives, answer keep-alives and walk.
function varintSize(v) { let n = 1; while (v >= 0x80) { v >>>= 7; n++; } return n; }
function writeVarint(buf, off, v) {
  v >>>= 0;
  while (v >= 0x80) { buf[off++] = (v & 0x7f) | 0x80; v >>>= 7; }
  buf[off++] = v;
  return off;
}
function readVarint(buf, off) {
  let v = 0, shift = 0, b;
  do {
    if (off >= buf.length) return null;
    b = buf[off++];
    v |= (b & 0x7f) << shift;
    shift += 7;
    if (shift > 35) throw new Error('varint too long');
  } while (b & 0x80);
  return [v >>> 0, off];
}
function readString(buf, off) {
  const r = readVarint(buf, off);
  if (!r) return ['', off];
  return [buf.toString('utf8', r[1], r[1] + r[0]), r[1] + r[0]];
}
function chatText(json) {
  try {
    const c = JSON.parse(json);
    const walk = (x) => (typeof x === 'string' ? x : (x.text || '') + (x.extra || []).map(walk).join(''));
    return walk(c).replace(/§./g, '');
  } catch { return json.replace(/§./g, ''); }
}

class Bot {
  constructor(index, opts, stats) {
    this.index = index; this.opts = opts; this.stats = stats;
    this.name = `Load${index}`;
    this.threshold = -1; this.state = 'login';
    this.pending = Buffer.alloc(0);
    this.kicked = null; this.joinedAt = 0; this.lastKeepAlive = 0; this.keepAlives = 0;
  }

  start(done) {
    this.done = done;
    this.began = Date.now();
    const s = net.connect({ host: this.opts.host, port: this.opts.port });
    this.socket = s;
    s.setNoDelay(true);
    s.on('connect', () => {
      const host = Buffer.from(this.opts.host);
      const hs = Buffer.alloc(32 + host.length);
      let o = writeVarint(hs, 0, 0x00);
      o = writeVarint(hs, o, 47);
      o = writeVarint(hs, o, host.length); host.copy(hs, o); o += host.length;
      hs.writeUInt16BE(this.opts.port, o); o += 2;
      o = writeVarint(hs, o, 2);
      this.sendRaw(hs.subarray(0, o));
      const name = Buffer.from(this.name);
      const ls = Buffer.alloc(8 + name.length);
      let p = writeVarint(ls, 0, 0x00);
      p = writeVarint(ls, p, name.length); name.copy(ls, p); p += name.length;
      this.sendRaw(ls.subarray(0, p));
    });
    s.on('data', (d) => this.onData(d));
    s.on('error', (e) => { this.error = e.code || e.message; });
    s.on('close', () => this.finish());
  }

  // Frames one packet (id + body already in `payload`) with the current compression.
  sendRaw(payload) {
    if (this.socket.destroyed) return;
    let frame;
    if (this.threshold >= 0) {
      // Below the threshold: data length 0 and the packet as it is.
      const inner = payload.length + 1;
      frame = Buffer.alloc(varintSize(inner) + inner);
      let o = writeVarint(frame, 0, inner);
      frame[o++] = 0;
      payload.copy(frame, o);
    } else {
      frame = Buffer.alloc(varintSize(payload.length) + payload.length);
      const o = writeVarint(frame, 0, payload.length);
      payload.copy(frame, o);
    }
    this.socket.write(frame);
  }

  onData(d) {
    this.stats.bytes += d.length;
    this.pending = this.pending.length ? Buffer.concat([this.pending, d]) : d;
    let off = 0;
    for (;;) {
      const r = readVarint(this.pending, off);
      if (!r) break;
      const [len, start] = r;
      if (start + len > this.pending.length) break;
      this.onFrame(this.pending.subarray(start, start + len));
      off = start + len;
      if (this.socket.destroyed) return;
    }
    this.pending = off === this.pending.length ? Buffer.alloc(0) : Buffer.from(this.pending.subarray(off));
  }

  onFrame(frame) {
    let body = frame;
    if (this.threshold >= 0) {
      const [dataLen, o] = readVarint(frame, 0);
      body = frame.subarray(o);
      if (dataLen !== 0) {
        // Compressed: only chunks and a few rare packets; look at the id after inflating.
        body = zlib.inflateSync(body);
      }
    }
    const [id, o] = readVarint(body, 0);
    this.stats.packets++;
    if (this.state === 'login') return this.onLogin(id, body, o);
    switch (id) {
      case 0x00: {  // keep-alive: answer at once with the same id
        const [kid] = readVarint(body, o);
        this.stats.keepAlives++;
        this.keepAlives++;
        this.lastKeepAlive = Date.now();
        const out = Buffer.alloc(6);
        const n = writeVarint(out, writeVarint(out, 0, 0x00), kid);
        this.sendRaw(out.subarray(0, n));
        break;
      }
      case 0x08: {  // position and look: the first one is the join
        if (this.joinedAt) break;
        this.joinedAt = Date.now();
        this.stats.joins.push(this.joinedAt - this.began);
        this.x = body.readDoubleBE(o); this.y = body.readDoubleBE(o + 8); this.z = body.readDoubleBE(o + 16);
        this.walkStart();
        break;
      }
      case 0x21: case 0x26:  // chunk column, chunk bulk
        if (!this.firstChunkAt) {
          this.firstChunkAt = Date.now();
          this.stats.firstChunks.push(this.firstChunkAt - this.began);
        }
        this.stats.chunkPackets++;
        break;
      case 0x40: {  // disconnect
        const [text] = readString(body, o);
        this.kicked = chatText(text);
        break;
      }
      default: break;
    }
  }

  onLogin(id, body, o) {
    if (id === 0x03) {  // set compression
      [this.threshold] = readVarint(body, o);
    } else if (id === 0x02) {  // login success
      this.state = 'play';
    } else if (id === 0x00) {  // login disconnect
      const [text] = readString(body, o);
      this.kicked = chatText(text);
    }
  }

  walkStart() {
    // A circle of radius 12 at walking speed (about 4.3 blocks a second), 20 moves a second.
    const cx = this.x - 12, cz = this.z;
    let angle = 0;
    const step = 4.3 / 20 / 12;
    const pos = Buffer.alloc(1 + 24 + 1);
    pos[0] = 0x04;
    this.walker = setInterval(() => {
      angle += step;
      pos.writeDoubleBE(cx + 12 * Math.cos(angle), 1);
      pos.writeDoubleBE(this.y, 9);
      pos.writeDoubleBE(cz + 12 * Math.sin(angle), 17);
      pos[25] = 1;
      this.sendRaw(pos);
    }, 50);
    this.leaveTimer = setTimeout(() => { this.leaving = true; this.socket.end(); }, this.opts.walk * 1000);
  }

  finish() {
    if (this.finished) return;
    this.finished = true;
    clearInterval(this.walker);
    clearTimeout(this.leaveTimer);
    const now = Date.now();
    if (this.kicked !== null) {
      this.stats.kicks.push({
        reason: this.kicked,
        after: this.joinedAt ? (now - this.joinedAt) / 1000 : -1,
        sinceKeepAlive: this.lastKeepAlive ? (now - this.lastKeepAlive) / 1000 : -1,
        keepAlives: this.keepAlives,
      });
    } else if (!this.leaving) {
      this.stats.lost.push({ error: this.error || 'closed', joined: !!this.joinedAt });
    }
    this.done();
  }
}

function runWorker() {
  let stats = freshStats();
  function freshStats() {
    return { bytes: 0, packets: 0, chunkPackets: 0, keepAlives: 0, joins: [], firstChunks: [], kicks: [], lost: [] };
  }
  // Counters go to the driver every second; lists at the end of a round. The
  // event loop's lag shows whether this worker keeps up with its bots.
  let lag = 0, expected = Date.now() + 100;
  const lagTimer = setInterval(() => {
    const now = Date.now();
    lag = Math.max(lag, now - expected);
    expected = now + 100;
  }, 100);
  const ticker = setInterval(() => {
    process.send({ type: 'tick', bytes: stats.bytes, packets: stats.packets, keepAlives: stats.keepAlives, lag });
    stats.bytes = 0; stats.packets = 0; stats.keepAlives = 0; lag = 0;
  }, 1000);
  process.on('message', (m) => {
    if (m.type === 'round') {
      let left = m.bots.length;
      if (left === 0) return process.send({ type: 'round-done', stats: stats });
      for (const [index, delay] of m.bots) {
        setTimeout(() => {
          new Bot(index, m.opts, stats).start(() => {
            if (--left === 0) {
              process.send({ type: 'round-done', stats });
              const keep = stats;
              stats = freshStats();
              stats.bytes = keep.bytes; stats.packets = keep.packets; stats.keepAlives = keep.keepAlives;
            }
          });
        }, Math.max(0, m.t0 + delay - Date.now()));
      }
    } else if (m.type === 'exit') {
      clearInterval(ticker);
      clearInterval(lagTimer);
      process.exit(0);
    }
  });
}

// ------------------------------------------------------------------ driver

function readProc(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const hz = 100;
  const out = { user: Number(f[11]) / hz, sys: Number(f[12]) / hz, vol: 0, invol: 0, threads: Number(f[17]) };
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  out.rssMiB = Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
  out.hwmMiB = Number(/VmHWM:\s+(\d+)/.exec(status)[1]) / 1024;
  // Context switches are counted per thread: add them up over every thread.
  for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const s = fs.readFileSync(`/proc/${pid}/task/${t}/status`, 'utf8');
      out.vol += Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(s)[1]);
      out.invol += Number(/nonvoluntary_ctxt_switches:\s+(\d+)/.exec(s)[1]);
    } catch { /* the thread ended meanwhile */ }
  }
  return out;
}

function percentile(values, q) {
  if (values.length === 0) return -1;
  const s = values.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

function loadavg() { return os.loadavg().map((v) => v.toFixed(2)).join(' '); }

function startServer(o) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-load-'));
  const toml = [
    'language = "en"',
    '[network]',
    'bind_address = "127.0.0.1:0"',
    `max_players = ${o.bots + 10}`,
    'online_mode = false',
    'max_unauthenticated_conns_per_ip = 0',
    '[world]',
    'level_type = "flat"',
    'gamemode = "creative"',
    `view_distance = ${o.view}`,
    'auto_save_interval_secs = 0',
    '[plugins]',
    'enabled = false',
    '[performance]',
    `worker_threads = ${o.workerThreads}`,
  ].join('\n') + '\n';
  fs.writeFileSync(path.join(dir, 'server.toml'), toml);
  // Every built-in plug-in off: each "--no-..." switch the program lists in its help.
  const help = childProcess.spawnSync(path.resolve(o.server), ['--help'], { encoding: 'utf8' }).stdout || '';
  const offSwitches = [...new Set([...help.matchAll(/^\s*(--no-[a-z-]+)/gm)].map((m) => m[1]))];
  const args = [...offSwitches, ...o.serverArgs];
  const env = Object.assign({}, process.env, {
    ORVANE_LOG: process.env.ORVANE_LOG || 'info,orvane_server::tick=debug',
    ORVANE_TICK_METER_SECS: String(o.meterSecs),
  });
  const child = childProcess.spawn(path.resolve(o.server), args, { cwd: dir, env, stdio: ['pipe', 'pipe', 'pipe'] });
  return { child, dir };
}

// "key=value" fields of a log line.
function logFields(line) {
  const f = {};
  for (const m of line.matchAll(/(\w+)=("(?:[^"\\]|\\.)*"|\S+)/g)) f[m[1]] = m[2].replace(/^"|"$/g, '');
  return f;
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const log = { meter: [], warnings: [], lines: 0 };
  let server = null;
  let pid = 0;
  if (o.server) {
    server = startServer(o);
    pid = server.child.pid;
    const logFile = fs.createWriteStream(path.join(server.dir, 'server.log'));
    let buffered = '';
    const onText = (chunk) => {
      logFile.write(chunk);
      buffered += chunk.toString('utf8');
      let nl;
      while ((nl = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, nl);
        buffered = buffered.slice(nl + 1);
        log.lines++;
        if (line.includes('tick meter')) log.meter.push(Object.assign({ at: Date.now() }, logFields(line)));
        else if (/ (WARN|ERROR) /.test(line)) log.warnings.push(line);
        const bind = /listening for connections.* bind=127\.0\.0\.1:(\d+)/.exec(line);
        if (bind) o.port = Number(bind[1]);
      }
    };
    server.child.stdout.on('data', onText);
    server.child.stderr.on('data', onText);
    const deadline = Date.now() + 30000;
    while (!o.port) {
      if (Date.now() > deadline || server.child.exitCode !== null) {
        throw new Error(`the server did not start; its log is in ${server.dir}/server.log`);
      }
      await sleep(50);
    }
  }
  o.opts = { host: o.host, port: o.port, walk: o.walk };

  const workers = [];
  for (let w = 0; w < o.workers; w++) {
    const child = childProcess.fork(__filename, ['--worker']);
    child.on('message', (m) => onWorker(w, m));
    workers.push(child);
  }
  const perSecond = [];  // client-side counters per second
  let current = { bytes: 0, packets: 0, keepAlives: 0, lag: 0 };
  let roundWaiters = null;
  let roundStats = [];
  function onWorker(w, m) {
    if (m.type === 'tick') {
      current.bytes += m.bytes; current.packets += m.packets; current.keepAlives += m.keepAlives;
      current.lag = Math.max(current.lag, m.lag);
    } else if (m.type === 'round-done') {
      roundStats.push(m.stats);
      if (roundStats.length === workers.length && roundWaiters) roundWaiters();
    }
  }
  const samples = [];
  const sampler = setInterval(() => {
    const s = { at: Date.now(), client: current };
    current = { bytes: 0, packets: 0, keepAlives: 0, lag: 0 };
    if (pid) { try { Object.assign(s, readProc(pid)); } catch { /* gone */ } }
    samples.push(s);
    perSecond.push(s);
  }, 1000);

  const gap = 1000 / o.joinRate;
  const rounds = [];
  const startedAt = Date.now();
  for (let r = 0; r < o.rounds; r++) {
    roundStats = [];
    const t0 = Date.now() + 200;
    const per = workers.map(() => []);
    for (let i = 0; i < o.bots; i++) per[i % workers.length].push([i, i * gap]);
    const done = new Promise((resolve) => { roundWaiters = resolve; });
    workers.forEach((wk, w) => wk.send({ type: 'round', bots: per[w], t0, opts: o.opts }));
    // The steady window: from 5 s after the last join is due until 2 s before the first leave.
    const steadyFrom = t0 + o.bots * gap + 5000;
    const steadyTo = t0 + o.walk * 1000 - 2000;
    let perf = null;
    if (o.perf && r === 0 && pid) {
      await sleep(Math.max(0, steadyFrom - Date.now()));
      const secs = Math.max(5, Math.floor((steadyTo - Date.now()) / 1000));
      perf = childProcess.spawn('perf', ['record', '-F', '499', '-g', '-p', String(pid), '-o', o.perf, '--', 'sleep', String(secs)],
        { stdio: 'ignore' });
    }
    await done;
    if (perf && perf.exitCode === null) await new Promise((res) => perf.on('exit', res));
    const endedAt = Date.now();
    rounds.push(summariseRound(r, roundStats, samples, { t0, steadyFrom, steadyTo, endedAt }, o));
    if (r + 1 < o.rounds) await sleep(o.pause * 1000);
  }
  clearInterval(sampler);
  workers.forEach((wk) => wk.send({ type: 'exit' }));

  let stopped = null;
  if (server) {
    // A last meter line covers the tail; then stop the server the way an operator would.
    server.child.kill('SIGINT');
    const t = Date.now();
    await new Promise((res) => { server.child.on('exit', res); setTimeout(res, 20000); });
    stopped = (Date.now() - t) / 1000;
  }
  const report = buildReport(o, rounds, samples, log, startedAt, stopped);
  process.stdout.write(formatReport(report));
  if (o.json) fs.writeFileSync(o.json, JSON.stringify(report, null, 1));
  if (server && !o.keep) fs.rmSync(server.dir, { recursive: true, force: true });
  else if (server) process.stdout.write(`# server folder kept: ${server.dir}\n`);
  process.exit(0);
}

function sleep(ms) { return new Promise((res) => setTimeout(res, ms)); }

function windowDelta(samples, from, to) {
  const inside = samples.filter((s) => s.at >= from && s.at <= to && s.user !== undefined);
  if (inside.length < 2) return null;
  const a = inside[0], b = inside[inside.length - 1];
  const secs = (b.at - a.at) / 1000;
  let packets = 0, bytes = 0, lag = 0;
  for (const s of inside.slice(1)) {
    packets += s.client.packets; bytes += s.client.bytes; lag = Math.max(lag, s.client.lag);
  }
  return {
    secs,
    cores: (b.user - a.user + b.sys - a.sys) / secs,
    user: (b.user - a.user) / secs,
    sys: (b.sys - a.sys) / secs,
    volPerSec: (b.vol - a.vol) / secs,
    involPerSec: (b.invol - a.invol) / secs,
    packetsPerSec: packets / secs,
    bytesPerSec: bytes / secs,
    rssMiB: b.rssMiB,
    driverLagMs: lag,
  };
}

function summariseRound(r, stats, samples, t, o) {
  const joins = [].concat(...stats.map((s) => s.joins));
  const firstChunks = [].concat(...stats.map((s) => s.firstChunks));
  const kicks = [].concat(...stats.map((s) => s.kicks));
  const lost = [].concat(...stats.map((s) => s.lost));
  const reasons = {};
  for (const k of kicks) reasons[k.reason] = (reasons[k.reason] || 0) + 1;
  const last = samples.length ? samples[samples.length - 1] : {};
  return {
    round: r + 1,
    joined: joins.length,
    kicked: kicks.length,
    reasons,
    kicks: kicks.slice(0, 20),
    lost: lost.length,
    lostSample: lost.slice(0, 5),
    joinP50: percentile(joins, 0.5), joinP95: percentile(joins, 0.95), joinMax: percentile(joins, 1),
    firstChunkP50: percentile(firstChunks, 0.5), firstChunkP95: percentile(firstChunks, 0.95),
    steady: windowDelta(samples, t.steadyFrom, t.steadyTo),
    whole: windowDelta(samples, t.t0, t.endedAt),
    rssAfterMiB: last.rssMiB,
    loadavg: loadavg(),
  };
}

function buildReport(o, rounds, samples, log, startedAt, stopped) {
  const meter = log.meter.filter((m) => m.at >= startedAt);
  const ticks = meter.reduce((n, m) => n + Number(m.ticks || 0), 0);
  const secs = meter.reduce((n, m) => n + Number(m.secs || 0), 0);
  const last = samples.length ? samples[samples.length - 1] : {};
  return {
    label: o.label,
    settings: { bots: o.bots, joinRate: o.joinRate, walk: o.walk, view: o.view, workers: o.workers, rounds: o.rounds },
    cpus: os.cpus().length,
    loadavgEnd: loadavg(),
    rounds,
    tick: {
      windows: meter.length,
      tps: secs > 0 ? ticks / secs : -1,
      tpsMin: meter.length ? Math.min(...meter.map((m) => Number(m.tps))) : -1,
      p50: percentile(meter.map((m) => Number(m.tick_p50_ms)), 0.5),
      p99: meter.length ? Math.max(...meter.map((m) => Number(m.tick_p99_ms))) : -1,
      max: meter.length ? Math.max(...meter.map((m) => Number(m.tick_max_ms))) : -1,
    },
    peakRssMiB: last.hwmMiB,
    warnings: log.warnings.slice(0, 30),
    warningCount: log.warnings.length,
    stopSecs: stopped,
  };
}

function fmt(v, d = 2) { return v === undefined || v === null || Number.isNaN(v) ? '-' : Number(v).toFixed(d); }

function formatReport(rep) {
  const L = [];
  const s = rep.settings;
  L.push(`# load ${rep.label} bots=${s.bots} join_rate=${s.joinRate}/s walk=${s.walk}s view=${s.view} workers=${s.workers} rounds=${s.rounds} cpus=${rep.cpus}`);
  for (const r of rep.rounds) {
    const st = r.steady || {};
    L.push(`round ${r.round}: joined ${r.joined} kicked ${r.kicked} lost ${r.lost} | join p50/p95/max ${r.joinP50}/${r.joinP95}/${r.joinMax} ms | first chunk p50/p95 ${r.firstChunkP50}/${r.firstChunkP95} ms`);
    L.push(`  steady ${fmt(st.secs, 0)} s: cpu ${fmt(st.cores, 3)} cores (user ${fmt(st.user, 3)} sys ${fmt(st.sys, 3)}) | cs/s vol ${fmt(st.volPerSec, 0)} invol ${fmt(st.involPerSec, 0)} | packets/s ${fmt(st.packetsPerSec, 0)} bytes/s ${fmt(st.bytesPerSec, 0)} | cs/packet ${fmt(st.packetsPerSec ? (st.volPerSec + st.involPerSec) / st.packetsPerSec : NaN, 4)} | rss ${fmt(st.rssMiB, 1)} MiB | driver lag ${fmt(st.driverLagMs, 0)} ms | load ${r.loadavg}`);
    for (const [reason, n] of Object.entries(r.reasons)) L.push(`  kick ${n}x ${reason}`);
    for (const k of r.kicks.slice(0, 5)) L.push(`    kicked ${fmt(k.after, 1)} s after join, last keep-alive ${fmt(k.sinceKeepAlive, 1)} s before, ${k.keepAlives} keep-alives: ${k.reason}`);
    for (const l of r.lostSample) L.push(`  lost: ${l.error} joined=${l.joined}`);
  }
  const t = rep.tick;
  L.push(`tick meter: ${t.windows} windows, tps ${fmt(t.tps)} (min ${fmt(t.tpsMin)}), tick p50 ${fmt(t.p50)} ms, p99 ${fmt(t.p99)} ms, max ${fmt(t.max)} ms`);
  L.push(`peak rss ${fmt(rep.peakRssMiB, 1)} MiB, server warnings ${rep.warningCount}, stop ${fmt(rep.stopSecs, 1)} s, load at end ${rep.loadavgEnd}`);
  for (const w of rep.warnings.slice(0, 10)) L.push(`  ${w}`);
  return L.join('\n') + '\n';
}

if (process.argv[2] === '--worker') runWorker();
else main().catch((e) => { process.stderr.write(`${e.stack || e}\n`); process.exit(1); });
