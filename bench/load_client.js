// The survival bots of the load driver: a 1.8.9 client's body and hands,
// cheap enough for a few hundred bots on one worker process. The body moves
// by the client's own rules (float input and friction, its sine table,
// gravity and drag, collisions with full cubes, the step, the sneak edge,
// the 0.03 rule for position packets); knockback and explosions push it.
// The hand turns by whole mouse steps (tests/peers/mouse-hand.js, shared
// with the fair-play bots). A bot walks, fights the nearest bot (swinging
// before each hit, hitting only with the crosshair on him within 3 blocks,
// 5 to 10 clicks a second), digs a block for the ticks its hardness needs,
// and bridges: it digs the ground block ahead, sneaks backwards to the edge
// of the block it stands on, places against that block's face with the
// cursor on it and steps onto the new block.
'use strict';
const path = require('path');
const { hand, onTarget } = require(path.join(__dirname, '..', 'tests', 'peers', 'mouse-hand.js'));

const f32 = Math.fround;

// The client's sine table and its lookup.
const SIN = new Float32Array(65536);
for (let i = 0; i < 65536; i++) SIN[i] = Math.sin(i * Math.PI * 2 / 65536);
const RAD = f32(Math.PI);
function sinDeg(deg) { return SIN[Math.trunc(f32(f32(f32(deg * RAD) / 180) * f32(10430.378))) & 65535]; }
function cosDeg(deg) {
  return SIN[Math.trunc(f32(f32(f32(f32(deg * RAD) / 180) * f32(10430.378)) + 16384)) & 65535];
}

const GROUND_FRICTION = f32(f32(0.6) * f32(0.91));
const GROUND_ACCEL = f32(f32(0.1) * f32(f32(0.16277136) /
  f32(f32(GROUND_FRICTION * GROUND_FRICTION) * GROUND_FRICTION)));
const AIR_ACCEL = f32(0.02);
const JUMP = f32(0.42);
const BLOCK_REACH = 4.5;
const HIT_REACH = 3.0;

// The blocks one bot knows: the flat world's layers below `top` (bedrock,
// dirt, grass on top) and the changes the server sent it since, as block
// ids. Every block is taken for a full cube. Each bot keeps its own: the
// bots of a worker hear a change at different times, and one heard late on
// another bot's connection would undo a newer change this bot heard. A bot
// starts from what the worker's bots heard so far (`from`, kept up to date
// with every change), as the chunks it is sent on joining hold the changes.
const GRASS = 2, DIRT = 3, BEDROCK = 7;
class World {
  constructor(from = null) {
    this.top = from ? from.top : null;
    this.cells = new Map(from ? from.cells : []);
    this.shared = from;
  }
  static key(x, y, z) { return ((x + 1048576) * 2097152 + (z + 1048576)) * 256 + (y & 255); }
  block(x, y, z) {
    const c = this.cells.get(World.key(x, y, z));
    if (c !== undefined) return c;
    if (y < 0 || y >= this.top) return 0;
    return y === this.top - 1 ? GRASS : y === 0 ? BEDROCK : DIRT;
  }
  solid(x, y, z) { return this.block(x, y, z) !== 0; }
  set(x, y, z, id) { this.cells.set(World.key(x, y, z), id); }
  // Block change and multi block change packets; the bot that heard one
  // drops its own guess of that block.
  // `heard(x, y, z, id, was)`, when given, is told of each change with the
  // block the worker knew there before it.
  onBlockChange(body, o, readVarint, mine, heard) {
    const hi = body.readInt32BE(o), lo = body.readUInt32BE(o + 4);
    const x = hi >> 6, y = ((hi & 63) << 6) | (lo >>> 26), z = ((lo & 0x3ffffff) << 6) >> 6;
    this.change(x, y, z, readVarint(body, o + 8)[0] >> 4, mine, heard);
  }
  onMultiBlockChange(body, o, readVarint, mine, heard) {
    const cx = body.readInt32BE(o), cz = body.readInt32BE(o + 4);
    let [n, p] = readVarint(body, o + 8);
    for (; n > 0; n--) {
      const xz = body[p], y = body[p + 1];
      const [state, q] = readVarint(body, p + 2);
      this.change(cx * 16 + (xz >> 4), y, cz * 16 + (xz & 15), state >> 4, mine, heard);
      p = q;
    }
  }
  // The lowest section (y 0 to 15) of a chunk column as a chunk packet holds
  // it, 4096 block states: the client takes the column as sent, with every
  // change the server made before it read the column, also those the bot
  // never heard of as a block change (made before it joined).
  loadSection(cx, cz, states) {
    for (let i = 0; i < 4096; i++) {
      const x = cx * 16 + (i & 15), z = cz * 16 + ((i >> 4) & 15), y = i >> 8;
      const id = states[i] >> 4;
      const key = World.key(x, y, z);
      if (this.cells.has(key) || id !== this.block(x, y, z)) this.cells.set(key, id);
    }
  }
  change(x, y, z, id, mine, heard) {
    if (heard) heard(x, y, z, id, this.block(x, y, z));
    this.set(x, y, z, id);
    if (this.shared) this.shared.set(x, y, z, id);
    mine.delete(World.key(x, y, z));
  }
}

