// Cheating and honest 1.8.9 clients against the anticheat of a live server.
// Usage: node anticheat-bots.js <host> <port> cheats
//   Raw clients that answer transaction pings as the game does, each repeating
//   one cheat every 100 ms until kicked (at most 15 s): SlotNine holds slot 9, SlotRepeat sends one slot over and over,
//   Flyer claims flight in survival, Forger answers a transaction never sent.
//   Hoverer rises 0.4 a packet in mid-air and Sprinter runs 0.6 a packet along
//   the ground, both from where the server put them.
//   Honest, a mineflayer bot, walks through its hotbar slots meanwhile, then
//   walks, sprint-jumps and stands, and answers the server's transactions. Mark "honest" once Honest has seen
//   a few transactions answered, then report after the test's "done".
// Usage: node anticheat-bots.js <host> <port> combat
//   After the test's barrier "ready" (everyone put in place, blocks set, items
//   given) raw clients cheat: Reacher hits TargetA from 4 blocks, TwoHit hits
//   TargetB and TargetC in one tick, Breaker starts and finishes the stone beside
//   it at once, Nuker breaks three dirt blocks in one tick, AirPlacer places
//   against air, BedDigger digs a bed behind a wall. Their mineflayer twins
//   play fair: Fighter hits TargetB, Digger digs the dirt beside it, Builder
//   places cobblestone on the floor ahead, BedBreaker digs the bed beside it.
//   Mark "acted", report the block changes each client saw after "done".
const kit = require('./live-kit');

const [mode] = kit.args;

const cheats = {
  SlotNine: (c) => c.write('held_item_slot', { slotId: 9 }),
  SlotRepeat: (c) => c.write('held_item_slot', { slotId: 3 }),
  Flyer: (c) => c.write('abilities', { flags: 2, flyingSpeed: 0.05, walkingSpeed: 0.1 }),
  Forger: (c) => c.write('transaction', { windowId: 0, action: -31999, accepted: true }),
};

// Movement cheats start from the server's position and follow its setbacks.
const movers = {
  Hoverer: (pos) => { pos.y += 0.4; return false; },
  Sprinter: (pos) => { pos.x += 0.6; return true; },
};

async function mover(name) {
  const c = kit.client(name);
  const out = { kicked: null, setbacks: 0 };
  let pos = null;
  c.on('transaction', (p) => {
    if (!p.accepted) c.write('transaction', { windowId: p.windowId, action: p.action, accepted: true });
  });
  c.on('position', (p) => {
    if (pos !== null) out.setbacks += 1;
    pos = { x: p.x, y: p.y, z: p.z };
    c.write('position_look', { ...pos, yaw: p.yaw, pitch: p.pitch, onGround: false });
  });
  c.on('kick_disconnect', (p) => { out.kicked = kit.text(p.reason); });
  await kit.joined(c);
  await kit.until(() => pos !== null, 10000, `${name}'s position`);
  await kit.within(() => {
    if (out.kicked === null) {
      const onGround = movers[name](pos);
      c.write('position', { ...pos, onGround });
    }
    return out.kicked !== null || (name === 'Sprinter' && out.setbacks >= 2);
  }, 15000);
  return out;
}

async function cheat(name) {
  const c = kit.client(name);
  const out = { kicked: null };
  // Like the 1.8.9 client, answer every transaction ping the server sends.
  c.on('transaction', (p) => {
    if (!p.accepted) c.write('transaction', { windowId: p.windowId, action: p.action, accepted: true });
  });
  c.on('kick_disconnect', (p) => { out.kicked = kit.text(p.reason); });
  await kit.joined(c);
  await kit.until(() => {
    if (out.kicked === null) cheats[name](c);
    return out.kicked !== null;
  }, 15000, `${name} being kicked`).catch(() => {});
  return out;
}

async function honest() {
  const b = kit.bot('Honest');
  const out = { kicked: null, transactions: 0 };
  b.on('kicked', (r) => { out.kicked = kit.text(r); });
  b._client.on('transaction', (p) => { if (p.windowId === 0 && p.action < 0) out.transactions += 1; });
  await kit.joined(b);
  for (let round = 0; round < 3; round += 1) {
    for (let slot = 0; slot < 9; slot += 1) {
      b.setQuickBarSlot(slot);
      await kit.sleep(120);
    }
  }
  // Walk, sprint-jump along the floor, then stand.
  b.setControlState('forward', true);
  await kit.sleep(1500);
  b.setControlState('sprint', true);
  b.setControlState('jump', true);
  await kit.sleep(2500);
  b.clearControlStates();
  await kit.sleep(1000);
  await kit.until(() => out.transactions >= 2, 20000, 'transactions at Honest');
  kit.mark('honest');
  await kit.barrier(b, 'done', 60000);
  return out;
}

