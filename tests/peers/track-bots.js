// Real 1.8.9 clients that watch each other through a running server and print
// what they received as JSON on stdout.
// Usage: node track-bots.js <host> <port> <mode> [more...]
//   pair: mineflayer bots Alpha and Bravo; Alpha swings, sneaks, changes its held
//         slot (after the test's "armed"), sprints out of Bravo's view and back;
//         reports after the barrier "helmet" at Bravo
//   coalesce <seconds>: raw clients Watcher and Mover; Mover sends two small
//         moves per tick, marks "moved", Watcher counts the movement updates it
//         gets until the barrier "moved"
//   hidden: raw clients Hide1 and Hide2, then Witness; does either of the pair
//         spawn the other by the barrier "watched"?
//   crowd <count> <base x> <spacing>: raw clients C00..; each waits to be
//         placed at base + i * spacing, then reports the players it tracks at
//         the barrier "settled"
//   entities: raw client Looker logs NPC, hologram, mob, object, tab-list and
//         team packets until the barrier "shown"
//   ride <seconds>: raw clients Horse, Rider and Seer log attach packets; Horse
//         walks and marks "ridden"; Rider gets off at the test's "dismount"
//   skin: raw clients Viewer and Model mark "watching", then log tab, spawn and
//         respawn packets until the barrier "changed"
//   follow: raw clients Watcher and Walker; Watcher follows where the wire puts
//         Walker (spawn, relative moves, teleports) and whether it shows him
//         sneaking, and where it puts each mob and the name it shows, and
//         reports them at the barrier "seen"
//   lost <version>...: raw 1.8.9 clients Mount and Rider, then one raw client
//         per version (W1_8_9, W1_20_4, ...) that counts the spawns of each
//         entity id since its last destroy and follows what each entity rides,
//         with every error its library raised; marks "watching" once each
//         sees both players, reports at the barrier "seen" at each of them
const kit = require('./live-kit');

const [mode, ...rest] = kit.args;
const out = kit.done;
const now = kit.now;
const sleep = kit.sleep;

// A raw client that confirms every server position like a vanilla client.
function raw(name) {
  const c = kit.client(name);
  c.pos = null;
  c.on('position', (p) => {
    c.pos = { x: p.x, y: p.y, z: p.z };
    c.write('position_look', { x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch, onGround: true });
  });
  return c;
}

// Moves a client sends within a second of a server teleport are held to it:
// a client that moves by itself waits that long after its join position.
const kTeleportWindowMs = 1200;

// Spawned and destroyed player entities, as one viewer's client sees them.
function trackPlayers(c) {
  const seen = new Set();
  c.spawns = [];
  c.destroys = [];
  c.on('named_entity_spawn', (p) => { seen.add(p.entityId); c.spawns.push({ id: p.entityId, t: now() }); });
  c.on('entity_destroy', (p) => {
    for (const id of p.entityIds) { seen.delete(id); c.destroys.push({ id, t: now() }); }
  });
  c.tracked = seen;
}

// Tab-list action as its wire number (newer library versions name it).
const TAB_ACTIONS = { add_player: 0, update_game_mode: 1, update_latency: 2, update_display_name: 3, remove_player: 4 };
const tabAction = (a) => (typeof a === 'number' ? a : (TAB_ACTIONS[a] ?? -1));
const tabUuid = (e) => e.UUID || e.uuid || null;

const isMove = (n) => n === 'rel_entity_move' || n === 'entity_move_look' || n === 'entity_teleport';

