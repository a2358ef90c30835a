// A DizEraz player of the load driver on the duel arena's map (two islands
// joined along z = 0 by a bridge with a gap at x = 0; beds at x ±24/±25,
// forges at z -2.5, shops at z 2.5). Its body moves by the 1.8.9 client's
// rules and its hand by whole mouse steps (bench/load_client.js); it walks
// to its forge and stands there while the server hands it the ingots,
// opens the shop at the shop keeper and buys wool, and then either stays
// home and fights who comes (defenders), or (rushers) walks to the gap,
// bridges it sneaking at the edge, crosses, fights on the way and breaks
// the other team's bed by hand.
'use strict';
const path = require('path');
const { Body, rayCube, lookDir } = require('./load_client');
const { hand, onTarget } = require(path.join(__dirname, '..', 'tests', 'peers', 'mouse-hand.js'));

const f32 = Math.fround;
const WOOL = 35, IRON = 265, BED = 26;

// The duel map's blocks and the changes the bot heard since; the beds and
// the shop keepers are not in anyone's way, so they count as air.
class DuelWorld {
  constructor() { this.changes = new Map(); }
  static key(x, y, z) { return `${x},${y},${z}`; }
  solid(x, y, z) {
    const c = this.changes.get(DuelWorld.key(x, y, z));
    if (c !== undefined) return c !== 0 && c !== BED;
    const ax = Math.abs(x);
    if (y === 64) return (ax >= 14 && ax <= 26 && z >= -4 && z <= 4) || (ax >= 1 && ax <= 13 && z === 0) || (x === 0 && z === 3);
    if (y === 99) return ax <= 3 && Math.abs(z) <= 3;
    return false;
  }
  set(x, y, z, id) { this.changes.set(DuelWorld.key(x, y, z), id); }
}

class Player {
  // `arena` holds what the bots of one arena share: team by entity id.
  constructor(client, index, arena, opts, stats) {
    this.c = client; this.index = index; this.arena = arena; this.opts = opts; this.stats = stats;
    this.world = new DuelWorld();
    this.body = new Body(this.world);
    this.h = hand(0.3 + 0.5 * ((index * 37) % 11) / 11, index + 1);
    this.eid = -1; this.side = 0; this.playing = false; this.dead = false;
    this.entities = new Map();  // eid -> {x, y, z, player}
    this.inv = new Array(45).fill(null);
    this.window = null;
    this.rusher = index % 4 < 2;
    this.phase = 'wait'; this.t = 0; this.tickNo = 0; this.nextClick = 0; this.clickWait = 0;
    this.sneakSent = false; this.last = null; this.action = 1;
    this.wire();
  }

  wire() {
    const c = this.c;
    c.on('login', (p) => { this.eid = p.entityId; });
    c.on('position', (p) => this.teleport(p));
    c.on('entity_velocity', (v) => {
      if (v.entityId !== this.eid || !this.last) return;
      this.body.mx = v.velocity.x / 8000; this.body.my = v.velocity.y / 8000; this.body.mz = v.velocity.z / 8000;
      this.stats.velocities++;
    });
    c.on('named_entity_spawn', (e) => this.entities.set(e.entityId, { x: e.x / 32, y: e.y / 32, z: e.z / 32, player: true }));
    c.on('spawn_entity_living', (e) => this.entities.set(e.entityId, { x: e.x / 32, y: e.y / 32, z: e.z / 32, player: false }));
    const rel = (e) => { const t = this.entities.get(e.entityId); if (t) { t.x += e.dX / 32; t.y += e.dY / 32; t.z += e.dZ / 32; } };
    c.on('rel_entity_move', rel);
    c.on('entity_move_look', rel);
    c.on('entity_teleport', (e) => { const t = this.entities.get(e.entityId); if (t) { t.x = e.x / 32; t.y = e.y / 32; t.z = e.z / 32; } });
    c.on('entity_destroy', (e) => { for (const id of e.entityIds) this.entities.delete(id); });
    c.on('block_change', (b) => this.heard(b.location.x, b.location.y, b.location.z, b.type >> 4));
    c.on('multi_block_change', (m) => {
      for (const r of m.records) this.heard(m.chunkX * 16 + (r.horizontalPos >> 4), r.y, m.chunkZ * 16 + (r.horizontalPos & 15), r.blockId >> 4);
    });
    c.on('set_slot', (s) => {
      // With a window open its slots come first, then the pockets from 9 on.
      let slot = s.slot;
      if (s.windowId !== 0) {
        if (!this.window || s.windowId !== this.window.id || slot < this.window.slots) return;
        slot = slot - this.window.slots + 9;
      }
      if (slot >= 0 && slot < 45) this.inv[slot] = s.item && s.item.blockId > 0 ? s.item : null;
    });
    c.on('window_items', (w) => {
      if (w.windowId === 0) { w.items.forEach((it, i) => { if (i < 45) this.inv[i] = it && it.blockId > 0 ? it : null; }); return; }
      if (this.window && this.window.id === w.windowId) this.window.items = w.items;
    });
    c.on('open_window', (w) => { this.window = { id: w.windowId, slots: w.slotCount, items: null, at: this.tickNo }; });
    c.on('close_window', () => { this.window = null; });
    c.on('update_health', (h) => {
      if (h.health <= 0 && !this.dead) { this.dead = true; this.stats.deaths++; setTimeout(() => this.c.write('client_command', { payload: 'perform_respawn' }), 300); }
    });
    c.on('respawn', () => { this.dead = false; this.stats.respawns++; this.phase = 'home'; });
  }

