// What every peer script that plays against a live server shares: the
// server's address (the first two arguments), clients that report their
// spawn, and clear failures. Each report is one JSON line on standard output
// with a "peer" key, read by the C++ side (tests/kit):
//   {"peer":"spawn","client":name,"eid":id}   a client has spawned
//   {"peer":"mark","mark":name}               the script reached a point the test waits for
//   {"peer":"fail","error":text}              the script gives up (exit 1)
//   {"peer":"result","result":value}          its findings (exit 0)
// The test answers with lines on standard input (signal) and with barriers:
// a plug-in message on the "Orvane|Test" channel ("minecraft:orvane_test" from
// 1.13, where channels are namespaced ids), which reaches a client after
// everything the server sent it before.
'use strict';

const [host, portText, ...args] = process.argv.slice(2);
const port = Number(portText);
const version = '1.8.9';
const began = Date.now();
let ended = false;

const report = (o) => process.stdout.write(JSON.stringify(o) + '\n');

function fail(text) {
  if (ended) return;
  ended = true;
  report({ peer: 'fail', error: String(text) });
  console.error(String(text));
  process.exit(1);
}

function done(result) {
  if (ended) return;
  ended = true;
  report({ peer: 'result', result });
  process.exit(0);
}

process.on('uncaughtException', (e) => fail(e && e.stack ? e.stack : e));
process.on('unhandledRejection', (e) => fail(e && e.stack ? e.stack : e));

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The whole script's bound: past it the script fails naming what it was doing.
function limit(ms, what) {
  const t = setTimeout(() => fail(`timed out after ${seconds(ms)}: ${what}`), ms);
  t.unref();
}

// Resolves once `cond()` holds; fails the script past `ms`, naming `what`
// (a text, or a function giving it at that time).
function until(cond, ms, what) {
  return new Promise((resolve) => {
    const deadline = Date.now() + ms;
    const check = () => {
      if (cond()) return resolve();
      if (Date.now() > deadline) {
        return fail(`timed out after ${seconds(ms)} waiting for ${typeof what === 'function' ? what() : what}`);
      }
      setTimeout(check, 20);
    };
    check();
  });
}

// Whether `cond()` comes to hold within `ms`, for outcomes a test measures.
function within(cond, ms) {
  return new Promise((resolve) => {
    const deadline = Date.now() + ms;
    const check = () => {
      if (cond()) return resolve(true);
      if (Date.now() > deadline) return resolve(false);
      setTimeout(check, 20);
    };
    check();
  });
}

// Lines the test writes to standard input; read from the first wait on.
const signals = [];
const waiting = new Map();
let reading = false;
function readSignals() {
  if (reading) return;
  reading = true;
  let input = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', (chunk) => {
    input += chunk;
    let nl;
    while ((nl = input.indexOf('\n')) >= 0) {
      const line = input.slice(0, nl).trim();
      input = input.slice(nl + 1);
      signals.push(line);
      for (const resolve of waiting.get(line) || []) resolve();
      waiting.delete(line);
    }
  });
  process.stdin.on('end', () => {
    if (waiting.size) fail(`the test closed standard input while the script waited for "${[...waiting.keys()].join('", "')}"`);
  });
}

// Resolves when the test writes `line`; fails past `ms`.
function signal(line, ms = 60000) {
  if (signals.includes(line)) return Promise.resolve();
  readSignals();
  return new Promise((resolve) => {
    const t = setTimeout(() => fail(`timed out after ${seconds(ms)} waiting for the test's "${line}"`), ms);
    if (!waiting.has(line)) waiting.set(line, []);
    waiting.get(line).push(() => { clearTimeout(t); resolve(); });
  });
}

// Tells the test the script got this far.
function mark(name) {
  report({ peer: 'mark', mark: String(name) });
}

// The barrier channel as the server's version translator names it for 1.8-1.12
// and for 1.13 and later clients.
const barrierChannels = new Set(['Orvane|Test', 'minecraft:orvane_test']);