// Clips a move along one axis against the unit cubes in `cells`, as the
// client's bounding-box offsets do.
function clip(cells, bb, axis, d) {
  const [a, b, c] = axis === 0 ? [0, 1, 2] : axis === 1 ? [1, 0, 2] : [2, 0, 1];
  for (let i = 0; i < cells.length; i += 3) {
    const lo = [cells[i], cells[i + 1], cells[i + 2]];
    if (!(bb[3 + b] > lo[b] && bb[b] < lo[b] + 1 && bb[3 + c] > lo[c] && bb[c] < lo[c] + 1)) continue;
    if (d > 0 && bb[3 + a] <= lo[a]) { const e = lo[a] - bb[3 + a]; if (e < d) d = e; }
    else if (d < 0 && bb[a] >= lo[a] + 1) { const e = lo[a] + 1 - bb[a]; if (e > d) d = e; }
  }
  return d;
}
function offset(bb, axis, d) { bb[axis] += d; bb[3 + axis] += d; }

// The slab test of a ray against a unit cube: [distance, face] of its entry, or null.
function rayCube(eye, dir, x, y, z, reach) {
  const lo = [x, y, z], o = [eye.x, eye.y, eye.z];
  let near = 0, far = reach, face = -1;
  for (let i = 0; i < 3; i++) {
    if (Math.abs(dir[i]) < 1e-12) {
      if (o[i] < lo[i] || o[i] > lo[i] + 1) return null;
      continue;
    }
    let t0 = (lo[i] - o[i]) / dir[i], t1 = (lo[i] + 1 - o[i]) / dir[i];
    // The protocol's faces: -y +y -z +z -x +x; entering low is the face pointing down the axis.
    let f = [4, 0, 2][i];
    if (t0 > t1) { [t0, t1] = [t1, t0]; f += 1; }
    if (t0 > near) { near = t0; face = f; }
    if (t1 < far) far = t1;
    if (near > far) return null;
  }
  return face < 0 ? null : [near, face];
}
function lookDir(yaw, pitch) {
  const y = yaw * Math.PI / 180, p = pitch * Math.PI / 180;
  return [-Math.sin(y) * Math.cos(p), -Math.sin(p), Math.cos(y) * Math.cos(p)];
}

class Body {
  constructor(world) {
    this.world = world;  // anything with solid(x, y, z)
    this.x = 0; this.y = 0; this.z = 0; this.mx = 0; this.my = 0; this.mz = 0;
    this.onGround = true; this.collidedH = false; this.jumpTicks = 0;
    this.bb = null;
  }

  // As in the client the box is the truth and the position follows from it:
  // a centre kept apart would drift off the faces it stopped at.
  place(x, y, z) {
    this.x = x; this.y = y; this.z = z;
    this.bb = [x - 0.3, y, z - 0.3, x + 0.3, y + 1.8, z + 0.3];
  }