async function pair() {
  kit.limit(120000, 'Alpha and Bravo watching each other');
  const res = { animations: 0, sneak_on: false, sneak_off: false, sprint_on: false, equipment: [], moves: 0, looks: 0,
    teleports: 0, max_updates_per_50ms: 0 };
  const bsees = new Set(), asees = new Set(), bspawned = new Set();
  const byId = new Map();  // what Bravo got about each entity, in order
  const bravo = kit.bot('Bravo');
  bravo._client.on('packet', (d, meta) => {
    if (meta.name === 'named_entity_spawn') { bsees.add(d.entityId); bspawned.add(d.entityId); }
    if (meta.name === 'entity_destroy') for (const id of d.entityIds) bsees.delete(id);
    if (d.entityId === undefined) return;
    if (!byId.has(d.entityId)) byId.set(d.entityId, []);
    byId.get(d.entityId).push({ name: meta.name, d, t: Date.now() });
  });
  await kit.joined(bravo);
  const bid = bravo.entity.id;
  const alpha = kit.bot('Alpha');
  alpha._client.on('packet', (d, meta) => {
    if (meta.name === 'named_entity_spawn') asees.add(d.entityId);
    if (meta.name === 'entity_destroy') for (const id of d.entityIds) asees.delete(id);
  });
  await kit.joined(alpha);
  const aid = alpha.entity.id;
  res.initially_both = await kit.within(() => bsees.has(aid) && asees.has(bid), 10000);
  res.saw_spawn = bspawned.has(aid);
  // Each action waits until Bravo saw the one before, so none is folded into another.
  const about = () => byId.get(aid) || [];
  const sneaking = () => {
    let on = false, off = false;
    for (const { name, d } of about()) {
      if (name !== 'entity_metadata') continue;
      for (const m of d.metadata) if (m.key === 0) { if (m.value & 0x02) on = true; else if (on) off = true; }
    }
    return { on, off };
  };
  alpha.swingArm('right');
  await kit.until(() => about().some((e) => e.name === 'animation' && e.d.animation === 0), 10000, "Bravo seeing Alpha's swing");
  alpha.setControlState('sneak', true);
  await kit.until(() => sneaking().on, 10000, 'Bravo seeing Alpha sneak');
  alpha.setControlState('sneak', false);
  await kit.until(() => sneaking().off, 10000, 'Bravo seeing Alpha stand up');
  await kit.signal('armed');
  alpha.setQuickBarSlot(1);
  const holds = (slot, id) => about().some((e) => e.name === 'entity_equipment' && e.d.slot === slot && e.d.item && e.d.item.blockId === id);
  await kit.until(() => holds(0, 276), 10000, "Bravo seeing Alpha's sword");
  alpha.setControlState('forward', true);
  alpha.setControlState('sprint', true);
  // Away from Bravo until both lost the other, then back.
  const dx = alpha.entity.position.x - bravo.entity.position.x, dz = alpha.entity.position.z - bravo.entity.position.z;
  const away = Math.hypot(dx, dz) > 0.5 ? Math.atan2(-dx, -dz) : 0;
  await alpha.look(away, 0, true);
  res.lost = await kit.within(() => !asees.has(bid) && !bsees.has(aid), 30000);
  res.despawned_for_alpha = !asees.has(bid);
  res.despawned_for_bravo = !bsees.has(aid);
  res.away_distance = alpha.entity.position.distanceTo(bravo.entity.position);
  alpha.setControlState('forward', false);
  alpha.setControlState('sprint', false);
  await alpha.lookAt(bravo.entity.position.offset(0, 1.6, 0), true);
  alpha.setControlState('forward', true);
  res.found = await kit.within(() => asees.has(bid) && bsees.has(aid), 30000);
  alpha.setControlState('forward', false);
  res.respawned_for_alpha = asees.has(bid);
  res.respawned_for_bravo = bsees.has(aid);
  res.back_distance = alpha.entity.position.distanceTo(bravo.entity.position);
  await kit.barrier(bravo, 'helmet');
  const stamps = [];
  for (const { name, d, t } of about()) {
    if (name === 'animation' && d.animation === 0) res.animations += 1;
    if (name === 'entity_metadata') {
      for (const m of d.metadata) {
        if (m.key !== 0) continue;
        if (m.value & 0x02) res.sneak_on = true; else if (res.sneak_on) res.sneak_off = true;
        if (m.value & 0x08) res.sprint_on = true;
      }
    }
    if (name === 'entity_equipment') res.equipment.push({ slot: d.slot, id: d.item ? d.item.blockId : -1 });
    if (isMove(name)) {
      res.moves += 1;
      if (name === 'entity_teleport') res.teleports += 1;
      stamps.push(t);
    }
    if (name === 'entity_look') res.looks += 1;
  }
  for (let i = 0, j = 0; i < stamps.length; i++) {
    while (stamps[i] - stamps[j] >= 50) j++;
    res.max_updates_per_50ms = Math.max(res.max_updates_per_50ms, i - j + 1);
  }
  out(res);
}