async function cheatsRound() {
  kit.limit(90000, 'the cheats round');
  const results = await Promise.all([
    honest(), ...Object.keys(cheats).map((name) => cheat(name)),
    ...Object.keys(movers).map((name) => mover(name)),
  ]);
  const [h, ...rest] = results;
  const report = { Honest: h };
  [...Object.keys(cheats), ...Object.keys(movers)].forEach((name, i) => { report[name] = rest[i]; });
  kit.done(report);
}

// A raw client that answers pings and teleports and sends a move every tick.
function rawPlayer(name) {
  const c = kit.client(name);
  const st = { c, name, pos: null, kicked: null, changes: [], health: [] };
  c.on('transaction', (p) => {
    if (!p.accepted) c.write('transaction', { windowId: p.windowId, action: p.action, accepted: true });
  });
  c.on('position', (p) => {
    st.pos = { x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch };
    c.write('position_look', { ...st.pos, onGround: true });
  });
  c.on('kick_disconnect', (p) => { st.kicked = kit.text(p.reason); });
  c.on('update_health', (p) => st.health.push(p.health));
  c.on('block_change', (p) => st.changes.push([p.location.x, p.location.y, p.location.z, p.type]));
  st.ticker = setInterval(() => {
    if (st.pos && st.kicked === null) c.write('flying', { onGround: true });
  }, 50);
  return st;
}

const cell = (st, dx, dy, dz) => ({
  x: Math.floor(st.pos.x) + dx, y: Math.floor(st.pos.y) + dy, z: Math.floor(st.pos.z) + dz,
});

function hit(st, eid) {
  st.c.write('arm_animation', {});
  st.c.write('use_entity', { target: eid, mouse: 1 });
}

function dig(st, at, status) {
  st.c.write('block_dig', { status, location: at, face: 1 });
}

function look(st, yaw, pitch) {
  st.pos.yaw = yaw;
  st.pos.pitch = pitch;
  st.c.write('look', { yaw, pitch, onGround: true });
}

