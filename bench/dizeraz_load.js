// The DizEraz load driver: starts the orvane-server program in a folder the
// caller prepared (settings, arena files, arena worlds), logs in offline
// minecraft-protocol 1.8.9 bots that queue with /dz join, waits until every
// arena's match has started, then reads the server's tick meter and the
// server's CPU for a while with every match running. Writes a JSON report.
// The bots play (bench/dizeraz_player.js: forge, shop, bridge, fight, beds)
// unless --idle keeps them standing; they run in worker processes of at
// most --per-worker bots, each holding whole arenas.
//
//   node bench/dizeraz_load.js --server build/bin/orvane-server --dir DIR
//        --bots 64 --arenas 8 --secs 30 --json report.json
//        [--cpus 0-3] [--perf perf.data] [--rush-after 20] [--idle]
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

const { Player } = require('./dizeraz_player');
const mc = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'minecraft-protocol'));

function parseArgs(argv) {
  const o = { bots: 64, arenas: 8, secs: 30, startWait: 90, meterSecs: 2, perWorker: 100, rushAfter: 20, idle: false };
  for (let i = 0; i < argv.length; i++) {
    const next = () => argv[++i];
    switch (argv[i]) {
      case '--server': o.server = next(); break;
      case '--dir': o.dir = next(); break;
      case '--bots': o.bots = Number(next()); break;
      case '--arenas': o.arenas = Number(next()); break;
      case '--secs': o.secs = Number(next()); break;
      case '--start-wait': o.startWait = Number(next()); break;
      case '--json': o.json = next(); break;
      case '--cpus': o.cpus = next(); break;
      case '--perf': o.perf = next(); break;
      case '--per-worker': o.perWorker = Number(next()); break;
      case '--rush-after': o.rushAfter = Number(next()); break;
      case '--idle': o.idle = true; break;
      case '--worker': o.worker = JSON.parse(next()); break;
      default: throw new Error(`unknown option ${argv[i]}`);
    }
  }
  if (!o.worker && (!o.server || !o.dir)) throw new Error('give --server PATH and --dir DIR');
  return o;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function logFields(line) {
  const f = {};
  for (const m of line.matchAll(/(\w+)=("(?:[^"\\]|\\.)*"|\S+)/g)) f[m[1]] = m[2].replace(/^"|"$/g, '');
  return f;
}

function plain(json) {
  try {
    const walk = (x) => (typeof x === 'string' ? x : (x.text || '') + (x.extra || []).map(walk).join(''));
    return walk(JSON.parse(json)).replace(/§./g, '');
  } catch { return String(json).replace(/§./g, ''); }
}

function percentile(values, q) {
  if (values.length === 0) return -1;
  const s = values.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

function startServer(o, log) {
  // Every default plug-in but the skins: their fetches would go to the
  // public profile services.
  const env = Object.assign({}, process.env, {
    ORVANE_LOG: process.env.ORVANE_LOG || 'info,orvane_server::tick=debug',
    ORVANE_TICK_METER_SECS: String(o.meterSecs),
  });
  const args = [path.resolve(o.server), '--no-skins'];
  // taskset execs the server: the child's pid is the server's.
  const child = o.cpus ? childProcess.spawn('taskset', ['-c', o.cpus, ...args], { cwd: o.dir, env, stdio: ['pipe', 'pipe', 'pipe'] })
    : childProcess.spawn(args[0], args.slice(1), { cwd: o.dir, env, stdio: ['pipe', 'pipe', 'pipe'] });
  const file = fs.createWriteStream(path.join(o.dir, 'server.log'));
  let buffered = '';
  const onText = (chunk) => {
    file.write(chunk);
    buffered += chunk.toString('utf8');
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      if (line.includes('tick meter')) log.meter.push(Object.assign({ at: Date.now() }, logFields(line)));
      else if (/ (WARN|ERROR) /.test(line)) log.warnings.push(line);
      const bind = /listening for connections.* bind=127\.0\.0\.1:(\d+)/.exec(line);
      if (bind) log.port = Number(bind[1]);
    }
  };
  child.stdout.on('data', onText);
  child.stderr.on('data', onText);
  return child;
}

// One bot: logs in, answers the server's transaction probes, joins its
// arena and notes the start title; it stands still (--idle) or plays.
function startBot(i, o, port, stats, arena) {
  const bot = { started: false, joined: false, kicked: null };
  const client = mc.createClient({ host: '127.0.0.1', port, username: `Orvane${i}`, version: '1.8.9', auth: 'offline' });
  bot.client = client;
  let pos = null;
  client.on('login', () => {
    bot.joined = true;
    stats.joined++;
    setTimeout(() => client.write('chat', { message: `/dz join load_${i % o.arenas}` }), 500);
  });
  if (o.idle) {
    client.on('position', (p) => {
      pos = p;
      client.write('position_look', { x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch, onGround: true });
    });
    bot.flying = setInterval(() => { if (pos) client.write('flying', { onGround: true }); }, 50);
  } else {
    bot.player = new Player(client, i, arena, o, stats.acts);
  }
  // The server's transaction probes want an answer, as a real client gives.
  client.on('transaction', (t) => {
    client.write('transaction', { windowId: t.windowId, action: t.action, accepted: true });
  });
  client.on('title', (t) => {
    if (t.text && plain(t.text).includes('GAME STARTED')) {
      if (!bot.started) stats.started++;
      bot.started = true;
    }
  });
  client.on('kick_disconnect', (k) => {
    if (stats.stopping) return;  // the teardown, not the load
    bot.kicked = plain(k.reason);
    bot.kickedAt = Date.now();
    stats.kicked++;
    stats.kicks.push(bot.kicked);
  });
  client.on('end', () => { if (!stats.stopping && !bot.kicked) stats.ended++; });
  client.on('error', (e) => { bot.error = e.message; });
  return bot;
}

function newActs() {
  return { playing: 0, teleports: 0, velocities: 0, blockChanges: 0, hits: 0, swings: 0, shopOpens: 0, buys: 0,
    places: 0, bedDigs: 0, deaths: 0, respawns: 0 };
}

// A worker process: the bots of its arenas, ticked together every 50 ms.
async function worker(o) {
  const w = o.worker;
  const stats = { joined: 0, started: 0, kicked: 0, ended: 0, inMatch: 0, kicks: [], stopping: false, acts: newActs() };
  const arenas = new Map();
  const bots = [];
  let lag = 0;
  const ticker = setInterval(() => {
    const t0 = Date.now();
    for (const b of bots) if (b.player) b.player.tick();
    lag = Math.max(lag, Date.now() - t0);
  }, 50);
  process.on('message', (m) => {
    if (m.type !== 'stop') return;
    stats.stopping = true;
    clearInterval(ticker);
    for (const b of bots) { clearInterval(b.flying); b.client.end(); }
    setTimeout(() => process.exit(0), 200);
  });
  setInterval(() => {
    stats.inMatch = bots.filter((b) => b.player && b.player.playing).length;
    process.send({ type: 'stats', stats, lag });
    lag = 0;
  }, 500);
  for (const i of w.bots) {
    const a = i % o.arenas;
    if (!arenas.has(a)) arenas.set(a, { teams: new Map() });
    bots.push(startBot(i, o, w.port, stats, arenas.get(a)));
    await sleep(w.gap);
  }
}

function cpuSecs(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(f[11]) + Number(f[12])) / 100;  // utime + stime at 100 Hz
  } catch { return NaN; }
}