// Every client records the barriers it gets from its start on.
function watchBarriers(raw) {
  raw.barriers = new Set();
  raw.on('custom_payload', (p) => {
    if (barrierChannels.has(p.channel)) raw.barriers.add(Buffer.from(p.data).toString('utf8'));
  });
}

// Resolves once `c` (client or bot) got the test's barrier `token`: by then it
// has every packet the server sent it before. Fails past `ms`.
function barrier(c, token, ms = 30000) {
  const raw = c._client || c;
  return until(() => raw.barriers.has(token), ms, `the test's barrier "${token}" at ${raw.username}`);
}

// Resolves once a client or bot of this module has spawned; fails past `ms`.
function joined(c, ms = 20000) {
  return until(() => c.spawned, ms, `the spawn of ${(c._client || c).username}`);
}

function spawned(name, eid) {
  report({ peer: 'spawn', client: name, eid: eid ?? null });
}

// A chat component (object or JSON text) as plain text.
function text(c) {
  if (typeof c === 'string') {
    try { return text(JSON.parse(c)); } catch (e) { return c; }
  }
  if (!c || typeof c !== 'object') return String(c);
  let s = c.text || '';
  for (const e of c.extra || []) s += text(e);
  return s;
}

function errorText(e) {
  return String(e && (e.code || e.message) ? e.code || e.message : e);
}

// Until its spawn a client must not fail, be kicked or end: the script fails
// at once with the reason. Afterwards these are what tests look at.
function guard(name, emitter, isSpawned, kinds) {
  emitter.on('error', (e) => {
    if (!isSpawned()) fail(`${name} could not join ${host}:${port}: ${errorText(e)}`);
  });
  emitter.on(kinds.kick, (r) => {
    if (!isSpawned()) fail(`${name} was refused before its spawn: ${text(kinds.reason(r))}`);
  });
  emitter.on('end', (r) => {
    if (!isSpawned()) fail(`${name}'s connection ended before its spawn${r ? ': ' + text(r) : ''}`);
  });
}

// A raw minecraft-protocol client; it has spawned at its first position.
// `refusable`: a refusal is the expected outcome, so no spawn is required.
function client(name, options = {}) {
  const { refusable, ...rest } = options;
  const c = require('minecraft-protocol').createClient({ host, port, username: name, version, auth: 'offline', ...rest });
  c.eid = null;
  c.spawned = false;
  c.on('login', (p) => { c.eid = p.entityId; });
  watchBarriers(c);
  c.once('position', () => { c.spawned = true; spawned(name, c.eid); });
  c.on('error', (e) => { c.lastError = errorText(e); });
  if (!refusable) guard(name, c, () => c.spawned, { kick: 'kick_disconnect', reason: (p) => p.reason });
  return c;
}

// Ticks a mineflayer bot runs at once to catch up after its event loop
// stalled: the game runs up to ten missed ticks in one frame and drops the
// rest. Mineflayer runs four a frame and keeps the rest for the next frames,
// so a long stall's ticks come in bursts between ordinary ones, faster than
// the game ever sends them; its physics timer is shown a clock that skips
// what a stall takes beyond those ten ticks.
const catchUp = { maxCatchupTicks: 10 };
const kMaxCatchUpMs = 500;

function gameTimer() {
  if (global.orvaneGameTimer) return;
  global.orvaneGameTimer = true;
  const { performance } = require('perf_hooks');
  const realNow = performance.now.bind(performance);
  const realSetInterval = global.setInterval;
  global.setInterval = function setIntervalLikeTheGame(fn, ms, ...rest) {
    if (typeof fn !== 'function' || fn.name !== 'doPhysics') return realSetInterval.call(this, fn, ms, ...rest);
    let last = realNow();
    let skipped = 0;
    const tick = () => {
      const own = Object.getOwnPropertyDescriptor(performance, 'now');
      performance.now = () => realNow() - skipped;
      try { fn(...rest); } finally {
        if (own) Object.defineProperty(performance, 'now', own); else delete performance.now;
      }
    };
    return realSetInterval.call(this, () => {
      const t = realNow();
      const stalled = t - last > 2 * ms;
      if (t - last > kMaxCatchUpMs + ms) skipped += t - last - kMaxCatchUpMs - ms;
      last = t;
      // The game runs the packets that came in before the ticks it owes;
      // the timers run before the socket reads, so after a stall the ticks
      // wait for the reads (a velocity, an effect's end and their pings
      // answered first, as the game answers them).
      if (stalled) setImmediate(tick); else tick();
    }, ms);
  };
}