  // The client's moveEntity for a player of 0.6 x 1.8 with a step of 0.6.
  move(dx, dy, dz, sneaking) {
    const w = this.world;
    let bb = this.bb.slice();
    const any = (b) => {
      for (let x = Math.floor(b[0]); x < b[3]; x++)
        for (let z = Math.floor(b[2]); z < b[5]; z++)
          for (let y = Math.floor(b[1]); y < b[4]; y++) if (w.solid(x, y, z)) return true;
      return false;
    };
    if (this.onGround && sneaking) {
      // No walking off an edge while sneaking.
      const under = (ox, oz) => any([bb[0] + ox, bb[1] - 1, bb[2] + oz, bb[3] + ox, bb[4] - 1, bb[5] + oz]);
      const shrink = (v) => (Math.abs(v) < 0.05 ? 0 : v - Math.sign(v) * 0.05);
      while (dx !== 0 && !under(dx, 0)) dx = shrink(dx);
      while (dz !== 0 && !under(0, dz)) dz = shrink(dz);
      while (dx !== 0 && dz !== 0 && !under(dx, dz)) { dx = shrink(dx); dz = shrink(dz); }
    }
    const ox = dx, oy = dy, oz = dz;
    const cellsIn = (b, ex, ey, ez) => {
      const out = [];
      const x0 = Math.floor(Math.min(b[0], b[0] + ex)) - 1, x1 = Math.floor(Math.max(b[3], b[3] + ex)) + 1;
      const y0 = Math.floor(Math.min(b[1], b[1] + ey)) - 1, y1 = Math.floor(Math.max(b[4], b[4] + ey)) + 1;
      const z0 = Math.floor(Math.min(b[2], b[2] + ez)) - 1, z1 = Math.floor(Math.max(b[5], b[5] + ez)) + 1;
      for (let x = x0; x < x1; x++)
        for (let z = z0; z < z1; z++)
          for (let y = Math.max(y0, 0); y < y1; y++) if (w.solid(x, y, z)) out.push(x, y, z);
      return out;
    };
    const start = bb.slice();
    const cells = cellsIn(bb, dx, dy, dz);
    dy = clip(cells, bb, 1, dy); offset(bb, 1, dy);
    const landed = this.onGround || (oy !== dy && oy < 0);
    dx = clip(cells, bb, 0, dx); offset(bb, 0, dx);
    dz = clip(cells, bb, 2, dz); offset(bb, 2, dz);
    if (landed && (ox !== dx || oz !== dz)) {
      // The step: up 0.6, across, down again, kept only when it gets further.
      const up = cellsIn(start, ox, 0.6, oz);
      const across = (b, sy) => {
        offset(b, 1, sy);
        const sx = clip(up, b, 0, ox); offset(b, 0, sx);
        const sz = clip(up, b, 2, oz); offset(b, 2, sz);
        return [sx, sz];
      };
      // Lifted as the box swept across would allow, and as the box alone would.
      const swept = start.slice();
      if (ox < 0) swept[0] += ox; else swept[3] += ox;
      if (oz < 0) swept[2] += oz; else swept[5] += oz;
      const a = start.slice();
      const [ax, az] = across(a, clip(up, swept, 1, 0.6));
      const b = start.slice();
      const [bx, bz] = across(b, clip(up, b, 1, 0.6));
      const [sx, sz, sb] = ax * ax + az * az > bx * bx + bz * bz ? [ax, az, a] : [bx, bz, b];
      const down = clip(up, sb, 1, -0.6);
      offset(sb, 1, down);
      // As in the client, the vertical move then counts as the last lowering alone.
      if (!(dx * dx + dz * dz >= sx * sx + sz * sz)) { dx = sx; dz = sz; dy = down; bb = sb; }
    }
    this.collidedH = ox !== dx || oz !== dz;
    this.onGround = oy !== dy && oy < 0;
    if (ox !== dx) this.mx = 0;
    if (oz !== dz) this.mz = 0;
    if (oy !== dy) this.my = 0;
    this.bb = bb;
    this.x = (bb[0] + bb[3]) / 2; this.y = bb[1]; this.z = (bb[2] + bb[5]) / 2;
  }

