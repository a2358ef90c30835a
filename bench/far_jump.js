#!/usr/bin/env node
// The far-jumping client: starts the orvane-server program as a separate
// process (flat world, offline, view distance 10, no plug-ins), lets one
// offline 1.8.9 client join and stand still, takes the server's RSS as the
// baseline, then has the client jump to a random place within ±2.9e7 blocks
// every 100 ms, each jump a new chunk view for the server to load and send.
// When the jumping stops the client goes back to the spawn and stays; the
// server's RSS is read every second for a minute. Prints one JSON report:
// baseline, peak and final RSS, and how long RSS took to get back under the
// baseline plus the allowed margin.
//
//   node bench/far_jump.js --server build/bin/orvane-server --jump 60 --settle 60
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const mc = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'minecraft-protocol'));

function parseArgs(argv) {
  const o = { server: null, jump: 60, settle: 60, margin: 20, interval: 100, view: 10, json: null, keep: false };
  for (let i = 0; i < argv.length; i++) {
    const next = () => argv[++i];
    switch (argv[i]) {
      case '--server': o.server = next(); break;
      case '--jump': o.jump = Number(next()); break;        // seconds of jumping
      case '--settle': o.settle = Number(next()); break;    // seconds watched after it
      case '--margin': o.margin = Number(next()); break;    // MiB above the baseline
      case '--interval': o.interval = Number(next()); break;  // ms between jumps
      case '--view': o.view = Number(next()); break;
      case '--json': o.json = next(); break;
      case '--keep': o.keep = true; break;
      default: throw new Error(`unknown option ${argv[i]}`);
    }
  }
  if (!o.server) throw new Error('give --server PATH');
  return o;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function rssMiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

function startServer(o) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-far-jump-'));
  fs.writeFileSync(path.join(dir, 'server.toml'), [
    'language = "en"',
    '[network]',
    'bind_address = "127.0.0.1:0"',
    'online_mode = false',
    '[world]',
    'level_type = "flat"',
    `view_distance = ${o.view}`,
    'auto_save_interval_secs = 0',
    '[plugins]',
    'enabled = false',
  ].join('\n') + '\n');
  const child = childProcess.spawn(path.resolve(o.server), [], { cwd: dir, stdio: ['pipe', 'pipe', 'pipe'] });
  return { child, dir };
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const server = startServer(o);
  const pid = server.child.pid;
  const logFile = fs.createWriteStream(path.join(server.dir, 'server.log'));
  let port = 0;
  let buffered = '';
  const onText = (chunk) => {
    logFile.write(chunk);
    buffered += chunk.toString('utf8');
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      const bind = / bind=127\.0\.0\.1:(\d+)/.exec(line);
      if (bind) port = Number(bind[1]);
    }
  };
  server.child.stdout.on('data', onText);
  server.child.stderr.on('data', onText);
  const stop = () => { if (server.child.exitCode === null) server.child.kill('SIGKILL'); };
  process.on('exit', stop);
  const until = Date.now() + 30000;
  while (!port) {
    if (Date.now() > until || server.child.exitCode !== null)
      throw new Error(`the server did not start; its log is in ${server.dir}/server.log`);
    await sleep(50);
  }

  const client = mc.createClient({ host: '127.0.0.1', port, username: 'Jumper', version: '1.8.9', auth: 'offline' });
  let spawn = null;
  let kicked = null;
  let chunks = 0;
  client.on('position', (p) => { if (!spawn) spawn = { x: p.x, y: p.y, z: p.z }; });
  client.on('map_chunk', () => { chunks++; });
  client.on('map_chunk_bulk', (p) => { chunks += (p.meta || []).length; });
  client.on('kick_disconnect', (p) => { kicked = String(p.reason); });
  client.on('error', (e) => { kicked = kicked || String(e); });
  const joinUntil = Date.now() + 30000;
  while (!spawn) {
    if (Date.now() > joinUntil || kicked) throw new Error(`the client did not join: ${kicked}`);
    await sleep(50);
  }
  // Standing still at the spawn: a position every second, as an idle client sends.
  const stand = () => client.write('position', { x: spawn.x, y: spawn.y, z: spawn.z, onGround: true });
  let idle = setInterval(stand, 1000);
  await sleep(15000);
  const report = { baselineMiB: rssMiB(pid), marginMiB: o.margin, jumps: 0 };

  clearInterval(idle);
  const jumpUntil = Date.now() + o.jump * 1000;
  let peak = report.baselineMiB;
  while (Date.now() < jumpUntil && !kicked) {
    const x = (Math.random() * 2 - 1) * 2.9e7;
    const z = (Math.random() * 2 - 1) * 2.9e7;
    client.write('position', { x, y: spawn.y, z, onGround: true });
    report.jumps++;
    if (report.jumps % 10 === 0) peak = Math.max(peak, rssMiB(pid));
    await sleep(o.interval);
  }
  report.rssAtStopMiB = rssMiB(pid);
  report.peakMiB = Math.max(peak, report.rssAtStopMiB);

  stand();
  idle = setInterval(stand, 1000);
  report.samples = [];
  report.backUnderSecs = null;
  for (let s = 1; s <= o.settle; s++) {
    await sleep(1000);
    const rss = rssMiB(pid);
    report.samples.push(Math.round(rss * 10) / 10);
    if (report.backUnderSecs === null && rss <= report.baselineMiB + o.margin) report.backUnderSecs = s;
  }
  clearInterval(idle);
  report.finalMiB = rssMiB(pid);
  report.withinBound = report.backUnderSecs !== null && report.finalMiB <= report.baselineMiB + o.margin;
  report.kicked = kicked;
  report.chunksReceived = chunks;
  client.end();
  stop();
  if (!o.keep) fs.rmSync(server.dir, { recursive: true, force: true });
  else report.dir = server.dir;
  const text = JSON.stringify(report);
  if (o.json) fs.writeFileSync(o.json, text);
  process.stdout.write(text + '\n');
  process.exit(0);
}

main().catch((e) => { console.error(String(e && e.stack || e)); process.exit(1); });
