#!/usr/bin/env node
// The load driver: starts the orvane-server program as a separate process
// (flat world, offline, creative, no plug-ins), lets N offline 1.8.9 bots
// join at a set rate from worker processes, walk small circles sending a
// position every 50 ms, and leave; then prints what it saw: joins, kicks
// with their reasons, join and first-chunk latency, packets and bytes the
// server sent, the server's CPU, context switches, peak memory and its own
// tick meter. With --rounds above 1 it is a churn soak: the same bots join,
// walk and leave again, round after round, against the one server process.
// With --actions the walking bots also play: dig and place a block beside
// their path, chat, hit the nearest other bot in reach (survival: they die
// and press respawn) and shift-click stacks in their inventory window; the
// report then counts each action, the server's answers and full outbound
// queues. In survival, where the anticheat judges every move, the bots play
// as the 1.8 client does (bench/load_client.js): they move by its physics,
// follow knockback, turn by mouse steps, fight, dig and bridge as it can.
//
//   node bench/server_load.js --server build-rel/bin/orvane-server --bots 300
//   node bench/server_load.js --server ... --bots 100 --join-rate 50 --walk 60 --rounds 12
//   node bench/server_load.js --port 25565 --bots 100   (a server already running)
//   node bench/server_load.js --server ... --bots 100 --actions dig,place,chat,fight,click --gamemode survival
//   node bench/server_load.js --server ... --bots 100 --version 1.15.2   (newer clients through the translator)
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
const { Client, World } = require('./load_client');

// ORVANE_LOAD_DUMP=prefix: each worker appends what its survival bots heard
// and did to prefix.<pid>.jsonl, one JSON line each, to lay beside the
// server's ORVANE_ANTICHEAT_TRACE when tracing a finding: every tick (place,
// motion, ground flag, input, job, the floor cells under the box's corners
// as the bot sees them), hits, digs (started, given up, finished), places,
// velocities, explosions, teleports, respawns, the transaction pings it
// answered and the block changes it heard near its box.
const dumpFile = process.env.ORVANE_LOAD_DUMP ? `${process.env.ORVANE_LOAD_DUMP}.${process.pid}.jsonl` : null;
let dumpLines = [];
function dump(rec) {
  if (!dumpFile) return;
  dumpLines.push(JSON.stringify(rec));
  if (dumpLines.length >= 2000) flushDump();
}
function flushDump() {
  if (dumpFile && dumpLines.length) fs.appendFileSync(dumpFile, dumpLines.join('\n') + '\n');
  dumpLines = [];
}

// ---------------------------------------------------------------- settings