  // One client tick of a walking player: forward is 1, 0 or -1.
  tick(yaw, forward, sneaking, jumping) {
    if (this.jumpTicks > 0) this.jumpTicks--;
    if (Math.abs(this.mx) < 0.005) this.mx = 0;
    if (Math.abs(this.my) < 0.005) this.my = 0;
    if (Math.abs(this.mz) < 0.005) this.mz = 0;
    if (jumping) {
      if (this.onGround && this.jumpTicks === 0) { this.my = JUMP; this.jumpTicks = 10; }
    } else {
      this.jumpTicks = 0;
    }
    let f = forward;
    if (sneaking) f = f32(f * f32(0.3));
    f = f32(f * f32(0.98));
    const friction = this.onGround ? GROUND_FRICTION : f32(0.91);
    const accel = this.onGround ? GROUND_ACCEL : AIR_ACCEL;
    let sq = f32(f * f);
    if (sq >= 1.0e-4) {
      sq = f32(Math.sqrt(sq));
      if (sq < 1) sq = 1;
      const k = f32(accel / sq);
      const fw = f32(f * k);
      this.mx += f32(-f32(fw * sinDeg(yaw)));
      this.mz += f32(fw * cosDeg(yaw));
    }
    this.move(this.mx, this.my, this.mz, sneaking);
    this.my = (this.my - 0.08) * f32(0.98);
    this.mx *= friction;
    this.mz *= friction;
  }
}

// The damage a tick of digging by hand (or with a block, which is no tool)
// does to grass or dirt: strength / hardness / 30, a fifth off the ground.
const HARDNESS = { [GRASS]: 0.6, [DIRT]: 0.5 };
function digDamage(id, onGround) {
  const per = f32(f32(f32(1) / f32(HARDNESS[id])) / 30);
  return onGround ? per : f32(per / 5);
}

// A survival bot's mind on top of its body: each tick it turns its hand,
// clicks, moves and sends what the 1.8.9 client sends, in the client's order.
// `bot` is the load driver's connection: send(), sendRaw(), eid, entities,
// inventory, stats, opts, dead and standUntil; `wire` its encoders.
class Client {
  constructor(bot, wire, world, spawn) {
    this.bot = bot; this.wire = wire; this.world = world;
    if (world.top === null) world.top = Math.round(spawn.y);
    // The client's own digs and places count for it at once, for the others
    // when the server sends them.
    this.mine = new Map();
    this.view = {
      block: (x, y, z) => { const m = this.mine.get(World.key(x, y, z)); return m !== undefined ? m : world.block(x, y, z); },
      solid: (x, y, z) => this.view.block(x, y, z) !== 0,
      set: (x, y, z, id) => this.mine.set(World.key(x, y, z), id),
    };
    this.body = new Body(this.view);
    this.body.place(spawn.x, spawn.y, spawn.z);
    this.h = hand(0.3 + 0.5 * ((bot.index * 37) % 11) / 11, bot.index + 1);
    this.h.yaw = f32(spawn.yaw); this.h.pitch = f32(spawn.pitch);
    this.acts = new Set(bot.opts.actions);
    this.tickNo = 0;
    this.last = { x: spawn.x, y: spawn.y, z: spawn.z, yaw: this.h.yaw, pitch: this.h.pitch, ticks: 0 };
    this.sneakSent = false;
    this.job = null;
    this.actTicks = Math.round(bot.opts.actEvery * 20);
    this.nextJob = Math.floor(this.h.rand() * this.actTicks);
    this.target = -1; this.aimHeight = 1.4; this.nextPick = 0;
    // Each bot wanders off its own way from the shared spawn, turning slowly.
    this.heading = f32(spawn.yaw + ((bot.index * 137.5) % 360) - 180);
    this.nextClick = 0; this.clickWait = 0;
    this.pos = Buffer.alloc(34);
  }

  eye() { return { x: this.body.x, y: this.body.y + (this.job && this.job.sneak ? 1.54 : 1.62), z: this.body.z }; }
  turnTo(x, y, z) {
    const e = this.eye();
    const dx = x - e.x, dy = y - e.y, dz = z - e.z;
    this.h.turn(Math.atan2(-dx, dz) * 180 / Math.PI, -Math.atan2(dy, Math.hypot(dx, dz)) * 180 / Math.PI);
  }
  yawError(want) {
    let e = (want - this.h.yaw) % 360;
    if (e >= 180) e -= 360;
    if (e < -180) e += 360;
    return e;
  }
  still() { return this.body.mx * this.body.mx + this.body.mz * this.body.mz < 1e-4; }

