// The DizEraz load driver: starts the orvane-server program in a folder the
// caller prepared (settings, arena files, arena worlds), logs in offline
// minecraft-protocol 1.8.9 bots that queue with /dz join, waits until every
// arena's match has started, then reads the server's tick meter for a while
// with every match running. Writes a JSON report.
//
//   node bench/dizeraz_load.js --server build/bin/orvane-server --dir DIR
//        --bots 64 --arenas 8 --secs 30 --json report.json
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

const mc = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'minecraft-protocol'));

function parseArgs(argv) {
  const o = { bots: 64, arenas: 8, secs: 30, startWait: 90, meterSecs: 2 };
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
      default: throw new Error(`unknown option ${argv[i]}`);
    }
  }
  if (!o.server || !o.dir) throw new Error('give --server PATH and --dir DIR');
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
  const env = Object.assign({}, process.env, {
    ORVANE_LOG: process.env.ORVANE_LOG || 'info,orvane_server::tick=debug',
    ORVANE_TICK_METER_SECS: String(o.meterSecs),
  });
  // No skins: their fetches would go to the public profile services.
  const child = childProcess.spawn(path.resolve(o.server), ['--no-killtitle', '--no-owner-announcer', '--no-skins'],
    { cwd: o.dir, env, stdio: ['pipe', 'pipe', 'pipe'] });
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

// One bot: logs in, answers the server's position and transaction probes,
// stands still, joins its arena, and notes the start title.
function startBot(i, o, port, stats) {
  const bot = { started: false, joined: false, kicked: null };
  const client = mc.createClient({ host: '127.0.0.1', port, username: `Orvane${i}`, version: '1.8.9', auth: 'offline' });
  bot.client = client;
  let pos = null;
  client.on('login', () => {
    bot.joined = true;
    stats.joined++;
    setTimeout(() => client.write('chat', { message: `/dz join load_${i % o.arenas}` }), 500);
  });
  client.on('position', (p) => {
    pos = p;
    client.write('position_look', { x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch, onGround: true });
  });
  // The server's transaction probes want an answer, as a real client gives.
  client.on('transaction', (t) => {
    client.write('transaction', { windowId: t.windowId, action: t.action, accepted: true });
  });
  bot.flying = setInterval(() => { if (pos) client.write('flying', { onGround: true }); }, 50);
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
  });
  client.on('error', (e) => { bot.error = e.message; });
  return bot;
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const log = { meter: [], warnings: [], port: 0 };
  const server = startServer(o, log);
  const deadline = Date.now() + 60000;
  while (!log.port) {
    if (Date.now() > deadline || server.exitCode !== null) throw new Error(`the server did not start; see ${o.dir}/server.log`);
    await sleep(50);
  }
  const stats = { joined: 0, started: 0, kicked: 0, stopping: false };
  const bots = [];
  for (let i = 0; i < o.bots; i++) {
    bots.push(startBot(i, o, log.port, stats));
    await sleep(25);
  }
  const startBy = Date.now() + o.startWait * 1000;
  while (stats.started < o.bots && Date.now() < startBy) await sleep(100);
  const from = Date.now();
  await sleep(o.secs * 1000);
  const windows = log.meter.filter((m) => m.at > from + o.meterSecs * 1000);

  stats.stopping = true;
  for (const b of bots) { clearInterval(b.flying); b.client.end(); }
  server.stdin.write('stop\n');
  const exited = await Promise.race([new Promise((r) => server.on('exit', () => r(true))), sleep(30000).then(() => false)]);
  if (!exited) server.kill('SIGKILL');

  const ticks = windows.reduce((n, m) => n + Number(m.ticks || 0), 0);
  const secs = windows.reduce((n, m) => n + Number(m.secs || 0), 0);
  const report = {
    bots: o.bots, arenas: o.arenas, joined: stats.joined, started: stats.started, kicked: stats.kicked,
    kicks: bots.filter((b) => b.kicked).slice(0, 3).map((b) => b.kicked),
    // Seconds after the measurement began; negative: before it.
    kickSecs: bots.filter((b) => b.kicked).map((b) => (b.kickedAt - from) / 1000).sort((a, b) => a - b).slice(0, 3),
    measuredSecs: o.secs,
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