function parseArgs(argv) {
  const o = {
    server: null, host: '127.0.0.1', port: 0, bots: 100, joinRate: 50, walk: 60, view: 10,
    workers: 0, rounds: 1, pause: 5, meterSecs: 10, workerThreads: 0, json: null, keep: false,
    serverArgs: [], label: '', perf: null, perfWindow: 'steady', syscalls: null, version: '1.8.9',
    actions: [], gamemode: 'creative', anticheat: true, actEvery: 2, chatEvery: 5, fightEvery: 0.5, clickEvery: 1,
    stand: false, netns: null,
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
      case '--stand': o.stand = true; break;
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
      case '--perf-window': o.perfWindow = next(); break;  // steady (the default), join or leave
      case '--syscalls': o.syscalls = next(); break;  // perf trace -s summary of the walk phase
      case '--server-arg': o.serverArgs.push(next()); break;
      case '--actions': o.actions = next().split(',').filter(Boolean); break;
      case '--gamemode': o.gamemode = next(); break;
      case '--no-anticheat': o.anticheat = false; break;
      case '--act-every': o.actEvery = Number(next()); break;  // seconds between digs/places
      case '--chat-every': o.chatEvery = Number(next()); break;
      case '--fight-every': o.fightEvery = Number(next()); break;
      case '--click-every': o.clickEvery = Number(next()); break;
      case '--version': o.version = next(); break;
      case '--netns': o.netns = next(); break;
      case '--help':
        process.stdout.write(fs.readFileSync(__filename, 'utf8').split('\n').slice(1, 17)
          .map((l) => l.replace(/^\/\/ ?/, '')).join('\n') + '\n' +
          'Options: --bots N --join-rate N/s --walk S --view N --workers N --rounds N --pause S\n' +
          '         --stand   (the bots stay where they joined for the --walk time, sending the\n' +
          '                   on-ground packet every 50 ms as an idle client does; --bots 0 leaves\n' +
          '                   the server alone for that time)\n' +
          '         --meter-secs S --worker-threads N --json FILE --label TEXT --keep --perf FILE\n' +
          '         --perf-window steady|join|leave   (what --perf and --syscalls record: the steady\n' +
          '                            window, the joins or the leaves of the first round)\n' +
          '         --syscalls FILE   (the server\'s system calls in the steady window by thread;\n' +
          '                            the tracing slows the server: compare counts, not its CPU)\n' +
          '         --actions dig,place,chat,fight,click --gamemode creative|survival --no-anticheat\n' +
          '         --act-every S --chat-every S --fight-every S --click-every S\n' +
          '         --version V   (the bots\' game version, 1.8.9 unless given; newer bots walk only)\n' +
          '         --netns NAME --host ADDR   (the bots run in that network namespace and the server\n' +
          '                            listens on ADDR, its end of the link: bench/netns.sh sets both up)\n');
        process.exit(0);
        break;
      default:
        throw new Error(`unknown option ${a}`);
    }
  }
  if (!o.server && !o.port) throw new Error('give --server PATH or --port N');
  // Survival bots run the client's physics and aim: fewer to a worker.
  if (!o.workers) o.workers = Math.max(1, Math.min(8, Math.ceil(o.bots / (o.gamemode === 'survival' ? 100 : 150))));
  const known = ['dig', 'place', 'chat', 'fight', 'click'];
  for (const a of o.actions) if (!known.includes(a)) throw new Error(`unknown action ${a} (${known.join(', ')})`);
  if (!['creative', 'survival'].includes(o.gamemode)) throw new Error('--gamemode is creative or survival');
  if (!['steady', 'join', 'leave'].includes(o.perfWindow)) throw new Error('--perf-window is steady, join or leave');
  if (o.version !== '1.8.9' && o.actions.length) throw new Error('bots of a newer --version walk only (no --actions)');
  if (o.stand && (o.actions.length || o.version !== '1.8.9' || o.gamemode !== 'creative')) {
    throw new Error('--stand is for creative 1.8.9 bots without --actions');
  }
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
function writeString(s) {
  const b = Buffer.from(s, 'utf8');
  const out = Buffer.alloc(varintSize(b.length) + b.length);
  b.copy(out, writeVarint(out, 0, b.length));
  return out;
}
function varint(v) {
  const out = Buffer.alloc(varintSize(v));
  writeVarint(out, 0, v);
  return out;
}
// A block position as protocol 47 packs it: x 26 bits, y 12 bits, z 26 bits.
function position(x, y, z) {
  const out = Buffer.alloc(8);
  out.writeBigUInt64BE((BigInt(x & 0x3ffffff) << 38n) | (BigInt(y & 0xfff) << 26n) | BigInt(z & 0x3ffffff));
  return out;
}
// An item without NBT, or the empty slot.
function slotData(item) {
  if (!item) return Buffer.from([0xff, 0xff]);
  const out = Buffer.alloc(6);
  out.writeInt16BE(item.id, 0);
  out.writeInt8(item.count, 2);
  out.writeInt16BE(item.damage, 3);
  out[5] = 0;  // no NBT
  return out;
}
// [item or null, next offset]; null offset for an item with NBT (not read here).
function readSlot(buf, off) {
  const id = buf.readInt16BE(off);
  if (id < 0) return [null, off + 2];
  const item = { id, count: buf.readInt8(off + 2), damage: buf.readInt16BE(off + 3) };
  if (buf[off + 5] !== 0) return [item, null];
  return [item, off + 6];
}
const DIRT = 3, COBBLESTONE = 4;
// What the survival bots' client encodes with, and the blocks the bots of
// this worker heard of, which a bot joining starts from.
const wire = { varint, position, slotData };
let world = null;
function workerWorld() { return world || (world = new World()); }