async function coalesce(seconds) {
  kit.limit((seconds + 60) * 1000, 'Watcher counting the moves of Mover');
  const res = { updates: 0, teleport_indices: [], looks: 0, moves_sent: 0, moving_ms: 0, saw_spawn: false };
  const watcher = raw('Watcher');
  trackPlayers(watcher);
  await kit.joined(watcher);
  const mover = raw('Mover');
  await kit.joined(mover);
  await kit.until(() => watcher.tracked.has(mover.eid), 10000, 'Watcher tracking Mover');
  res.saw_spawn = true;
  watcher.on('packet', (d, meta) => {
    if (d.entityId !== mover.eid) return;
    if (isMove(meta.name)) {
      res.updates += 1;
      if (meta.name === 'entity_teleport') res.teleport_indices.push(res.updates);
    }
    if (meta.name === 'entity_look') res.looks += 1;
  });
  await sleep(kTeleportWindowMs);
  const centre = Math.floor(mover.pos.x / 16) * 16 + 8;
  let x = mover.pos.x, dir = x < centre ? 1 : -1;
  const { y, z } = mover.pos;
  const start = Date.now();
  await new Promise((resolve) => {
    const t = setInterval(() => {
      x += dir * 0.03;
      if (x > centre + 2) dir = -1;
      if (x < centre - 2) dir = 1;
      mover.write('position', { x, y, z, onGround: true });
      res.moves_sent += 1;
      if (Date.now() - start >= seconds * 1000) { clearInterval(t); resolve(); }
    }, 25);
  });
  res.moving_ms = Date.now() - start;
  kit.mark('moved');
  await kit.barrier(watcher, 'moved');
  out(res);
}

async function hidden() {
  kit.limit(60000, 'the hidden pair and their witness');
  const a = raw('Hide1');
  trackPlayers(a);
  await kit.joined(a);
  const b = raw('Hide2');
  trackPlayers(b);
  await kit.joined(b);
  // Joined after them: once both see it, a spawn of the other would have come first.
  const w = raw('Witness');
  await kit.joined(w);
  await kit.until(() => a.tracked.has(w.eid) && b.tracked.has(w.eid), 10000, 'Hide1 and Hide2 seeing Witness');
  await Promise.all([kit.barrier(a, 'watched'), kit.barrier(b, 'watched')]);
  out({ a_saw_b: a.spawns.some((s) => s.id === b.eid), b_saw_a: b.spawns.some((s) => s.id === a.eid),
    a_saw_witness: a.tracked.has(w.eid), b_saw_witness: b.tracked.has(w.eid) });
}

async function crowd(count, base, spacing) {
  kit.limit(150000, `${count} clients placed in a row`);
  const clients = [];
  for (let i = 0; i < count; i++) {
    const c = raw('C' + String(i).padStart(2, '0'));
    trackPlayers(c);
    c.index = i;
    clients.push(c);
    await sleep(120);  // a stream of joins rather than one burst
  }
  const placed = (c) => c.pos && Math.abs(c.pos.x - (base + c.index * spacing)) < 1;
  const unplaced = () => clients.filter((c) => !placed(c)).map((c) => c.username).join(' ');
  await kit.until(() => clients.every(placed), 90000, () => `every client placed in the row; not yet: ${unplaced()}`);
  await Promise.all(clients.map((c) => kit.barrier(c, 'settled', 60000)));
  out({ all_placed: clients.every(placed), clients: clients.map((c) => ({ name: c.username,
    eid: c.eid, x: c.pos ? c.pos.x : null, z: c.pos ? c.pos.z : null, tracked: [...c.tracked] })) });
}

async function entities() {
  kit.limit(60000, 'Looker watching the world entities');
  const res = { tab: [], players: [], mobs: [], objects: [], teams: [], destroys: [], metadata: [] };
  const c = raw('Looker');
  c.on('player_info', (p) => {
    for (const e of p.data) {
      res.tab.push({ action: tabAction(p.action), uuid: tabUuid(e), name: e.name || null, props: e.properties || [],
        t: now() });
    }
  });
  c.on('named_entity_spawn', (p) => res.players.push({ id: p.entityId, uuid: p.playerUUID, t: now() }));
  c.on('spawn_entity_living', (p) => res.mobs.push({ id: p.entityId, type: p.type, metadata: p.metadata }));
  c.on('spawn_entity', (p) => res.objects.push({ id: p.entityId, type: p.type, data: p.objectData.intField }));
  c.on('scoreboard_team', (p) => res.teams.push({ team: p.team, mode: p.mode, tag: p.nameTagVisibility || null,
    players: p.players || [] }));
  c.on('entity_destroy', (p) => res.destroys.push(...p.entityIds));
  c.on('entity_metadata', (p) => res.metadata.push({ id: p.entityId, metadata: p.metadata }));
  await kit.joined(c);
  res.spawn = c.pos;
  res.eid = c.eid;
  await kit.barrier(c, 'shown');
  out(res);
}