async function combatRound() {
  kit.limit(90000, 'the combat round');
  const raw = {};
  for (const n of ['TargetA', 'TargetB', 'TargetC', 'Reacher', 'TwoHit', 'Breaker', 'Nuker', 'AirPlacer', 'BedDigger'])
    raw[n] = rawPlayer(n);
  const twins = {
    Fighter: kit.bot('Fighter'), Digger: kit.bot('Digger'), Builder: kit.bot('Builder'), BedBreaker: kit.bot('BedBreaker'),
  };
  const seen = {};
  for (const [n, b] of Object.entries(twins)) {
    seen[n] = { kicked: null };
    b.on('kicked', (r) => { seen[n].kicked = kit.text(r); });
  }
  await Promise.all([...Object.values(raw).map((r) => kit.joined(r.c)), ...Object.values(twins).map((b) => kit.joined(b))]);
  await Promise.all([...Object.values(raw).map((r) => kit.barrier(r.c, 'ready')),
    ...Object.values(twins).map((b) => kit.barrier(b, 'ready'))]);
  for (const r of Object.values(raw)) r.changes = []; // only what follows the setup
  await kit.sleep(300); // the teleports answered and a few moves made

  const reacher = (async () => {
    look(raw.Reacher, 90, 0);
    for (let i = 0; i < 6; i += 1) { hit(raw.Reacher, raw.TargetA.c.eid); await kit.sleep(200); }
  })();
  const twoHit = (async () => {
    look(raw.TwoHit, 180, 0);
    for (let i = 0; i < 8; i += 1) {
      hit(raw.TwoHit, raw.TargetB.c.eid);
      hit(raw.TwoHit, raw.TargetC.c.eid);
      await kit.sleep(120);
    }
  })();
  const breaker = (async () => {
    look(raw.Breaker, -90, 30);
    raw.Breaker.stone = cell(raw.Breaker, 1, 0, 0);
    for (let i = 0; i < 3; i += 1) {
      dig(raw.Breaker, raw.Breaker.stone, 0);
      dig(raw.Breaker, raw.Breaker.stone, 2);
      await kit.sleep(300);
    }
  })();
  const nuker = (async () => {
    look(raw.Nuker, -90, 30);
    raw.Nuker.dirt = [-1, 0, 1].map((dz) => cell(raw.Nuker, 1, 0, dz));
    for (let i = 0; i < 2; i += 1) {
      for (const at of raw.Nuker.dirt) { dig(raw.Nuker, at, 0); dig(raw.Nuker, at, 2); }
      await kit.sleep(400);
    }
  })();
  const airPlacer = (async () => {
    look(raw.AirPlacer, -90, 0);
    const air = cell(raw.AirPlacer, 1, 1, 0);
    raw.AirPlacer.target = { ...air, y: air.y + 1 };
    for (let i = 0; i < 3; i += 1) {
      raw.AirPlacer.c.write('block_place', {
        location: air, direction: 1, heldItem: { blockId: 4, itemCount: 1, itemDamage: 0 },
        cursorX: 8, cursorY: 16, cursorZ: 8,
      });
      await kit.sleep(300);
    }
  })();
  const bedDigger = (async () => {
    look(raw.BedDigger, -90, 20);
    raw.BedDigger.bed = cell(raw.BedDigger, 2, 0, 0);
    for (let i = 0; i < 2; i += 1) {
      dig(raw.BedDigger, raw.BedDigger.bed, 0);
      await kit.sleep(400);
      dig(raw.BedDigger, raw.BedDigger.bed, 2);
      await kit.sleep(200);
    }
  })();
  const bedBreaker = (async () => {
    const b = twins.BedBreaker;
    const block = b.blockAt(b.entity.position.floored().offset(1, 0, 0));
    await b.dig(block, true);
  })();
  const fighter = (async () => {
    const b = twins.Fighter;
    await kit.until(() => b.players.TargetB && b.players.TargetB.entity, 10000, 'TargetB at Fighter');
    const target = b.players.TargetB.entity;
    for (let i = 0; i < 5; i += 1) {
      await b.lookAt(target.position.offset(0, 1.4, 0), true);
      await kit.sleep(80 + 40 * (i % 3));
      b.attack(target);
      await kit.sleep(450 + 70 * (i % 4));
    }
  })();
  const digger = (async () => {
    const b = twins.Digger;
    const p = b.entity.position;
    const block = b.blockAt(p.floored().offset(1, 0, 0));
    await b.dig(block, true);
  })();
  const builder = (async () => {
    const b = twins.Builder;
    const p = b.entity.position;
    await kit.until(() => b.heldItem && b.heldItem.type === 4, 10000, 'cobblestone in Builder\'s hand');
    await b.placeBlock(b.blockAt(p.floored().offset(1, -1, 0)), new (require('vec3').Vec3)(0, 1, 0));
  })();
  await Promise.all([reacher, twoHit, breaker, nuker, airPlacer, bedDigger, fighter, digger, builder, bedBreaker]);
  kit.mark('acted');
  await Promise.all([...Object.values(raw).map((r) => kit.barrier(r.c, 'done', 60000)),
    ...Object.values(twins).map((b) => kit.barrier(b, 'done', 60000))]);
  const report = {};
  for (const [n, r] of Object.entries(raw)) {
    clearInterval(r.ticker);
    report[n] = { kicked: r.kicked, health: r.health };
  }
  for (const n of Object.keys(twins)) report[n] = { kicked: seen[n].kicked };
  // The block changes each cheater saw at the blocks it tried.
  const at = (r, cells) => r.changes.filter((c) => cells.some((b) => b.x === c[0] && b.y === c[1] && b.z === c[2]));
  report.Breaker.changes = at(raw.Breaker, [raw.Breaker.stone]);
  report.Nuker.changes = at(raw.Nuker, raw.Nuker.dirt);
  report.AirPlacer.changes = at(raw.AirPlacer, [raw.AirPlacer.target]);
  report.BedDigger.changes = at(raw.BedDigger, [raw.BedDigger.bed]);
  kit.done(report);
}

if (mode === 'cheats') cheatsRound();
else if (mode === 'combat') combatRound();
else kit.fail(`unknown mode ${mode}`);