function chatText(json) {
  // From 1.20.3 a reason is an NBT text, not JSON.
  if (typeof json !== 'string') return JSON.stringify(json).replace(/§./g, '');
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
    this.dump = dumpFile ? (r) => dump(Object.assign({ b: this.name, t: Date.now() }, r)) : null;
    this.threshold = -1; this.state = 'login';
    this.pending = Buffer.alloc(0);
    this.kicked = null; this.joinedAt = 0; this.lastKeepAlive = 0; this.keepAlives = 0;
    this.eid = -1;
    this.entities = new Map();  // other players in sight: eid -> {x, y, z}
    this.inventory = new Array(45).fill(null);  // window 0 as the server last said
    this.timers = [];
    this.clickAction = 0;
    this.joinColumns = [];  // the join's chunk sections, until the model starts
    this.clicksSent = new Set();
    this.standUntil = 0;
  }

  // The lowest section of the columns near the spawn, where the bots play:
  // the join's columns wait for the join's position, the model's start.
  onChunks(id, body, o) {
    const near = (cx, cz) => Math.abs(cx) <= 3 && Math.abs(cz) <= 3;
    const take = (cx, cz, mask, at) => {
      if (!(mask & 1) || !near(cx, cz) || at + 8192 > body.length) return;
      const states = new Uint16Array(4096);
      for (let i = 0; i < 4096; i++) states[i] = body.readUInt16LE(at + 2 * i);
      if (this.client) this.client.world.loadSection(cx, cz, states);
      else this.joinColumns.push([cx, cz, states]);
    };
    const bits = (mask) => { let n = 0; for (let m = mask; m; m &= m - 1) n++; return n; };
    if (id === 0x21) {
      const cx = body.readInt32BE(o), cz = body.readInt32BE(o + 4), mask = body.readUInt16BE(o + 9);
      const [, at] = readVarint(body, o + 11);
      take(cx, cz, mask, at);
      return;
    }
    const sky = body[o] !== 0;
    let [n, p] = readVarint(body, o + 1);
    const heads = [];
    for (; n > 0; n--, p += 10) heads.push([body.readInt32BE(p), body.readInt32BE(p + 4), body.readUInt16BE(p + 8)]);
    for (const [cx, cz, mask] of heads) {
      take(cx, cz, mask, p);
      const k = bits(mask);
      p += k * 8192 + k * 2048 + (sky ? k * 2048 : 0) + 256;
    }
  }

  // For the dump: the block changes this bot heard within reach of its box,
  // with what it knew there before.
  heard() {
    if (!this.dump || !this.client) return null;
    const b = this.client.body;
    return (x, y, z, id, was) => {
      if (Math.abs(x + 0.5 - b.x) <= 4 && Math.abs(z + 0.5 - b.z) <= 4 && Math.abs(y - b.y) <= 4)
        this.dump({ e: 'bc', at: [x, y, z], id, was });
    };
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

  send(id, ...parts) { this.sendRaw(Buffer.concat([varint(id), ...parts])); }

  // A timer that ends with the bot.
  later(ms, fn) { const t = setTimeout(fn, ms); this.timers.push(t); return t; }
  every(ms, fn) {
    // Each bot starts at its own phase so the actions spread over the interval.
    this.later(Math.random() * ms, () => { fn(); const t = setInterval(fn, ms); this.timers.push(t); });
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
        const x = body.readDoubleBE(o), y = body.readDoubleBE(o + 8), z = body.readDoubleBE(o + 16);
        const yaw = body.readFloatBE(o + 24), pitch = body.readFloatBE(o + 28), flags = body[o + 32];
        if (this.client) {
          if (this.dump) this.dump({ e: 'tp', x, y, z, flags });
          if (this.joinedAt) this.stats.acts.teleports++;
          this.client.teleport(x, y, z, yaw, pitch, flags);
          break;
        }
        if (this.joinedAt) {
          // A respawn or a correction: the circle goes on through the new place.
          this.stats.acts.teleports++;
          if (this.recentre) this.recentre(x, y, z);
          break;
        }
        this.joinedAt = Date.now();
        this.stats.joins.push(this.joinedAt - this.began);
        this.x = x; this.y = y; this.z = z;
        if (this.opts.giveItems) process.send({ type: 'joined', name: this.name });
        if (this.opts.gamemode === 'survival') {
          this.client = new Client(this, wire, new World(workerWorld()), { x, y, z, yaw, pitch });
          for (const [cx, cz, states] of this.joinColumns) this.client.world.loadSection(cx, cz, states);
          this.joinColumns = [];
          this.client.teleport(x, y, z, yaw, pitch, flags);
        }
        this.walkStart();
        break;
      }
      case 0x01:  // join game
        this.eid = body.readInt32BE(o);
        break;
      case 0x02: {  // chat
        this.stats.acts.chatSeen++;
        // A death in the world the bot is in respawns it at once at the
        // spawn: no health of 0 and no respawn packet, only the death message
        // and a teleport.
        if (this.opts.actions.length) {
          const text = body.toString('utf8', o);
          if (text.includes(`${this.name} was slain by `) || text.includes(`${this.name} died.`)) {
            this.stats.acts.deaths++;
            if (this.dump) this.dump({ e: 'death' });
          }
        }
        break;
      }
      case 0x23:  // block change: what digs and places did, as the bots in sight see it
        this.stats.acts.blockChanges++;
        if (this.client) this.client.world.onBlockChange(body, o, readVarint, this.client.mine, this.heard());
        break;
      case 0x22:  // multi block change
        if (this.client) this.client.world.onMultiBlockChange(body, o, readVarint, this.client.mine, this.heard());
        break;
      case 0x12: {  // entity velocity: knockback among others; a client moves by its own
        this.stats.acts.velocities++;
        const [eid, p] = readVarint(body, o);
        if (this.client && eid === this.eid) {
          const v = [body.readInt16BE(p) / 8000, body.readInt16BE(p + 2) / 8000, body.readInt16BE(p + 4) / 8000];
          if (this.dump) this.dump({ e: 'vel', v });
          this.client.velocity(v[0], v[1], v[2]);
        }
        break;
      }
      case 0x27: {  // explosion: the push comes after the blown blocks
        if (!this.client) break;
        const p = o + 20 + 3 * body.readInt32BE(o + 16);
        if (this.dump) this.dump({ e: 'boom', v: [body.readFloatBE(p), body.readFloatBE(p + 4), body.readFloatBE(p + 8)] });
        this.client.push(body.readFloatBE(p), body.readFloatBE(p + 4), body.readFloatBE(p + 8));
        break;
      }
      case 0x07:  // respawn: the server's death sequence respawns at once
        this.stats.acts.respawns++;
        if (this.dump) this.dump({ e: 'respawn' });
        if (this.client) this.client.respawned();
        break;
      case 0x06: {  // health: a bot left dead presses respawn
        const health = body.readFloatBE(o);
        if (health <= 0 && !this.dead && this.opts.actions.length) {
          this.dead = true;
          this.stats.acts.deaths++;
          this.later(100, () => { this.dead = false; this.send(0x16, varint(0)); });
        }
        break;
      }
      case 0x0c: {  // spawn player
        const [eid, p] = readVarint(body, o);
        this.entities.set(eid, { x: body.readInt32BE(p + 16) / 32, y: body.readInt32BE(p + 20) / 32, z: body.readInt32BE(p + 24) / 32 });
        break;
      }
      case 0x15: case 0x17: {  // relative move, with look
        const [eid, p] = readVarint(body, o);
        const e = this.entities.get(eid);
        if (e) { e.x += body.readInt8(p) / 32; e.y += body.readInt8(p + 1) / 32; e.z += body.readInt8(p + 2) / 32; }
        break;
      }
      case 0x18: {  // entity teleport
        const [eid, p] = readVarint(body, o);
        const e = this.entities.get(eid);
        if (e) { e.x = body.readInt32BE(p) / 32; e.y = body.readInt32BE(p + 4) / 32; e.z = body.readInt32BE(p + 8) / 32; }
        break;
      }
      case 0x13: {  // destroy entities
        let [n, p] = readVarint(body, o);
        for (; n > 0; n--) { const r = readVarint(body, p); this.entities.delete(r[0]); p = r[1]; }
        break;
      }
      case 0x2f: {  // set slot
        if (body.readInt8(o) !== 0) break;
        const slot = body.readInt16BE(o + 1);
        if (slot >= 0 && slot < 45) this.inventory[slot] = readSlot(body, o + 3)[0];
        break;
      }
      case 0x30: {  // window items
        if (body[o] !== 0) break;
        const n = body.readInt16BE(o + 1);
        let p = o + 3;
        for (let i = 0; i < n && i < 45 && p !== null; i++) {
          const [item, next] = readSlot(body, p);
          this.inventory[i] = item;
          p = next;
        }
        break;
      }
      case 0x32: {  // click confirmation: a refused one is acknowledged
        const window = body.readInt8(o), action = body.readInt16BE(o + 1), accepted = body[o + 3] !== 0;
        // The anticheat's round trips come as refused confirmations too; only ours are counted.
        const ours = window === 0 && this.clicksSent.delete(action);
        if (accepted) { if (ours) this.stats.acts.clicksAccepted++; break; }
        if (ours) this.stats.acts.clicksRefused++;
        else this.stats.acts.pings++;
        if (this.dump && !ours) this.dump({ e: 'tx', id: action });
        const ack = Buffer.alloc(4);
        ack.writeInt8(window, 0); ack.writeInt16BE(action, 1); ack[3] = 1;
        this.send(0x0f, ack);
        break;
      }
      case 0x21: case 0x26:  // chunk column, chunk bulk
        if (!this.firstChunkAt) {
          this.firstChunkAt = Date.now();
          this.stats.firstChunks.push(this.firstChunkAt - this.began);
        }
        this.stats.chunkPackets++;
        if (this.opts.gamemode === 'survival') this.onChunks(id, body, o);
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
    let cx = this.x - 12, cz = this.z;
    let angle = 0;
    const step = 4.3 / 20 / 12;
    const pos = Buffer.alloc(1 + 24 + 1);
    pos[0] = 0x04;
    const still = Buffer.from([0x03, 1]);
    if (this.client) return this.playLikeClient();
    if (this.opts.stand) this.standUntil = Infinity;
    this.walker = setInterval(() => {
      if (Date.now() < this.standUntil) return this.sendRaw(still);
      angle += step;
      this.px = cx + 12 * Math.cos(angle);
      this.pz = cz + 12 * Math.sin(angle);
      pos.writeDoubleBE(this.px, 1);
      pos.writeDoubleBE(this.y, 9);
      pos.writeDoubleBE(this.pz, 17);
      pos[25] = 1;
      this.sendRaw(pos);
    }, 50);
    this.recentre = (x, y, z) => {
      cx = x - 12 * Math.cos(angle); cz = z - 12 * Math.sin(angle); this.y = y;
    };
    // A spot half a second ahead on the path and one block outside it, in the top layer.
    this.spotAhead = () => {
      const a = angle + 10 * step;
      return { x: Math.floor(cx + 13 * Math.cos(a)), y: Math.floor(this.y) - 1, z: Math.floor(cz + 13 * Math.sin(a)) };
    };
    this.leaveTimer = setTimeout(() => { this.leaving = true; this.socket.end(); }, this.opts.walk * 1000);
    this.actStart();
  }

  // In survival the anticheat judges every move: the bot plays as the 1.8
  // client does, tick by tick (bench/load_client.js).
  // The tick waits for the loop's socket reads, as the client handles what
  // came in before it ticks: after a stall of the worker the timers come due
  // before the reads, and a tick run then would act on old positions.
  playLikeClient() {
    this.walker = setInterval(() => setImmediate(() => { if (!this.finished) this.client.tick(); }), 50);
    this.leaveTimer = setTimeout(() => { this.leaving = true; this.socket.end(); }, this.opts.walk * 1000);
    this.actStart();
  }

  actStart() {
    const acts = new Set(this.opts.actions);
    if (acts.size === 0) return;
    const survival = this.opts.gamemode === 'survival';
    const a = this.stats.acts;
    if (!survival && (acts.has('place') || acts.has('click'))) {
      // Creative: the stacks come from the creative inventory.
      const set = (slot, item) => {
        const b = Buffer.alloc(2); b.writeInt16BE(slot);
        this.send(0x10, b, slotData(item));
        this.inventory[slot] = item;  // the server answers only what it changes
      };
      set(36, { id: DIRT, count: 64, damage: 0 });
      set(37, { id: COBBLESTONE, count: 64, damage: 0 });
    }
    if (survival) {
      // Digs, bridges and fights are the client's own, tick by tick.
    } else if (acts.has('dig')) {
      this.every(this.opts.actEvery * 1000, () => {
        if (this.dead) return;
        const s = this.spotAhead();
        this.lookAt(s.x + 0.5, s.y + 1, s.z + 0.5);
        this.send(0x07, Buffer.from([0]), position(s.x, s.y, s.z), Buffer.from([1]));
        a.digs++;
        const placeAfter = survival ? 1000 : 400;
        if (survival) {
          // Grass by hand takes 0.9 s.
          this.later(1000, () => {
            this.lookAt(s.x + 0.5, s.y + 1, s.z + 0.5);
            this.send(0x07, Buffer.from([2]), position(s.x, s.y, s.z), Buffer.from([1]));
          });
        }
        if (acts.has('place')) this.later(placeAfter + 250, () => this.place(s));
      });
    } else if (acts.has('place')) {
      this.every(this.opts.actEvery * 1000, () => {
        const s = this.spotAhead();
        s.y += 1;  // on top of the ground
        this.place(s);
      });
    }
    if (acts.has('chat')) {
      let n = 0;
      this.every(this.opts.chatEvery * 1000, () => {
        this.send(0x01, writeString(`hello from ${this.name} #${++n}`));
        a.chats++;
      });
    }
    if (acts.has('fight') && !survival) {
      this.every(this.opts.fightEvery * 1000, () => {
        if (this.dead || this.px === undefined) return;
        let best = -1, bestSq = 3.5 * 3.5;
        for (const [eid, e] of this.entities) {
          const sq = (e.x - this.px) ** 2 + (e.y - this.y) ** 2 + (e.z - this.pz) ** 2;
          if (sq < bestSq) { best = eid; bestSq = sq; }
        }
        if (best < 0) { a.noTarget++; return; }
        const t = this.entities.get(best);
        this.lookAt(t.x, t.y + 1.2, t.z);
        this.send(0x0a);  // the swing comes first, as a client sends it
        this.send(0x02, varint(best), varint(1));
        a.hits++;
      });
    }
    if (acts.has('click')) {
      // A player stands still while moving stacks: the walk stops 300 ms before the click and goes on 300 ms after.
      this.every(this.opts.clickEvery * 1000, () => {
        if (this.dead) return;
        this.standUntil = Date.now() + 600;
        this.later(300, () => this.click());
      });
    }
  }

  click() {
    const a = this.stats.acts;
    {
      {
        // Shift-click the first stack outside the held slot: hotbar and main
        // inventory trade it back and forth.
        const start = 9 + Math.floor(Math.random() * 36);
        for (let i = 0; i < 36; i++) {
          const slot = 9 + ((start - 9 + i) % 36);
          if (slot === 36 || !this.inventory[slot]) continue;
          const head = Buffer.alloc(7);
          head.writeInt8(0, 0); head.writeInt16BE(slot, 1); head.writeInt8(0, 3);
          this.clickAction = (this.clickAction + 1) & 0x7fff;
          head.writeInt16BE(this.clickAction, 4);
          head.writeInt8(1, 6);
          this.send(0x0e, head, slotData(this.inventory[slot]));
          this.clicksSent.add(this.clickAction);
          a.clicks++;
          return;
        }
        a.clickSkipped++;
      }
    }
  }

  // Turns the head towards a point before acting on it, as a player aims.
  lookAt(x, y, z) {
    if (this.px === undefined) return;
    const dx = x - this.px, dy = y - (this.y + 1.62), dz = z - this.pz;
    const look = Buffer.alloc(9);
    look.writeFloatBE(-Math.atan2(dx, dz) * 180 / Math.PI, 0);
    look.writeFloatBE(-Math.atan2(dy, Math.hypot(dx, dz)) * 180 / Math.PI, 4);
    look[8] = 1;
    this.send(0x05, look);
  }

  // Places the held block into `s`, against the block below it.
  place(s) {
    if (this.dead) return;
    const held = this.inventory[36];
    if (!held) { this.stats.acts.placeSkipped++; return; }
    this.lookAt(s.x + 0.5, s.y, s.z + 0.5);
    this.send(0x08, position(s.x, s.y - 1, s.z), Buffer.from([1]), slotData(held), Buffer.from([8, 16, 8]));
    this.stats.acts.places++;
  }

  finish() {
    if (this.finished) return;
    this.finished = true;
    clearInterval(this.walker);
    clearTimeout(this.leaveTimer);
    for (const t of this.timers) { clearTimeout(t); clearInterval(t); }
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

// A bot of a newer game version, on the client library of tests/peers: it
// joins, answers keep-alives and walks the same circle as the 1.8.9 bot.
class NewerBot {
  constructor(index, opts, stats) {
    this.index = index; this.opts = opts; this.stats = stats;
    this.name = `Load${index}`;
    this.kicked = null; this.joinedAt = 0; this.lastKeepAlive = 0; this.keepAlives = 0;
  }

  start(done) {
    this.done = done;
    this.began = Date.now();
    const mc = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'minecraft-protocol'));
    const c = mc.createClient({ host: this.opts.host, port: this.opts.port, username: this.name, version: this.opts.version, auth: 'offline' });
    this.client = c;
    // From 1.21.2 a move carries flags instead of the ground bit.
    this.ground = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'minecraft-data'))(this.opts.version)
      .protocol.play.toServer.types.MovementFlags ? { flags: { onGround: true } } : { onGround: true };
    c.on('connect', () => c.socket.on('data', (d) => { this.stats.bytes += d.length; }));
    c.on('packet', (data, meta) => {
      this.stats.packets++;
      if (meta.name === 'map_chunk') {
        if (!this.firstChunkAt) {
          this.firstChunkAt = Date.now();
          this.stats.firstChunks.push(this.firstChunkAt - this.began);
        }
        this.stats.chunkPackets++;
      } else if (meta.name === 'keep_alive') {
        this.stats.keepAlives++;
        this.keepAlives++;
        this.lastKeepAlive = Date.now();
      }
    });
    c.on('position', (p) => {
      if (p.teleportId !== undefined) c.write('teleport_confirm', { teleportId: p.teleportId });
      if (this.joinedAt) return;
      this.joinedAt = Date.now();
      this.stats.joins.push(this.joinedAt - this.began);
      this.x = p.x; this.y = p.y; this.z = p.z;
      this.walkStart();
    });
    c.on('kick_disconnect', (p) => { this.kicked = chatText(p.reason); });
    c.on('disconnect', (p) => { this.kicked = chatText(p.reason); });
    c.on('error', (e) => { this.error = e.code || e.message; });
    c.on('end', () => this.finish());
  }

  walkStart() {
    const cx = this.x - 12, cz = this.z;
    let angle = 0;
    const step = 4.3 / 20 / 12;
    this.walker = setInterval(() => {
      angle += step;
      this.client.write('position', { x: cx + 12 * Math.cos(angle), y: this.y, z: cz + 12 * Math.sin(angle), ...this.ground });
    }, 50);
    this.leaveTimer = setTimeout(() => { this.leaving = true; this.client.end(); }, this.opts.walk * 1000);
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
      // Where the connection was when it ended: its protocol state and seconds since it began.
      this.stats.lost.push({ error: this.error || 'closed', joined: !!this.joinedAt, state: this.client.state,
        after: (now - this.began) / 1000 });
    }
    this.done();
  }
}

