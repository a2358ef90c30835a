// Load bots for bench_server_load: offline 1.8.8 clients (protocol 47) join one
// after another, walk in circles around their spawn and leave after the walk.
// Prints "key value" lines: join latencies, chunk columns received, kicks.
// Usage: node server_load.js <host> <port> <bots> <walk-seconds> [gap-ms]
const path = require('path');
const peers = path.join(__dirname, '..', 'tests', 'peers');
const mc = require(require.resolve('minecraft-protocol', { paths: [peers] }));

const [host, portText, botsText, secondsText, gapText] = process.argv.slice(2);
const port = Number(portText);
const bots = Number(botsText || 100);
const seconds = Number(secondsText || 60);
const gap = Number(gapText || 50);

const joins = [];
let chunks = 0;
let firstChunkAt = null;
let lastChunkAt = null;
let kicked = 0;
let ended = 0;
let errors = 0;
let finished = 0;
const reasons = {};

function countChunk(n) {
  const now = Date.now();
  if (firstChunkAt === null) firstChunkAt = now;
  lastChunkAt = now;
  chunks += n;
}

function startBot(i) {
  const began = Date.now();
  const c = mc.createClient({ host, port, username: `Load${i}`, version: '1.8.8', auth: 'offline' });
  let walker = null;
  let done = false;
  const finish = () => {
    if (done) return;
    done = true;
    if (walker) clearInterval(walker);
    finished += 1;
    if (finished === bots) report();
  };
  c.on('error', () => { errors += 1; });
  c.on('map_chunk', (p) => { if (!(p.groundUp && p.bitMap === 0)) countChunk(1); });
  c.on('map_chunk_bulk', (p) => countChunk(p.meta ? p.meta.length : 1));
  c.on('kick_disconnect', (p) => {
    kicked += 1;
    reasons[p.reason] = (reasons[p.reason] || 0) + 1;
  });
  c.on('end', () => { if (!done) ended += 1; finish(); });
  c.once('position', (p) => {
    joins.push(Date.now() - began);
    // A circle of radius 12 at walking speed (about 4.3 blocks a second), 20 moves a second.
    const cx = p.x - 12;
    const cz = p.z;
    let angle = 0;
    const step = 4.3 / 20 / 12;
    walker = setInterval(() => {
      angle += step;
      c.write('position', { x: cx + 12 * Math.cos(angle), y: p.y, z: cz + 12 * Math.sin(angle), onGround: true });
    }, 50);
    setTimeout(() => { done = true; clearInterval(walker); c.end(); finished += 1; if (finished === bots) report(); },
      seconds * 1000);
  });
}

function percentile(sorted, q) {
  if (sorted.length === 0) return -1;
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function report() {
  const sorted = joins.slice().sort((a, b) => a - b);
  const span = firstChunkAt === null ? 0 : (lastChunkAt - firstChunkAt) / 1000;
  const lines = [
    `joined ${joins.length}`,
    `join_p50_ms ${percentile(sorted, 0.5)}`,
    `join_p95_ms ${percentile(sorted, 0.95)}`,
    `join_max_ms ${sorted.length ? sorted[sorted.length - 1] : -1}`,
    `chunks ${chunks}`,
    `chunk_seconds ${span}`,
    `kicked ${kicked}`,
    `ended_early ${ended}`,
    `errors ${errors}`,
  ];
  for (const [r, n] of Object.entries(reasons)) lines.push(`# kick ${n}x ${r}`);
  process.stdout.write(lines.join('\n') + '\n');
  setTimeout(() => process.exit(0), 100);
}

for (let i = 0; i < bots; i++) setTimeout(() => startBot(i), i * gap);
setTimeout(() => { process.stdout.write('# timed out\n'); report(); }, (seconds + 60) * 1000 + bots * gap);