  tick() {
    const bot = this.bot;
    this.tickNo++;
    if (this.clickWait > 0) this.clickWait--;
    let forward = 0;
    if (bot.dead) {
      this.job = null;  // a dead player has no input
    } else if (this.job) {
      forward = this.jobTick();
    } else {
      // The first three seconds it only walks off the crowded spawn.
      const settled = this.tickNo > 60;
      const t = settled && this.acts.has('fight') ? this.pickTarget() : null;
      if (t) {
        forward = this.fight(t);
      } else {
        // Wandering: a slow turn to the left, looking ahead.
        this.heading += 1.03;
        this.h.turn(this.heading, 0);
        forward = 1;
      }
      if (forward > 0 && this.holeAhead()) {
        // A player walks round a hole rather than into it.
        forward = 0;
        this.heading = this.h.yaw + 60;
      }
      if (settled && (this.acts.has('dig') || this.acts.has('place')) && this.tickNo >= this.nextJob && this.body.onGround) {
        this.job = this.newJob();
        if (!this.job) this.nextJob = this.tickNo + 10;
      }
    }
    if (Date.now() < bot.standUntil) forward = 0;
    const sneak = !!(this.job && this.job.sneak);
    const jump = forward !== 0 && !this.job && this.body.collidedH && this.body.onGround;
    this.body.tick(this.h.yaw, forward, sneak, jump);
    if (bot.dump) {
      // The floor cells under the box's corners, as x,z:solid.
      const b = this.body, bb = b.bb, fy = Math.floor(bb[1]) - 1;
      const u = [[bb[0], bb[2]], [bb[3], bb[2]], [bb[0], bb[5]], [bb[3], bb[5]]]
        .map(([x, z]) => `${Math.floor(x)},${Math.floor(z)}:${this.view.solid(Math.floor(x), fy, Math.floor(z)) ? 1 : 0}`).join(' ');
      bot.dump({ e: 'tick', n: this.tickNo, p: [b.x, b.y, b.z], m: [b.mx, b.my, b.mz], g: b.onGround, f: forward, s: sneak,
        j: jump, yaw: this.h.yaw, job: this.job && this.job.phase, u });
    }
    if (sneak !== this.sneakSent) {
      bot.send(0x0b, this.wire.varint(bot.eid), this.wire.varint(sneak ? 0 : 1), this.wire.varint(0));
      this.sneakSent = sneak;
    }
    this.sendMove();
  }

  // The position packet the client picks: a position once moved over 0.03
  // (or every 20 ticks, this one counted: at most 19 go without), a look
  // when turned, else the bare ground flag.
  sendMove() {
    const b = this.body, l = this.last, h = this.h, p = this.pos;
    const dx = b.x - l.x, dy = b.y - l.y, dz = b.z - l.z;
    l.ticks++;
    const moved = dx * dx + dy * dy + dz * dz > 9.0e-4 || l.ticks >= 20;
    const turned = h.yaw !== l.yaw || h.pitch !== l.pitch;
    const g = b.onGround ? 1 : 0;
    if (moved) {
      p[0] = turned ? 0x06 : 0x04;
      p.writeDoubleBE(b.x, 1); p.writeDoubleBE(b.y, 9); p.writeDoubleBE(b.z, 17);
      if (turned) { p.writeFloatBE(h.yaw, 25); p.writeFloatBE(h.pitch, 29); p[33] = g; } else { p[25] = g; }
      this.bot.sendRaw(p.subarray(0, turned ? 34 : 26));
    } else if (turned) {
      p[0] = 0x05; p.writeFloatBE(h.yaw, 1); p.writeFloatBE(h.pitch, 5); p[9] = g;
      this.bot.sendRaw(p.subarray(0, 10));
    } else {
      p[0] = 0x03; p[1] = g;
      this.bot.sendRaw(p.subarray(0, 2));
    }
    if (moved) { l.x = b.x; l.y = b.y; l.z = b.z; l.ticks = 0; }
    if (turned) { l.yaw = h.yaw; l.pitch = h.pitch; }
  }