  heard(x, y, z, id) {
    this.world.set(x, y, z, id);
    this.stats.blockChanges++;
  }

  count(id) { return this.inv.reduce((n, it) => n + (it && it.blockId === id ? it.itemCount : 0), 0); }

  // The server placed the player: as the client, back its new place and look, off the ground.
  teleport(p) {
    const b = this.body, h = this.h;
    let { x, y, z, yaw, pitch } = p;
    const flags = p.flags || 0;
    if (this.last) {
      if (flags & 1) x += b.x; if (flags & 2) y += b.y; if (flags & 4) z += b.z;
      if (flags & 8) pitch += h.pitch; if (flags & 16) yaw += h.yaw;
    }
    b.place(x, y, z); b.mx = b.my = b.mz = 0; b.onGround = false;
    h.yaw = f32(yaw); h.pitch = f32(pitch); h.vy = h.vp = 0;
    this.c.write('position_look', { x, y, z, yaw: h.yaw, pitch: h.pitch, onGround: false });
    this.last = { x, y, z, yaw: h.yaw, pitch: h.pitch, ticks: 0 };
    this.stats.teleports++;
    // Where the server put the player tells what it does next: the arena's
    // waiting platform, a team's spawn (the match runs, again after a
    // death), or elsewhere (the main lobby, a spectator's place).
    if (y > 95 && Math.abs(x) <= 3 && Math.abs(z) <= 3) {
      this.where = 'waiting';
    } else if (y < 90 && y > 60 && Math.abs(x) > 10 && Math.abs(x) < 27) {
      this.where = 'spawn';
      this.side = Math.sign(x);
      this.arena.teams.set(this.eid, this.side);
      if (!this.playing) this.stats.playing++;
      this.playing = true; this.phase = 'forge'; this.t = 0; this.dead = false;
    } else {
      this.where = 'away';
      this.playing = false;
    }
  }

