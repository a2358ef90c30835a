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
//   Delver, behind a loopback proxy of 150 ms round trip, digs the dirt under
//   its feet, which the server refuses: it falls into the hole it sees until
//   the block comes back round its feet, and stands on the floor below.
//   Mark "acted", report the block changes each client saw and how far Delver
//   fell after "done".
const kit = require('./live-kit');
const { delayProxy } = require('./delay-proxy');
const { hand, onTarget } = require('./mouse-hand');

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
  const st = { c, name, pos: null, kicked: null, changes: [], health: [], sent: [], onTick: null };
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
  // One movement packet a tick; a player that turns sends its look instead.
  st.ticker = setInterval(() => {
    if (!st.pos) return;
    if (st.kicked !== null) { if (st.afterMove) st.afterMove(); return; }
    const turned = st.onTick ? st.onTick() : null;
    if (turned) look(st, turned[0], turned[1]);
    else c.write('flying', { onGround: true });
    if (st.afterMove) st.afterMove();
  }, 50);
  return st;
}

const cell = (st, dx, dy, dz) => ({
  x: Math.floor(st.pos.x) + dx, y: Math.floor(st.pos.y) + dy, z: Math.floor(st.pos.z) + dz,
});

function hit(st, eid) {
  st.sent.push(Date.now());
  st.c.write('arm_animation', {});
  st.c.write('use_entity', { target: eid, mouse: 1 });
}