function freshActs() {
  return {
    digs: 0, places: 0, placeSkipped: 0, chats: 0, chatSeen: 0, hits: 0, swings: 0, noTarget: 0, clicks: 0, clickSkipped: 0,
    clicksAccepted: 0, clicksRefused: 0, pings: 0, blockChanges: 0, velocities: 0, deaths: 0, respawns: 0, teleports: 0,
  };
}

function runWorker() {
  let stats = freshStats();
  function freshStats() {
    return { bytes: 0, packets: 0, chunkPackets: 0, keepAlives: 0, joins: [], firstChunks: [], kicks: [], lost: [], acts: freshActs() };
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
    flushDump();
    process.send({ type: 'tick', bytes: stats.bytes, packets: stats.packets, keepAlives: stats.keepAlives, lag });
    stats.bytes = 0; stats.packets = 0; stats.keepAlives = 0; lag = 0;
  }, 1000);
  process.on('message', (m) => {
    if (m.type === 'round') {
      let left = m.bots.length;
      // Without bots the round still lasts its walk, so an idle server is measured too.
      if (left === 0) {
        setTimeout(() => process.send({ type: 'round-done', stats }), Math.max(0, m.t0 + m.opts.walk * 1000 - Date.now()));
        return;
      }
      for (const [index, delay] of m.bots) {
        setTimeout(() => {
          const Kind = m.opts.version === '1.8.9' ? Bot : NewerBot;
          new Kind(index, m.opts, stats).start(() => {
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
      flushDump();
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
    `bind_address = "${o.netns ? o.host : '127.0.0.1'}:0"`,
    `max_players = ${o.bots + 10}`,
    'online_mode = false',
    'max_unauthenticated_conns_per_ip = 0',
    '[world]',
    'level_type = "flat"',
    `gamemode = "${o.gamemode}"`,
    `view_distance = ${o.view}`,
    'auto_save_interval_secs = 0',
    '[plugins]',
    'enabled = false',
    '[performance]',
    `worker_threads = ${o.workerThreads}`,
    '[anticheat]',
    `enabled = ${o.anticheat}`,
  ].join('\n') + '\n';
  fs.writeFileSync(path.join(dir, 'server.toml'), toml);
  // Every built-in plug-in off: each "--no-..." switch the program lists in its help.
  const help = childProcess.spawnSync(path.resolve(o.server), ['--help'], { encoding: 'utf8' }).stdout || '';
  const offSwitches = [...new Set([...help.matchAll(/^\s*(--no-[a-z-]+)/gm)].map((m) => m[1]))];
  const args = [...offSwitches, ...o.serverArgs];
  const env = Object.assign({}, process.env, {
    // The two send targets log only dropped packets: to closed players or at a full queue.
    ORVANE_LOG: process.env.ORVANE_LOG ||
      'info,orvane_server::tick=debug,orvane_server::player=debug,orvane_server::broadcast=debug',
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
  const log = { meter: [], warnings: [], lines: 0, queueFull: 0, droppedClosed: 0 };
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
        else if (line.includes('queue_full=true')) log.queueFull++;
        else if (line.includes('queue_full=false')) log.droppedClosed++;
        else if (/ (WARN|ERROR) /.test(line)) log.warnings.push(line);
        const bind = /listening for connections.* bind=[\d.]+:(\d+)/.exec(line);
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
  o.opts = {
    host: o.host, port: o.port, walk: o.walk, stand: o.stand, actions: o.actions, gamemode: o.gamemode, actEvery: o.actEvery,
    chatEvery: o.chatEvery, fightEvery: o.fightEvery, clickEvery: o.clickEvery, version: o.version,
    // Survival stacks come from the console's give, so only with our own server.
    giveItems: !!server && o.gamemode === 'survival' && (o.actions.includes('place') || o.actions.includes('click')),
  };

  const workers = [];
  for (let w = 0; w < o.workers; w++) {
    // In their own network namespace the bots' side of each connection runs
    // their own stack, as on a host of their own, not inside the server's sends.
    const inNetns = o.netns ? { execPath: '/usr/sbin/ip', execArgv: ['netns', 'exec', o.netns, process.execPath] } : {};
    const child = childProcess.fork(__filename, ['--worker'], inNetns);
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
    } else if (m.type === 'joined') {
      if (server && server.child.stdin.writable) {
        server.child.stdin.write(`give ${m.name} dirt 64\ngive ${m.name} cobblestone 64\n`);
      }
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
    const tools = [];
    if ((o.perf || o.syscalls) && r === 0 && pid) {
      // The joins and the leaves each take bots/rate seconds; the bots leave in join order.
      const joinsFor = Math.ceil(o.bots * gap);
      const [from, to] = o.perfWindow === 'join' ? [t0, t0 + joinsFor]
        : o.perfWindow === 'leave' ? [t0 + o.walk * 1000, t0 + o.walk * 1000 + joinsFor]
          : [steadyFrom, steadyTo];
      await sleep(Math.max(0, from - Date.now()));
      const secs = String(Math.max(o.perfWindow === 'steady' ? 5 : 1, Math.floor((to - Date.now()) / 1000)));
      if (o.perf) {
        tools.push(childProcess.spawn('perf', ['record', '-F', '499', '-g', '-p', String(pid), '-o', o.perf, '--', 'sleep', secs],
          { stdio: 'ignore' }));
      }
      if (o.syscalls) {
        tools.push(childProcess.spawn('perf', ['trace', '-s', '-p', String(pid), '-o', o.syscalls, '--', 'sleep', secs],
          { stdio: 'ignore' }));
      }
    }
    await done;
    for (const t of tools) if (t.exitCode === null) await new Promise((res) => t.on('exit', res));
    const endedAt = Date.now();
    const joinsFor = Math.ceil(o.bots * gap);
    rounds.push(summariseRound(r, roundStats, samples, { t0, steadyFrom, steadyTo, endedAt, joinsFor, meter: log.meter }, o));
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

function windowDelta(samples, from, to, meter = []) {
  const inside = samples.filter((s) => s.at >= from && s.at <= to && s.user !== undefined);
  if (inside.length < 2) return null;
  // The meter lines logged from the window's start until a second after its end
  // (with --meter-secs 1 each covers the second before it).
  const lines = meter.filter((m) => m.at > from && m.at <= to + 1000);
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
    tickMaxMs: lines.length ? Math.max(...lines.map((m) => Number(m.tick_max_ms))) : undefined,
  };
}

function summariseRound(r, stats, samples, t, o) {
  const joins = [].concat(...stats.map((s) => s.joins));
  const firstChunks = [].concat(...stats.map((s) => s.firstChunks));
  const kicks = [].concat(...stats.map((s) => s.kicks));
  const lost = [].concat(...stats.map((s) => s.lost));
  const acts = freshActs();
  for (const st of stats) for (const k of Object.keys(acts)) acts[k] += st.acts[k];
  const reasons = {};
  for (const k of kicks) reasons[k.reason] = (reasons[k.reason] || 0) + 1;
  const last = samples.length ? samples[samples.length - 1] : {};
  return {
    round: r + 1,
    joined: joins.length,
    acts,
    kicked: kicks.length,
    reasons,
    kicks: kicks.slice(0, 20),
    lost: lost.length,
    lostSample: lost.slice(0, 20),
    joinP50: percentile(joins, 0.5), joinP95: percentile(joins, 0.95), joinMax: percentile(joins, 1),
    firstChunkP50: percentile(firstChunks, 0.5), firstChunkP95: percentile(firstChunks, 0.95),
    steady: windowDelta(samples, t.steadyFrom, t.steadyTo),
    // The joins and the leaves (bots/rate seconds each, a second of margin after).
    joins: windowDelta(samples, t.t0, t.t0 + t.joinsFor + 1000, t.meter),
    leaves: windowDelta(samples, t.t0 + o.walk * 1000, t.t0 + o.walk * 1000 + t.joinsFor + 1000, t.meter),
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
    settings: {
      bots: o.bots, joinRate: o.joinRate, walk: o.walk, view: o.view, workers: o.workers, rounds: o.rounds,
      actions: o.actions, gamemode: o.gamemode, version: o.version, stand: o.stand,
    },
    queueFullDrops: log.queueFull,
    droppedToClosed: log.droppedClosed,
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
  L.push(`# load ${rep.label} bots=${s.bots} join_rate=${s.joinRate}/s walk=${s.walk}s${s.stand ? ' standing' : ''} view=${s.view} workers=${s.workers} rounds=${s.rounds} version=${s.version} cpus=${rep.cpus}` +
    (s.actions.length ? ` actions=${s.actions.join(',')} gamemode=${s.gamemode}` : ''));
  for (const r of rep.rounds) {
    const st = r.steady || {};
    L.push(`round ${r.round}: joined ${r.joined} kicked ${r.kicked} lost ${r.lost} | join p50/p95/max ${r.joinP50}/${r.joinP95}/${r.joinMax} ms | first chunk p50/p95 ${r.firstChunkP50}/${r.firstChunkP95} ms`);
    L.push(`  steady ${fmt(st.secs, 0)} s: cpu ${fmt(st.cores, 3)} cores (user ${fmt(st.user, 3)} sys ${fmt(st.sys, 3)}) | cs/s vol ${fmt(st.volPerSec, 0)} invol ${fmt(st.involPerSec, 0)} | packets/s ${fmt(st.packetsPerSec, 0)} bytes/s ${fmt(st.bytesPerSec, 0)} | cs/packet ${fmt(st.packetsPerSec ? (st.volPerSec + st.involPerSec) / st.packetsPerSec : NaN, 4)} | rss ${fmt(st.rssMiB, 1)} MiB | driver lag ${fmt(st.driverLagMs, 0)} ms | load ${r.loadavg}`);
    for (const [name, w] of [['joins', r.joins], ['leaves', r.leaves]]) {
      if (w) L.push(`  ${name} ${fmt(w.secs, 0)} s: cpu ${fmt(w.cores, 3)} cores (user ${fmt(w.user, 3)} sys ${fmt(w.sys, 3)}) | cs/s ${fmt(w.volPerSec + w.involPerSec, 0)} | worst tick ${fmt(w.tickMaxMs, 1)} ms`);
    }
    if (s.actions.length) {
      const a = r.acts;
      L.push(`  actions: digs ${a.digs} places ${a.places} (skipped ${a.placeSkipped}) chats ${a.chats} (lines seen ${a.chatSeen}) hits ${a.hits} (missed swings ${a.swings}, no target ${a.noTarget}) clicks ${a.clicks} (accepted ${a.clicksAccepted} refused ${a.clicksRefused} skipped ${a.clickSkipped}) transaction pings ${a.pings} | seen: block changes ${a.blockChanges} velocities ${a.velocities} | deaths ${a.deaths} respawns ${a.respawns} teleports ${a.teleports}`);
    }
    if (st.cores !== undefined && r.joined) L.push(`  cpu per player ${fmt(st.cores / r.joined * 1000, 2)} millicores`);
    for (const [reason, n] of Object.entries(r.reasons)) L.push(`  kick ${n}x ${reason}`);
    for (const k of r.kicks.slice(0, 5)) L.push(`    kicked ${fmt(k.after, 1)} s after join, last keep-alive ${fmt(k.sinceKeepAlive, 1)} s before, ${k.keepAlives} keep-alives: ${k.reason}`);
    for (const l of r.lostSample) {
      L.push(`  lost: ${l.error} joined=${l.joined}${l.state ? ` in ${l.state} after ${l.after.toFixed(1)} s` : ''}`);
    }
  }
  const t = rep.tick;
  L.push(`tick meter: ${t.windows} windows, tps ${fmt(t.tps)} (min ${fmt(t.tpsMin)}), tick p50 ${fmt(t.p50)} ms, p99 ${fmt(t.p99)} ms, max ${fmt(t.max)} ms`);
  L.push(`peak rss ${fmt(rep.peakRssMiB, 1)} MiB, server warnings ${rep.warningCount}, full-queue drops ${rep.queueFullDrops}, drops to closed players ${rep.droppedToClosed}, stop ${fmt(rep.stopSecs, 1)} s, load at end ${rep.loadavgEnd}`);
  for (const w of rep.warnings.slice(0, 10)) L.push(`  ${w}`);
  return L.join('\n') + '\n';
}

if (process.argv[2] === '--worker') runWorker();
else main().catch((e) => { process.stderr.write(`${e.stack || e}\n`); process.exit(1); });