// Resolves once a stalled physics timer is seen to skip the excess and to
// run after what a socket got in the stall was read; rejects otherwise.
function checkGameTimer() {
  gameTimer();
  const { performance } = require('perf_hooks');
  const net = require('net');
  return new Promise((resolve, reject) => {
    const server = net.createServer((s) => s.on('data', () => { seen.push('read'); }));
    const seen = [];
    server.listen(0, '127.0.0.1', () => {
      const out = net.connect(server.address().port, '127.0.0.1', () => {
        const timer = setInterval(function doPhysics() {
          seen.push(performance.now());
          // The stall outside the timer, as another bot's work or a
          // collection takes it: the timer is due as the loop comes round.
          if (seen.length === 2) {
            setImmediate(() => {
              out.write('x');
              const until = Date.now() + 900;
              while (Date.now() < until);
            });
          }
          if (seen.length < 5) return;
          clearInterval(timer);
          out.destroy();
          server.close();
          const gap = seen[3] - seen[1];
          if (seen[2] !== 'read') reject(new Error(`the game timer shim ran a tick before the read: ${JSON.stringify(seen)}`));
          else if (gap > kMaxCatchUpMs + 120) reject(new Error(`the game timer shim did not take: a ${gap.toFixed(0)} ms step`));
          else resolve();
        }, 50);
      });
    });
  });
}

// A mineflayer bot whose socket opens only once its plug-ins are in: mineflayer
// injects them on a zero-delay timer after it starts the connection, and a busy
// process could read the whole join before that timer, so the plug-ins would
// never see the join and the bot would never spawn.
function newBot(name, options = {}) {
  gameTimer();
  const net = require('net');
  const o = { host, port, username: name, version, auth: 'offline', ...catchUp, ...options };
  let pending = null;
  const b = require('mineflayer').createBot({ ...o, connect: (c) => { pending = c; } });
  b.once('inject_allowed', () => pending.setSocket(net.connect(o.port, o.host)));
  return b;
}

// A mineflayer bot; it has spawned at its 'spawn' event.
function bot(name, options = {}) {
  const b = newBot(name, options);
  b.spawned = false;
  watchBarriers(b._client);
  b.once('spawn', () => { b.spawned = true; spawned(name, b.entity ? b.entity.id : null); });
  b.on('error', (e) => { b.lastError = errorText(e); });
  guard(name, b, () => b.spawned, { kick: 'kicked', reason: (r) => r });
  return b;
}

// Runs fn at the start of the bot's next physics tick, before that tick's move
// goes out: the 1.8.9 client sends its clicks there. Only what fn sends before
// its first await goes out ahead of the move.
function inTick(b, fn) {
  return new Promise((resolve, reject) => {
    const simulate = b.physics.simulatePlayer;
    b.physics.simulatePlayer = (state, world) => {
      b.physics.simulatePlayer = simulate;
      try { resolve(fn()); } catch (e) { reject(e); }
      return simulate(state, world);
    };
  });
}

module.exports = {
  host, port, args, version, began,
  get mc() { return require('minecraft-protocol'); },
  report, fail, done, limit, until, within, sleep, signal, mark, barrier, text,
  client, bot, newBot, joined, checkGameTimer, inTick,
  spawn: joined,  // the same wait under its earlier name, which scripts still use
  now: () => Date.now() - began,
};