  eye() { return { x: this.body.x, y: this.body.y + (this.sneakSent ? 1.54 : 1.62), z: this.body.z }; }
  turnTo(x, y, z) {
    const e = this.eye(), dx = x - e.x, dy = y - e.y, dz = z - e.z;
    this.h.turn(Math.atan2(-dx, dz) * 180 / Math.PI, -Math.atan2(dy, Math.hypot(dx, dz)) * 180 / Math.PI);
  }
  yawTo(x, z) { return Math.atan2(-(x - this.body.x), z - this.body.z) * 180 / Math.PI; }
  yawError(want) { let e = (want - this.h.yaw) % 360; if (e >= 180) e -= 360; if (e < -180) e += 360; return e; }
  // Walks towards (x, z) looking ahead; true once within `near`.
  walkTo(x, z, near = 0.35) {
    // Between an island and the bridge by the bridge's end, along its middle.
    const bx = this.body.x;
    if (Math.abs(bx) >= 14.3 && (Math.abs(x) < 14 || Math.sign(x) !== Math.sign(bx))) {
      if (Math.hypot(Math.sign(bx) * 14.5 - bx, 0.5 - this.body.z) > 0.3) return this.walkTo(Math.sign(bx) * 14.5, 0.5, 0.3);
      [x, z] = [Math.abs(x) < 14 ? x : Math.sign(bx) * 13, 0.5];
    } else if (Math.abs(bx) < 14.3 && Math.abs(x) >= 14 && Math.abs(bx - Math.sign(x) * 15) > 0.3 && !(Math.sign(bx) === Math.sign(x) && Math.abs(bx) > 14.9)) {
      [x, z, near] = [Math.sign(x) * 15, 0.5, 0.3];
      if (Math.hypot(x - bx, z - this.body.z) < near) return [false, 0];
    }
    const d = Math.hypot(x - this.body.x, z - this.body.z);
    if (d < near) return [true, 0];
    const want = this.yawTo(x, z);
    this.h.turn(want, 10);
    return [false, Math.abs(this.yawError(want)) < 25 ? 1 : 0];
  }

  // The nearest enemy within 4 blocks, as this bot saw him.
  enemy() {
    let best = null, bestD = 4;
    for (const [eid, e] of this.entities) {
      if (!e.player) continue;
      const team = this.arena.teams.get(eid);
      if (team === undefined || team === this.side) continue;
      const d = Math.hypot(e.x - this.body.x, e.z - this.body.z);
      if (Math.abs(e.y - this.body.y) < 2.5 && d < bestD) { best = [eid, e]; bestD = d; }
    }
    return best;
  }

  // Turns on the enemy and clicks at a human rate: a swing, and the hit when the crosshair is on him within reach.
  fight(eid, e) {
    this.turnTo(e.x, e.y + 1.3, e.z);
    if (this.tickNo >= this.nextClick && this.clickWait === 0) {
      const r = this.h.rand();
      this.nextClick = this.tickNo + (r < 0.4 ? 2 : r < 0.85 ? 3 : 4);
      this.c.write('arm_animation', {});
      if (onTarget(this.eye(), this.h.yaw, this.h.pitch, e, 3.0)) {
        this.c.write('use_entity', { target: eid, mouse: 1 });
        this.stats.hits++;
      } else {
        this.clickWait = 10;
        this.stats.swings++;
      }
    }
  }

  hold(id) {
    for (let s = 36; s < 45; s++) {
      const it = this.inv[s];
      if (it && it.blockId === id) { if (this.held !== s) { this.c.write('held_item_slot', { slotId: s - 36 }); this.held = s; } return it; }
    }
    return null;
  }

  tick() {
    this.tickNo++;
    if (this.clickWait > 0) this.clickWait--;
    if (!this.last) return;
    if (this.where === 'waiting') { this.move(0, false); return; }
    if (!this.playing || this.dead) {
      this.c.write('flying', { onGround: true });
      return;
    }
    let forward = 0, sneak = false;
    const s = this.side, foe = this.enemy();
    this.t++;
    if (foe && !this.window && this.phase !== 'bridge' && this.phase !== 'bed') {
      this.fight(...foe);
      const d = Math.hypot(foe[1].x - this.body.x, foe[1].z - this.body.z);
      forward = d > 2.6 && Math.abs(this.yawError(this.yawTo(foe[1].x, foe[1].z))) < 30 && this.safeAhead() ? 1 : 0;
    } else {
      [forward, sneak] = this.plan();
    }
    if (forward > 0 && !sneak && !this.safeAhead()) forward = 0;
    this.move(forward, sneak);
  }

  // Ground a step ahead: nobody walks into the void on purpose.
  safeAhead() {
    const b = this.body, y = Math.floor(b.y) - 1;
    const sx = -Math.sin(this.h.yaw * Math.PI / 180), sz = Math.cos(this.h.yaw * Math.PI / 180);
    for (const k of [0.4, 0.8]) if (!this.world.solid(Math.floor(b.x + sx * k), y, Math.floor(b.z + sz * k))) return false;
    return true;
  }