function dig(st, at, status) {
  st.sent.push(Date.now());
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
  const proxy = await delayProxy(kit.host, kit.port, 140, 160);
  const twins = {
    Fighter: kit.bot('Fighter'), Digger: kit.bot('Digger'), Builder: kit.bot('Builder'), BedBreaker: kit.bot('BedBreaker'),
    Delver: kit.bot('Delver', { port: proxy.address().port }),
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
      raw.AirPlacer.sent.push(Date.now());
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
  const delver = (async () => {
    const b = twins.Delver;
    const start = b.entity.position.clone();
    const under = start.floored().offset(0, -1, 0);
    let lowest = start.y;
    const watch = () => { lowest = Math.min(lowest, b.entity.position.y); };
    b.on('physicsTick', watch);
    await b.dig(b.blockAt(under), true);
    await kit.until(() => { const k = b.blockAt(under); return k && k.type !== 0; }, 5000, 'the refused block back at Delver');
    // A setback would lift it out: how far it got is the test's to judge.
    if (await kit.within(() => b.entity.onGround && lowest < start.y - 0.9, 3000)) {
      await kit.sleep(500); // standing inside the block it got back
    }
    b.removeListener('physicsTick', watch);
    seen.Delver.fell = start.y - lowest;
  })();
  await Promise.all([reacher, twoHit, breaker, nuker, airPlacer, bedDigger, fighter, digger, builder, bedBreaker, delver]);
  kit.mark('acted');
  await Promise.all([...Object.values(raw).map((r) => kit.barrier(r.c, 'done', 60000)),
    ...Object.values(twins).map((b) => kit.barrier(b, 'done', 60000))]);
  const report = {};
  for (const [n, r] of Object.entries(raw)) {
    clearInterval(r.ticker);
    report[n] = { kicked: r.kicked, health: r.health, sent: r.sent };
  }
  for (const n of Object.keys(twins)) report[n] = { kicked: seen[n].kicked };
  report.Delver.fell = seen.Delver.fell;
  proxy.close();
  // The block changes each cheater saw at the blocks it tried.
  const at = (r, cells) => r.changes.filter((c) => cells.some((b) => b.x === c[0] && b.y === c[1] && b.z === c[2]));
  report.Breaker.changes = at(raw.Breaker, [raw.Breaker.stone]);
  report.Nuker.changes = at(raw.Nuker, raw.Nuker.dirt);
  report.AirPlacer.changes = at(raw.AirPlacer, [raw.AirPlacer.target]);
  report.BedDigger.changes = at(raw.BedDigger, [raw.BedDigger.bed]);
  kit.done(report);
}

// The look from a raw player's eye onto another's chest.
function aimAt(st, other) {
  const dx = other.pos.x - st.pos.x, dz = other.pos.z - st.pos.z;
  const dy = other.pos.y + 1.4 - (st.pos.y + 1.62);
  return [Math.fround(Math.atan2(-dx, dz) * 180 / Math.PI),
    Math.fround(-Math.atan2(dy, Math.hypot(dx, dz)) * 180 / Math.PI)];
}

// A cheat packet, stamped for the detection figures.
function stamp(st) { st.sent.push(Date.now()); }

function place(st, at, direction, cursor) {
  stamp(st);
  st.c.write('block_place', {
    location: at, direction, heldItem: { blockId: 4, itemCount: 1, itemDamage: 0 },
    cursorX: cursor[0], cursorY: cursor[1], cursorZ: cursor[2],
  });
}

// Ticks of a raw player's own clock: resolves after n movement packets.
function ticks(st, n) {
  return new Promise((resolve) => {
    let left = n;
    st.afterMove = () => { left -= 1; if (left <= 0) { st.afterMove = null; resolve(); } };
  });
}

// Usage: node anticheat-bots.js <host> <port> patterns
//   After the test's barrier "ready", raw clients cheat: Backstabber hits
//   DummyA standing behind it, Swingless hits it without arm swings, WallHitter
//   through a wall; Snapper snaps onto DummyB and back, Spinner turns by one
//   constant step in the fight, OffGrid turns off any mouse grid; Clicker30
//   clicks 30 times a second, TickClicker once a tick (before its move, as
//   the game sends clicks), and once the others are done (mark "clicking")
//   Clicker83 every 83 ms exactly until the test's barrier "caught";
//   LookAway bridges below itself looking away, HalfCursor clicks a top
//   face at half height, BedAway digs an open bed facing away. Their mineflayer
//   twins play fair: Duelist turns by whole mouse steps of one sensitivity and
//   clicks 6-12 times a second, hitting DummyC only with the crosshair on it
//   within 3 blocks; Bridger sneaks at the edge and places against the face it
//   looks at; Paver places on the floor ahead; BedBreaker digs the bed it faces.
//   Mark "acted", report what each client saw (and when it cheated) after "done".
async function patternsRound() {
  kit.limit(210000, 'the patterns round');
  const rawNames = ['DummyA', 'DummyB', 'DummyC', 'Backstabber', 'Swingless', 'WallHitter', 'Snapper',
    'Spinner', 'OffGrid', 'Clicker30', 'Clicker83', 'TickClicker', 'LookAway', 'HalfCursor', 'BedAway'];
  const raw = {};
  for (const n of rawNames) raw[n] = rawPlayer(n);
  const twins = {};
  for (const n of ['Duelist', 'Bridger', 'Paver', 'BedBreaker']) twins[n] = kit.bot(n);
  const seen = {};
  for (const [n, b] of Object.entries(twins)) {
    seen[n] = { kicked: null, hits: 0, clicks: 0 };
    b.on('kicked', (r) => { seen[n].kicked = kit.text(r); });
  }
  await Promise.all([...Object.values(raw).map((r) => kit.joined(r.c)), ...Object.values(twins).map((b) => kit.joined(b))]);
  await Promise.all([...Object.values(raw).map((r) => kit.barrier(r.c, 'ready')),
    ...Object.values(twins).map((b) => kit.barrier(b, 'ready'))]);
  for (const r of Object.values(raw)) r.changes = [];
  await Promise.all(Object.values(raw).map((r) => ticks(r, 4))); // the teleports answered

  const swingHit = (st, target) => hit(st, target.c.eid);
  const paced = async (st, n, gapTicks, act) => {
    for (let i = 0; i < n; i += 1) { act(i); await ticks(st, gapTicks); }
  };
  const backstabber = paced(raw.Backstabber, 4, 4, () => swingHit(raw.Backstabber, raw.DummyA));
  const swingless = paced(raw.Swingless, 6, 4, (i) => {
    if (i === 0) { hit(raw.Swingless, raw.DummyA.c.eid); return; }
    stamp(raw.Swingless);
    raw.Swingless.c.write('use_entity', { target: raw.DummyA.c.eid, mouse: 1 });
  });
  const wallHitter = paced(raw.WallHitter, 6, 4, () => swingHit(raw.WallHitter, raw.DummyA));

  // Snapper rests 100 degrees off, snaps onto DummyB to hit and back the next tick.
  const snapper = (async () => {
    const st = raw.Snapper;
    const rest = [st.pos.yaw + 100, 10];
    let i = 0, hits = 0;
    st.onTick = () => {
      i += 1;
      if (i % 10 === 0 && hits < 3) {
        hits += 1;
        const on = aimAt(st, raw.DummyB);
        stamp(st);
        setImmediate(() => swingHit(st, raw.DummyB));
        return on;
      }
      return i % 10 === 1 || i === 1 ? rest : null;
    };
    await ticks(st, 35);
    st.onTick = null;
  })();
  // Spinner hits DummyB, then turns 3 degrees of yaw and 0.6 of pitch every tick.
  const spinner = (async () => {
    const st = raw.Spinner;
    swingHit(st, raw.DummyB);
    let i = 0, yaw = st.pos.yaw, pitch = 0;
    st.onTick = () => {
      i += 1;
      yaw = Math.fround(yaw + 3);
      pitch = Math.fround(pitch + ((i / 10 | 0) % 2 === 0 ? 0.6 : -0.6));
      stamp(st);
      if (i % 8 === 0) setImmediate(() => hit(st, raw.DummyB.c.eid));
      return [yaw, pitch];
    };
    await ticks(st, 12);
    st.onTick = null;
  })();
  // OffGrid wiggles around DummyB by amounts no mouse step divides.
  const offGrid = (async () => {
    const st = raw.OffGrid;
    let s = 7;
    const rand = () => { s = (s * 1103515245 + 12345) % 2147483648; return s / 2147483648; };
    let i = 0;
    st.onTick = () => {
      i += 1;
      const [y, p] = aimAt(st, raw.DummyB);
      stamp(st);
      if (i % 6 === 0) setImmediate(() => hit(st, raw.DummyB.c.eid));
      return [Math.fround(y + 6 * (rand() - 0.5)), Math.fround(p + 5 * (rand() - 0.5))];
    };
    await ticks(st, 26);
    st.onTick = null;
  })();

  const swing = (st) => { stamp(st); st.c.write('arm_animation', {}); };
  const clicker30 = (async () => {
    for (let i = 0; i < 60; i += 1) { swing(raw.Clicker30); await kit.sleep(33); }
  })();
  // Every 83 ms to the millisecond until the test says it was caught (at most
  // 50 s: a loaded machine can jitter the arrivals): wait most of each gap,
  // spin the rest. It starts once the other players of this process are done,
  // so their work cannot delay its clicks. A process short of CPU still sends
  // some late: the report has the longest run of clicks sent within 1 ms of
  // their time (evenRun).
  const clicker83 = async () => {
    const st = raw.Clicker83;
    st.evenRun = 0;
    let run = 0;
    const t0 = performance.now() + 20;
    for (let i = 0; !st.c.barriers.has('caught') && i < 600; i += 1) {
      const at = t0 + 83 * i;
      const wait = at - performance.now() - 10;
      if (wait > 0) await kit.sleep(wait);
      while (performance.now() < at) { /* the last few ms */ }
      swing(st);
      run = performance.now() - at <= 1 ? run + 1 : 0;
      st.evenRun = Math.max(st.evenRun, run);
    }
  };
  const tickClicker = (async () => {
    const st = raw.TickClicker;
    let n = 0;
    // Before the tick's move, as the game orders a click: only the rhythm gives it away.
    st.onTick = () => { if (n < 45) { n += 1; swing(st); } return null; };
    await ticks(st, 46);
    st.onTick = null;
  })();

  // LookAway bridges out from under itself looking up and away: each block
  // placed against the last one, a refused one tried again.
  const lookAway = (async () => {
    const st = raw.LookAway;
    look(st, 180, -20);
    let against = cell(st, 0, -1, 0);
    st.targets = [1, 2, 3, 4].map((dz) => cell(st, 0, -1, dz));
    let next = 0;
    for (let i = 0; i < 6 && next < st.targets.length; i += 1) {
      place(st, against, 3, [8, 8, 16]);
      await ticks(st, 3);
      const t = st.targets[next];
      const last = st.changes.filter((c) => c[0] === t.x && c[1] === t.y && c[2] === t.z).pop();
      if (last && last[3] === 4 << 4) { against = t; next += 1; }
    }
  })();
  const halfCursor = (async () => {
    const st = raw.HalfCursor;
    look(st, -90, 50);
    st.floor = cell(st, 1, -1, 0);
    st.target = cell(st, 1, 0, 0);
    for (let i = 0; i < 3; i += 1) { place(st, st.floor, 1, [8, 8, 8]); await ticks(st, 4); }
  })();
  const bedAway = (async () => {
    const st = raw.BedAway;
    look(st, 90, -30);
    st.bed = cell(st, 1, 0, 0);
    for (let i = 0; i < 2; i += 1) {
      dig(st, st.bed, 0);
      await ticks(st, 8);
      dig(st, st.bed, 2);
      await ticks(st, 4);
    }
  })();

  // Duelist: three times it looks about, turns back onto DummyC and clicks at it.
  const duelist = (async () => {
    const b = twins.Duelist;
    const h = hand(0.42, 11);
    await kit.until(() => b.players.DummyC && b.players.DummyC.entity, 10000, 'DummyC at Duelist');
    const target = b.players.DummyC.entity;
    h.yaw = Math.fround(180 - b.entity.yaw * 180 / Math.PI);
    h.pitch = Math.fround(-b.entity.pitch * 180 / Math.PI);
    let tick = 0, aside = [h.yaw, h.pitch];
    const tracking = () => (tick % 40) >= 15;
    const listener = () => {
      tick += 1;
      if (tick % 40 === 1) aside = [h.yaw + (h.rand() < 0.5 ? -1 : 1) * (50 + 30 * h.rand()), 20 * (h.rand() - 0.5)];
      const eye = b.entity.position.offset(0, 1.62, 0);
      const d = target.position.offset(0, 1.4, 0).minus(eye);
      const want = tracking()
        ? [Math.atan2(-d.x, d.z) * 180 / Math.PI, -Math.atan2(d.y, Math.hypot(d.x, d.z)) * 180 / Math.PI]
        : aside;
      h.turn(want[0], want[1]);
      b.entity.yaw = Math.PI - h.yaw * Math.PI / 180;
      b.entity.pitch = -h.pitch * Math.PI / 180;
    };
    b.on('physicsTick', listener);
    const end = Date.now() + 6000;
    while (Date.now() < end) {
      await kit.sleep(85 + 80 * h.rand()); // 6 to 12 clicks a second
      if (!tracking()) continue;
      seen.Duelist.clicks += 1;
      const eye = b.entity.position.offset(0, 1.62, 0);
      if (onTarget(eye, h.yaw, h.pitch, target.position, 3.0, b.version)) {
        seen.Duelist.hits += 1;
        b.attack(target);
      } else {
        b.swingArm();
      }
    }
    b.removeListener('physicsTick', listener);
  })();
  const bridger = (async () => {
    const b = twins.Bridger;
    await kit.until(() => b.heldItem && b.heldItem.type === 4, 10000, 'cobblestone in Bridger\'s hand');
    b.setControlState('sneak', true);
    await kit.sleep(300);
    const p = b.entity.position.floored();
    await b.placeBlock(b.blockAt(p.offset(0, -1, 0)), new (require('vec3').Vec3)(0, 0, 1));
    b.setControlState('sneak', false);
  })();
  const paver = (async () => {
    const b = twins.Paver;
    await kit.until(() => b.heldItem && b.heldItem.type === 4, 10000, 'cobblestone in Paver\'s hand');
    const p = b.entity.position.floored();
    await b.placeBlock(b.blockAt(p.offset(1, -1, 0)), new (require('vec3').Vec3)(0, 1, 0));
  })();
  const bedBreaker = (async () => {
    const b = twins.BedBreaker;
    await b.dig(b.blockAt(b.entity.position.floored().offset(1, 0, 0)), true);
  })();
  await Promise.all([backstabber, swingless, wallHitter, snapper, spinner, offGrid, clicker30,
    tickClicker, lookAway, halfCursor, bedAway, duelist, bridger, paver, bedBreaker]);
  kit.mark('clicking');
  await clicker83();

  kit.mark('acted');
  await Promise.all([...Object.values(raw).map((r) => kit.barrier(r.c, 'done', 60000)),
    ...Object.values(twins).map((b) => kit.barrier(b, 'done', 60000))]);
  const report = {};
  const at = (r, cells) => r.changes.filter((c) => cells.some((b) => b.x === c[0] && b.y === c[1] && b.z === c[2]));
  for (const [n, r] of Object.entries(raw)) {
    clearInterval(r.ticker);
    report[n] = { kicked: r.kicked, health: r.health, sent: r.sent };
  }
  report.Clicker83.evenRun = raw.Clicker83.evenRun;
  report.LookAway.changes = at(raw.LookAway, raw.LookAway.targets);
  report.HalfCursor.changes = at(raw.HalfCursor, [raw.HalfCursor.target]);
  report.BedAway.changes = at(raw.BedAway, [raw.BedAway.bed]);
  for (const n of Object.keys(twins)) report[n] = seen[n];
  kit.done(report);
}

if (mode === 'cheats') cheatsRound();
else if (mode === 'combat') combatRound();
else if (mode === 'patterns') patternsRound();
else kit.fail(`unknown mode ${mode}`);