  // The server moved the player: flags mark the relative parts. The client
  // answers with its new place and look, off the ground.
  teleport(x, y, z, yaw, pitch, flags) {
    const b = this.body, h = this.h;
    if (flags & 1) x += b.x; else b.mx = 0;
    if (flags & 2) y += b.y; else b.my = 0;
    if (flags & 4) z += b.z; else b.mz = 0;
    if (flags & 8) pitch += h.pitch;
    if (flags & 16) yaw += h.yaw;
    b.place(x, y, z);
    h.yaw = f32(yaw); h.pitch = f32(pitch); h.vy = h.vp = 0;
    this.job = null;
    const p = Buffer.alloc(34);
    p[0] = 0x06;
    p.writeDoubleBE(x, 1); p.writeDoubleBE(y, 9); p.writeDoubleBE(z, 17);
    p.writeFloatBE(h.yaw, 25); p.writeFloatBE(h.pitch, 29); p[33] = 0;
    this.bot.sendRaw(p);
  }
  respawned() {
    this.body.onGround = false; this.body.jumpTicks = 0;
    this.body.mx = this.body.my = this.body.mz = 0;
    this.sneakSent = false;
    this.job = null;
  }
  velocity(vx, vy, vz) { this.body.mx = vx; this.body.my = vy; this.body.mz = vz; }
  push(vx, vy, vz) { this.body.mx += vx; this.body.my += vy; this.body.mz += vz; }

  // The nearest other player 1 to 6 blocks away, looked for twice a second;
  // one standing in the bot is no one to aim at.
  pickTarget() {
    const b = this.body;
    const t = this.bot.entities.get(this.target);
    const sq = (e) => (e.x - b.x) ** 2 + (e.z - b.z) ** 2;
    const fits = (e) => Math.abs(e.y - b.y) < 3 && sq(e) >= 1;
    if (t && fits(t) && sq(t) < 64 && this.tickNo < this.nextPick) return t;
    this.nextPick = this.tickNo + 10;
    let best = -1, bestSq = 36;
    for (const [eid, e] of this.bot.entities) {
      if (fits(e) && sq(e) < bestSq) { best = eid; bestSq = sq(e); }
    }
    if (best !== this.target) this.aimHeight = 1.2 + 0.3 * this.h.rand();
    this.target = best;
    return best < 0 ? null : this.bot.entities.get(best);
  }

  // Turns towards the target, clicks at a human rate when near (swing, then
  // the attack if the crosshair is on him within reach; a miss holds the
  // button back 10 ticks, as the client does), and walks up to him.
  fight(t) {
    const a = this.bot.stats.acts;
    this.turnTo(t.x, t.y + this.aimHeight, t.z);
    const dist = Math.hypot(t.x - this.body.x, t.z - this.body.z);
    if (dist < 4.2 && this.tickNo >= this.nextClick && this.clickWait === 0) {
      const r = this.h.rand();
      this.nextClick = this.tickNo + (r < 0.4 ? 2 : r < 0.85 ? 3 : 4);
      this.bot.send(0x0a);
      if (onTarget(this.eye(), this.h.yaw, this.h.pitch, t, HIT_REACH) && this.clearTo(t)) {
        this.bot.send(0x02, this.wire.varint(this.target), this.wire.varint(1));
        if (this.bot.dump) {
          // Where the bot saw him and how it looked, to lay beside the server's judgement.
          this.bot.dump({ e: 'hit', id: this.target, at: [t.x, t.y, t.z], yaw: this.h.yaw, pitch: this.h.pitch });
        }
        a.hits++;
      } else {
        this.clickWait = 10;
        a.swings++;
      }
    }
    const e = Math.atan2(-(t.x - this.body.x), t.z - this.body.z) * 180 / Math.PI;
    return dist > 2.6 && Math.abs(this.yawError(e)) < 30 ? 1 : 0;
  }

  // A gap in the ground a few ticks of walking ahead.
  holeAhead() {
    const b = this.body;
    if (b.y !== this.world.top) return false;
    const sx = -Math.sin(this.h.yaw * Math.PI / 180), sz = Math.cos(this.h.yaw * Math.PI / 180);
    for (const k of [0.5, 1.0]) {
      if (!this.view.solid(Math.floor(b.x + sx * k), b.y - 1, Math.floor(b.z + sz * k))) return true;
    }
    return false;
  }