  plan() {
    const s = this.side, b = this.body;
    const forgeX = s < 0 ? -21.5 : 22.5, shopX = s < 0 ? -17.5 : 18.5;
    switch (this.phase) {
      case 'forge': {
        const [there, f] = this.walkTo(forgeX + 0.3 * (this.index % 3 - 1), -2.5 + 0.3 * ((this.index >> 2) % 3 - 1));
        if (!there) return [f, false];
        // Standing in the forge's stream until the wool's price and some over are in the pockets.
        if (this.count(IRON) >= 8 || this.t > 200) { this.phase = 'shop'; this.t = 0; }
        return [0, false];
      }
      case 'shop': {
        const keeper = this.keeper(shopX);
        const [there, f] = this.walkTo(shopX, 0.6, 0.4);
        if (this.t > 300) { this.phase = 'home'; this.t = 0; return [0, false]; }
        if (!there) return [f, false];
        if (!keeper) return [0, false];
        this.turnTo(keeper[1].x, keeper[1].y + 1.2, keeper[1].z);
        if (!this.window && this.t % 20 === 0 && onTarget(this.eye(), this.h.yaw, this.h.pitch, keeper[1], 3.0)) {
          this.c.write('use_entity', { target: keeper[0], mouse: 0 });
          this.stats.shopOpens++;
        }
        if (this.window && this.window.items && this.tickNo - this.window.at > 4) {
          const slot = this.window.items.findIndex((it, i) => i < this.window.slots && it && it.blockId === WOOL);
          if (slot >= 0 && this.count(IRON) >= 4) {
            this.c.write('window_click', { windowId: this.window.id, slot, mouseButton: 0, action: this.action++, mode: 0, item: this.window.items[slot] });
            this.stats.buys++;
            this.window.at = this.tickNo;
          } else {
            this.c.write('close_window', { windowId: this.window.id });
            this.window = null;
            this.phase = this.rusher ? 'toBridge' : 'home'; this.t = 0;
          }
        }
        return [0, false];
      }
      case 'home': {
        // Defenders keep by their bed; they go back to the forge now and then.
        const [there, f] = this.walkTo(s * 21 + 0.4 * (this.index % 3 - 1), 1.5 + 0.5 * (this.index % 2));
        if (there && this.t > 400) { this.phase = this.rusher ? 'forge' : 'forge'; this.t = 0; }
        return [there ? 0 : f, false];
      }
      case 'toBridge': {
        if (this.t < this.opts.rushAfter * 20) {
          const [, f] = this.walkTo(s * 15.5, 0.5);
          return [f, false];
        }
        const [there, f] = this.walkTo(s * 1.5, 0.5, 0.25);
        if (there) { this.phase = this.world.solid(0, 64, 0) ? 'cross' : 'bridge'; this.t = 0; }
        return [f, false];
      }
      case 'bridge': {
        // Sneaking up to the edge facing the gap, the cursor onto the face of
        // the block underfoot, then the place.
        if (this.world.solid(0, 64, 0) || this.t > 200) { this.phase = 'cross'; this.t = 0; this.step = undefined; return [0, false]; }
        const wool = this.hold(WOOL);
        if (!wool) { this.phase = 'forge'; this.t = 0; return [0, false]; }
        // Facing home, backwards to the edge (the sneak holds the box on the block).
        const home = this.yawTo(b.x + s, b.z);
        if (this.step === undefined) this.step = 'back';
        if (this.step === 'back') {
          this.h.turn(home, 80);
          if (Math.abs(this.yawError(home)) > 15) return [0, true];
          if (s * ((s > 0 ? 1 : 0) - b.x) < 0.2) return [-1, true];  // how far past the edge
          if (Math.hypot(b.mx, b.mz) > 0.003) return [0, true];
          this.step = 'aim';
        }
        this.turnTo(s > 0 ? 1 : 0, 64.5, b.z);
        const e = this.eye(), dir = lookDir(this.h.yaw, this.h.pitch);
        const bx = s > 0 ? 1 : -1, face = s > 0 ? 4 : 5;
        const r = rayCube(e, dir, bx, 64, 0, 4.5);
        if (!r || r[1] !== face || this.t % 5 !== 0) return [0, true];
        const hit = [e.x + dir[0] * r[0], e.y + dir[1] * r[0], e.z + dir[2] * r[0]];
        const cur = (v, lo) => Math.max(0, Math.min(16, Math.trunc(f32(v - lo) * 16)));
        this.c.write('block_place', { location: { x: bx, y: 64, z: 0 }, direction: face, heldItem: wool,
          cursorX: cur(hit[0], bx), cursorY: cur(hit[1], 64), cursorZ: cur(hit[2], 0) });
        this.c.write('arm_animation', {});
        this.stats.places++;
        return [0, true];
      }
      case 'cross': {
        if (!this.world.solid(0, 64, 0)) { this.phase = 'toBridge'; this.t = 0; return [0, false]; }
        const [there, f] = this.walkTo(-s * 22.4, 0.5, 0.3);
        if (there) { this.phase = 'bed'; this.t = 0; }
        return [f, false];
      }
      case 'bed': {
        // The other team's bed foot, by hand: a tick of digging does a sixth.
        const fx = -s * 24;
        if (!this.bedAt(fx) || this.t > 200) { this.bedTries = 0; this.phase = 'home'; this.t = 0; return [0, false]; }
        // Onto the bed's top (0.5625 high) from the near side.
        this.turnTo(fx + (s > 0 ? 0.7 : 0.3), 65.5, 0.5);
        if (this.t < 12) return [0, false];
        this.c.write('arm_animation', {});
        if (!this.digT) {
          this.c.write('block_dig', { status: 0, location: { x: fx, y: 65, z: 0 }, face: 1 });
          this.digT = 1;
        } else if (++this.digT > 8) {
          this.c.write('block_dig', { status: 2, location: { x: fx, y: 65, z: 0 }, face: 1 });
          this.stats.bedDigs++;
          this.digT = 0;
          // The break arrives as a block change; a refused one is tried twice more.
          this.bedTries = (this.bedTries || 0) + 1;
          if (this.bedTries >= 3) { this.bedTries = 0; this.phase = 'home'; this.t = 0; }
        }
        return [0, false];
      }
      default:
        return [0, false];
    }
  }