function sumStats(list) {
  const t = { joined: 0, started: 0, kicked: 0, ended: 0, inMatch: 0, kicks: [], acts: newActs() };
  for (const s of list) {
    if (!s) continue;
    for (const k of ['joined', 'started', 'kicked', 'ended', 'inMatch']) t[k] += s[k];
    t.kicks.push(...s.kicks);
    for (const k of Object.keys(t.acts)) t.acts[k] += s.acts[k];
  }
  return t;
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  if (o.worker) return worker(o);
  const log = { meter: [], warnings: [], port: 0 };
  const server = startServer(o, log);
  const deadline = Date.now() + 60000;
  while (!log.port) {
    if (Date.now() > deadline || server.exitCode !== null) throw new Error(`the server did not start; see ${o.dir}/server.log`);
    await sleep(50);
  }
  // Whole arenas to each worker, the bots of all joining 25 ms apart.
  const nWorkers = Math.max(1, Math.ceil(o.bots / o.perWorker));
  const workers = [];
  for (let k = 0; k < nWorkers; k++) {
    const mine = [];
    for (let i = 0; i < o.bots; i++) if ((i % o.arenas) % nWorkers === k) mine.push(i);
    const args = ['--worker', JSON.stringify({ bots: mine, port: log.port, gap: 25 * nWorkers }), '--bots', String(o.bots),
      '--arenas', String(o.arenas), '--rush-after', String(o.rushAfter)];
    if (o.idle) args.push('--idle');
    const child = childProcess.fork(__filename, args);
    const wk = { child, stats: null, lag: 0 };
    child.on('message', (m) => { if (m.type === 'stats') { wk.stats = m.stats; wk.lag = Math.max(wk.lag, m.lag); } });
    workers.push(wk);
  }
  const total = () => sumStats(workers.map((w) => w.stats));
  const startBy = Date.now() + o.startWait * 1000;
  while (total().started < o.bots && Date.now() < startBy) await sleep(100);
  const before = total();
  for (const w of workers) w.lag = 0;
  const from = Date.now();
  const cpu0 = cpuSecs(server.pid);
  let perf = null;
  if (o.perf) {
    perf = childProcess.spawn('perf', ['record', '-g', '-F', '499', '-p', String(server.pid), '-o', o.perf, '--', 'sleep', String(o.secs)],
      { stdio: 'ignore' });
  }
  await sleep(o.secs * 1000);
  const cpu1 = cpuSecs(server.pid);
  const after = total();
  const windows = log.meter.filter((m) => m.at > from + o.meterSecs * 1000);
  if (perf) await new Promise((r) => (perf.exitCode !== null ? r() : perf.on('exit', r)));

  for (const w of workers) w.child.send({ type: 'stop' });
  await sleep(500);
  server.stdin.write('stop\n');
  const exited = await Promise.race([new Promise((r) => server.on('exit', () => r(true))), sleep(30000).then(() => false)]);
  if (!exited) server.kill('SIGKILL');

  const ticks = windows.reduce((n, m) => n + Number(m.ticks || 0), 0);
  const secs = windows.reduce((n, m) => n + Number(m.secs || 0), 0);
  const acts = {};
  for (const k of Object.keys(after.acts)) acts[k] = after.acts[k] - before.acts[k];
  const report = {
    bots: o.bots, arenas: o.arenas, playing: !o.idle, joined: after.joined, started: after.started,
    kicked: after.kicked, kickedBeforeMeasure: before.kicked, disconnected: after.ended,
    // Bots in a running match when the measurement began and ended.
    inMatch: [before.inMatch, after.inMatch],
    kicks: after.kicks.slice(0, 5),
    measuredSecs: o.secs,
    serverCpuCores: (cpu1 - cpu0) / o.secs,
    cpus: o.cpus || 'any',
    loadAverage: fs.readFileSync('/proc/loadavg', 'utf8').trim(),
    botLagMaxMs: Math.max(...workers.map((w) => w.lag)),
    // What the bots did during the measurement (playing: how many ever reached a spawn).
    acts: Object.assign(acts, { playing: after.acts.playing }),
    tick: {
      windows: windows.length,
      tps: secs > 0 ? ticks / secs : -1,
      tpsMin: windows.length ? Math.min(...windows.map((m) => Number(m.tps))) : -1,
      p50: percentile(windows.map((m) => Number(m.tick_p50_ms)), 0.5),
      p99: windows.length ? Math.max(...windows.map((m) => Number(m.tick_p99_ms))) : -1,
      max: windows.length ? Math.max(...windows.map((m) => Number(m.tick_max_ms))) : -1,
    },
    warnings: log.warnings.slice(0, 5),
  };
  if (o.json) fs.writeFileSync(o.json, JSON.stringify(report, null, 2));
  process.stderr.write(JSON.stringify(report) + '\n');
}

main().catch((e) => { process.stderr.write(`${e.stack || e}\n`); process.exit(1); });