async function ride(seconds) {
  kit.limit((seconds + 60) * 1000, 'Horse carrying Rider past Seer');
  const res = { rider: [], seer: [] };
  const horse = raw('Horse');
  await kit.joined(horse);
  const rider = raw('Rider');
  rider.on('attach_entity', (p) => res.rider.push({ id: p.entityId, vehicle: p.vehicleId, leash: p.leash }));
  await kit.joined(rider);
  const seer = raw('Seer');
  seer.on('attach_entity', (p) => res.seer.push({ id: p.entityId, vehicle: p.vehicleId, leash: p.leash }));
  await kit.joined(seer);
  res.horse_eid = horse.eid;
  res.rider_eid = rider.eid;
  // Wait for the link, then the horse walks 6 blocks along x, one small step a tick.
  await kit.until(() => res.rider.length > 0 && res.seer.length > 0, seconds * 1000, 'the attach at Rider and Seer');
  await sleep(kTeleportWindowMs);
  let { x } = horse.pos;
  const { y, z } = horse.pos;
  for (let i = 0; i < 40; i++) {
    x += 0.15;
    horse.write('position', { x, y, z, onGround: true });
    await sleep(50);
  }
  res.horse_x = x;
  kit.mark('ridden');
  await kit.signal('dismount');
  rider.write('steer_vehicle', { sideways: 0, forward: 0, jump: 2 });  // sneak: get off
  await kit.until(() => res.rider.length >= 2 && res.seer.length >= 2, 10000, 'the detach at Rider and Seer');
  out(res);
}

async function skin() {
  kit.limit(60000, "Viewer watching Model's skin change");
  const viewer = raw('Viewer');
  trackPlayers(viewer);
  await kit.joined(viewer);
  const model = raw('Model');
  trackPlayers(model);
  await kit.joined(model);
  const res = { viewer_eid: viewer.eid, model_eid: model.eid, viewer_tab: [], model_tab: [], model_respawns: [],
    model_positions: 0, model_chunks: 0 };
  const tab = (list) => (p) => {
    for (const e of p.data) list.push({ action: tabAction(p.action), uuid: tabUuid(e), props: e.properties || [], t: now() });
  };
  viewer.on('player_info', tab(res.viewer_tab));
  model.on('player_info', tab(res.model_tab));
  model.on('respawn', (p) => res.model_respawns.push({ dimension: p.dimension, t: now() }));
  model.on('position', () => { res.model_positions += 1; });
  model.on('map_chunk', () => { res.model_chunks += 1; });
  model.on('map_chunk_bulk', (p) => { res.model_chunks += p.meta.length; });
  kit.mark('watching');
  await Promise.all([kit.barrier(viewer, 'changed'), kit.barrier(model, 'changed')]);
  res.viewer_spawns = viewer.spawns;
  res.viewer_destroys = viewer.destroys;
  res.model_spawns = model.spawns;
  res.model_destroys = model.destroys;
  res.viewer_tracks_model = viewer.tracked.has(model.eid);
  res.model_tracks_viewer = model.tracked.has(viewer.eid);
  out(res);
}