  // No block between the eye and the target's middle: the client's
  // crosshair would stop at it (sampled every 0.1 block).
  clearTo(t) {
    const e = this.eye();
    const dx = t.x - e.x, dy = t.y + 0.9 - e.y, dz = t.z - e.z;
    const n = Math.ceil(Math.hypot(dx, dy, dz) / 0.1);
    for (let i = 1; i < n; i++) {
      const k = i / n;
      if (this.view.solid(Math.floor(e.x + dx * k), Math.floor(e.y + dy * k), Math.floor(e.z + dz * k))) return false;
    }
    return true;
  }

  // A dig (and with place a bridge) at the ground block ahead of the feet,
  // from the ground's top only: no digging deeper from inside a hole.
  newJob() {
    const b = this.body, w = this.view;
    if (b.y !== this.world.top) return null;
    const sx = -Math.sin(this.h.yaw * Math.PI / 180), sz = Math.cos(this.h.yaw * Math.PI / 180);
    const d = Math.abs(sx) > Math.abs(sz) ? [Math.sign(sx), 0, 0] : [0, 0, Math.sign(sz)];
    const B = [Math.floor(b.x), Math.floor(b.y) - 1, Math.floor(b.z)];
    const A = [B[0] + d[0], B[1], B[2] + d[2]];
    const id = w.block(...A);
    if (!w.solid(...B) || !HARDNESS[id] || w.solid(A[0], A[1] + 1, A[2]) || w.solid(A[0], A[1] + 2, A[2])) return null;
    const face = d[0] > 0 ? 5 : d[0] < 0 ? 4 : d[2] > 0 ? 3 : 2;
    return { phase: 'aimDig', t: 0, A, B, d, face, id, sneak: false, damage: 0, jx: 0.5 * (this.h.rand() - 0.5), jz: 0.5 * (this.h.rand() - 0.5) };
  }

  // Whether the bot's box or another player's, where the bot last saw him,
  // reaches into the cell (touching faces do not).
  boxInCell(x, y, z) {
    const inCell = (b) => b[0] < x + 1 && b[3] > x && b[1] < y + 1 && b[4] > y && b[2] < z + 1 && b[5] > z;
    if (inCell(this.body.bb)) return true;
    for (const e of this.bot.entities.values()) {
      if (inCell([e.x - 0.3, e.y, e.z - 0.3, e.x + 0.3, e.y + 1.8, e.z + 0.3])) return true;
    }
    return false;
  }

  // How far the body's centre lies past the plane of the face it bridges from.
  pastEdge() {
    const j = this.job, c = j.d[0] !== 0 ? 0 : 2;
    const at = c === 0 ? this.body.x : this.body.z;
    const plane = j.B[c] + (j.d[c] > 0 ? 1 : 0);
    return (at - plane) * j.d[c];
  }

