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

if (mode === 'cheats') cheatsRound();
else kit.fail(`unknown mode ${mode}`);