  bedAt(x) {
    const c = this.world.changes.get(DuelWorld.key(x, 65, 0));
    return c === undefined || c === BED;
  }

  keeper(x) {
    // The keeper is drawn as a player; the hologram over him is armour stands.
    for (const [eid, e] of this.entities) if (e.player && Math.abs(e.x - x) < 1 && Math.abs(e.z - 2.5) < 1) return [eid, e];
    return null;
  }

  // The body's tick and the packets the 1.8.9 client sends for it.
  move(forward, sneak) {
    const b = this.body, h = this.h, l = this.last;
    if (sneak !== this.sneakSent) {
      this.c.write('entity_action', { entityId: this.eid, actionId: sneak ? 'start_sneaking' : 'stop_sneaking', jumpBoost: 0 });
      this.sneakSent = sneak;
    }
    b.tick(h.yaw, forward, sneak, forward !== 0 && !sneak && b.collidedH && b.onGround);
    const dx = b.x - l.x, dy = b.y - l.y, dz = b.z - l.z;
    l.ticks++;
    const moved = dx * dx + dy * dy + dz * dz > 9.0e-4 || l.ticks >= 20;
    const turned = h.yaw !== l.yaw || h.pitch !== l.pitch;
    const onGround = b.onGround;
    if (moved && turned) this.c.write('position_look', { x: b.x, y: b.y, z: b.z, yaw: h.yaw, pitch: h.pitch, onGround });
    else if (moved) this.c.write('position', { x: b.x, y: b.y, z: b.z, onGround });
    else if (turned) this.c.write('look', { yaw: h.yaw, pitch: h.pitch, onGround });
    else this.c.write('flying', { onGround });
    if (moved) { l.x = b.x; l.y = b.y; l.z = b.z; l.ticks = 0; }
    if (turned) { l.yaw = h.yaw; l.pitch = h.pitch; }
  }
}

module.exports = { Player };