  jobTick() {
    const j = this.job, bot = this.bot, a = bot.stats.acts, w = this.view, wire = this.wire;
    const end = () => { this.job = null; this.nextJob = this.tickNo + this.actTicks; return 0; };
    j.t++;
    const [Ax, Ay, Az] = j.A;
    switch (j.phase) {
      case 'aimDig': {
        // Stops and turns to the block's top, then starts digging with the crosshair on it.
        if (j.t > 60 || !w.solid(Ax, Ay, Az)) return end();
        this.turnTo(Ax + 0.5 + j.jx, Ay + 1, Az + 0.5 + j.jz);
        const r = rayCube(this.eye(), lookDir(this.h.yaw, this.h.pitch), Ax, Ay, Az, BLOCK_REACH);
        if (r && r[1] === 1 && this.still() && this.body.onGround) {
          bot.send(0x0a);
          bot.send(0x07, Buffer.from([0]), wire.position(Ax, Ay, Az), Buffer.from([1]));
          if (bot.dump) bot.dump({ e: 'dig', at: [Ax, Ay, Az], s: 0 });
          a.digs++;
          j.phase = 'dig'; j.t = 0;
        }
        return 0;
      }
      case 'dig': {
        // The hand holds still; the arm swings every tick until the damage reaches 1.
        const e = this.eye();
        if ((e.x - Ax - 0.5) ** 2 + (e.y - Ay - 0.5) ** 2 + (e.z - Az - 0.5) ** 2 > 25 || w.block(Ax, Ay, Az) !== j.id) {
          if (w.solid(Ax, Ay, Az)) {
            bot.send(0x07, Buffer.from([1]), wire.position(Ax, Ay, Az), Buffer.from([1]));
            if (bot.dump) bot.dump({ e: 'dig', at: [Ax, Ay, Az], s: 1 });
          }
          return end();
        }
        j.damage = f32(j.damage + digDamage(j.id, this.body.onGround));
        if (j.damage >= 1) {
          bot.send(0x07, Buffer.from([2]), wire.position(Ax, Ay, Az), Buffer.from([1]));
          if (bot.dump) bot.dump({ e: 'dig', at: [Ax, Ay, Az], s: 2 });
          w.set(Ax, Ay, Az, 0);
          bot.send(0x0a);
          if (!this.acts.has('place')) return end();
          j.phase = 'wait'; j.t = 0;
          return 0;
        }
        bot.send(0x0a);
        return 0;
      }
      case 'wait':
        // The client's pause after a break, then down into a crouch.
        if (j.t >= 5) { j.phase = 'edge'; j.t = 0; j.sneak = true; }
        return 0;
      case 'edge': {
        // Facing away from the hole, back up to just past the edge.
        if (j.t > 100) return end();
        const want = Math.atan2(j.d[0], -j.d[2]) * 180 / Math.PI;
        this.h.turn(want, 80);
        if (Math.abs(this.yawError(want)) > 20) return 0;
        if (this.pastEdge() < 0.1) return -1;
        if (this.still()) { j.phase = 'aimPlace'; j.t = 0; }
        return 0;
      }
      case 'aimPlace': {
        // The cursor onto the face, then the place and the swing.
        if (j.t > 60 || w.solid(Ax, Ay, Az) || !w.solid(...j.B)) return end();
        // A point of the face straight below the eye across it, so the yaw stays put.
        const [Bx, By, Bz] = j.B;
        const side = (c, at) => Math.max(c + 0.15, Math.min(c + 0.85, at));
        const fx = j.d[0] !== 0 ? Bx + (j.d[0] > 0 ? 1 : 0) : side(Bx, this.body.x);
        const fz = j.d[2] !== 0 ? Bz + (j.d[2] > 0 ? 1 : 0) : side(Bz, this.body.z);
        this.turnTo(fx, By + 0.5 + 0.5 * j.jx, fz);
        const e = this.eye(), dir = lookDir(this.h.yaw, this.h.pitch);
        const r = rayCube(e, dir, Bx, By, Bz, BLOCK_REACH);
        if (!r || r[1] !== j.face) return 0;
        // As the client does, no block goes into a player's box as it sees
        // them, its own included: nothing is sent, the click may come again.
        if (this.boxInCell(Ax, Ay, Az)) return 0;
        const held = bot.inventory[36];
        if (!held) { a.placeSkipped++; return end(); }
        const cursor = (v, lo) => Math.max(0, Math.min(16, Math.trunc(f32(v - lo) * 16)));
        const hit = [e.x + dir[0] * r[0], e.y + dir[1] * r[0], e.z + dir[2] * r[0]];
        bot.send(0x08, wire.position(Bx, By, Bz), Buffer.from([j.face]), wire.slotData(held),
          Buffer.from([cursor(hit[0], Bx), cursor(hit[1], By), cursor(hit[2], Bz)]));
        bot.send(0x0a);
        w.set(Ax, Ay, Az, held.id);
        if (bot.dump) bot.dump({ e: 'place', at: [Ax, Ay, Az], on: j.B, face: j.face });
        a.places++;
        j.phase = 'step'; j.t = 0;
        return 0;
      }
      case 'step':
        // Backwards onto the new block, then up out of the crouch.
        if (j.t > 30) return end();
        if (this.pastEdge() < 0.5) return -1;
        if (j.t > 4 && this.still()) return end();
        return 0;
      default:
        return end();
    }
  }
}

module.exports = { Client, World, Body, rayCube, lookDir };