// Where one viewer's client holds an entity, in the wire's fixed-point units.
async function follow() {
  kit.limit(120000, 'Watcher following Walker');
  const res = { at: null, moves: 0, teleports: 0, sneaking: false };
  const watcher = raw('Watcher');
  const held = new Map();  // entity id -> { at, moves, teleports, sneaking }
  const mobs = new Map();  // entity id -> { at, moves, teleports, name }
  const flags = (metadata) => (metadata || []).find((m) => m.key === 0);
  const name = (metadata) => (metadata || []).find((m) => m.key === 2);
  watcher.on('packet', (d, meta) => {
    if (meta.name === 'named_entity_spawn') {
      const f = flags(d.metadata);
      held.set(d.entityId, { at: [d.x, d.y, d.z], moves: 0, teleports: 0, sneaking: !!(f && (f.value & 0x02)) });
      return;
    }
    if (meta.name === 'spawn_entity_living') {
      const n = name(d.metadata);
      mobs.set(d.entityId, { at: [d.x, d.y, d.z], moves: 0, teleports: 0, name: n ? n.value : '' });
      return;
    }
    const e = held.get(d.entityId) || mobs.get(d.entityId);
    if (!e) return;
    if (meta.name === 'entity_metadata') {
      const f = flags(d.metadata);
      if (f && 'sneaking' in e) e.sneaking = (f.value & 0x02) !== 0;
      const n = name(d.metadata);
      if (n && 'name' in e) e.name = n.value;
    } else if (meta.name === 'rel_entity_move' || meta.name === 'entity_move_look') {
      e.moves += 1;
      e.at = [e.at[0] + d.dX, e.at[1] + d.dY, e.at[2] + d.dZ];
    } else if (meta.name === 'entity_teleport') {
      e.teleports += 1;
      e.at = [d.x, d.y, d.z];
    }
  });
  await kit.joined(watcher);
  watcher.on('kick_disconnect', (p) => out({ kicked: kit.text(p.reason) }));
  const walker = raw('Walker');
  await kit.joined(walker);
  await kit.until(() => held.has(walker.eid), 10000, 'Watcher seeing Walker spawn');
  kit.mark('watching');
  await kit.barrier(watcher, 'seen', 90000);
  Object.assign(res, held.get(walker.eid));
  res.mobs = Object.fromEntries(mobs);
  out(res);
}

// A raw client of a version that confirms its teleports as a game client does.
function rawOf(name, version) {
  const c = kit.client(name, { version });
  const ground = require('minecraft-data')(version).protocol.play.toServer.types.MovementFlags
    ? { flags: { onGround: true } } : { onGround: true };
  c.on('position', (d) => {
    if (d.teleportId !== undefined) c.write('teleport_confirm', { teleportId: d.teleportId });
    c.write('position_look', { x: d.x, y: d.y, z: d.z, yaw: d.yaw, pitch: d.pitch, ...ground });
  });
  return c;
}

async function lost(versions) {
  kit.limit(120000, `watchers of ${versions.join(', ')} taking lost spawns and mounts`);
  const mount = raw('Mount');
  await kit.joined(mount);
  const rider = raw('Rider');
  await kit.joined(rider);
  const watchers = versions.map((v) => {
    const c = rawOf(`W${v.replace(/\./g, '_')}`, v);
    const w = { version: v, spawns: {}, vehicle: {}, errors: [] };
    c.on('error', (e) => w.errors.push(String(e && e.message ? e.message : e)));
    const spawned = (id) => { w.spawns[id] = (w.spawns[id] || 0) + 1; };
    c.on('packet', (d, meta) => {
      const n = meta.name;
      if (n === 'named_entity_spawn' || n === 'spawn_entity' || n === 'spawn_entity_living') spawned(d.entityId);
      else if (n === 'entity_destroy') for (const id of d.entityIds) delete w.spawns[id];
      else if (n === 'attach_entity' && !d.leash) w.vehicle[d.entityId] = d.vehicleId;
      else if (n === 'set_passengers') {
        for (const [id, v] of Object.entries(w.vehicle)) if (v === d.entityId) w.vehicle[id] = -1;
        for (const id of d.passengers) w.vehicle[id] = d.entityId;
      }
    });
    return { c, w };
  });
  for (const { c } of watchers) await kit.joined(c, 60000);
  await kit.until(() => watchers.every(({ w }) => w.spawns[mount.eid] && w.spawns[rider.eid]), 30000,
    'every watcher seeing Mount and Rider');
  kit.mark('watching');
  for (const { c } of watchers) await kit.barrier(c, 'seen', 90000);
  out(Object.fromEntries(watchers.map(({ c, w }) => [c.username, { ...w, rider: rider.eid, mount: mount.eid }])));
}

const run = {
  pair: () => pair(),
  coalesce: () => coalesce(Number(rest[0] || 11)),
  hidden: () => hidden(),
  crowd: () => crowd(Number(rest[0] || 40), Number(rest[1] || 1000.5), Number(rest[2] || 10)),
  entities: () => entities(),
  ride: () => ride(Number(rest[0] || 10)),
  skin: () => skin(),
  follow: () => follow(),
  lost: () => lost(rest),
}[mode];
if (!run) kit.fail('unknown mode ' + mode);
else run().catch(kit.fail);
