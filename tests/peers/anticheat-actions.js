// What the anticheat does to a flagged player, seen by real 1.8.9 clients.
// Every cheater is a raw client holding slot 9, which the game never sends.
// Usage: node anticheat-actions.js <host> <port> en
//   Staff and Warden (operators once the test says "opped") and Bystander,
//   mineflayer bots, record the alerts they get. SlotNine cheats until kicked
//   ("kicked"); after the test's barrier "seen" Staff types /ac alerts
//   ("toggled"), and on "deopped" SlotAgain cheats until kicked ("quiet").
//   Pardoned sends 12 slot-9 packets and then slot 4 ("pardoned"), and stays.
//   On "ban" Banned cheats until kicked, then tries to log in again
//   ("banned"). On "switched", "off", "world" and "exempt" Switched sends 12
//   slot-9 packets and then slot 5, 6, 7 or 8 (marks of the same name +
//   "-sent"); on "back" it cheats once more until kicked ("back-sent").
//   Reports after the barrier "done".
// Usage: node anticheat-actions.js <host> <port> zh
//   Staff (op'd on "opped") watches Kicked cheat until kicked ("kicked").
//   Meanwhile Hoverer rises 0.4 a packet in mid-air and Runner runs 0.6 a
//   packet along the ground, each from where the server put it, until set
//   back twice; each records the block changes it got before every setback
//   ("moved"). Decaying sends one slot-9 packet and then slot 4 ("decaying").
//   Reports after "done".
const kit = require('./live-kit');

const [mode] = kit.args;

// A raw client that answers transaction pings as the game does.
function raw(name, options = {}) {
  const c = kit.client(name, options);
  c.kicked = null;
  c.on('transaction', (p) => {
    if (!p.accepted) c.write('transaction', { windowId: p.windowId, action: p.action, accepted: true });
  });
  c.on('kick_disconnect', (p) => { c.kicked = kit.text(p.reason); });
  c.on('disconnect', (p) => { c.kicked = kit.text(p.reason); });
  return c;
}

async function cheatUntilKicked(c, name) {
  await kit.joined(c);
  await kit.until(() => {
    if (c.kicked === null) c.write('held_item_slot', { slotId: 9 });
    return c.kicked !== null;
  }, 15000, `${name} being kicked`);
  return c.kicked;
}

// Twelve slot-9 packets, then a fair slot the test waits for on the server.
function cheatBurst(c, slot) {
  for (let i = 0; i < 12; i += 1) c.write('held_item_slot', { slotId: 9 });
  c.write('held_item_slot', { slotId: slot });
}

function watcher(name) {
  const b = kit.bot(name);
  b.chat_seen = [];
  b.on('message', (m) => b.chat_seen.push(m.toString()));
  return b;
}

const alertsAbout = (b, who) => b.chat_seen.filter((t) => t.includes('AntiCheat]') || t.includes('反作弊]'))
  .filter((t) => who === undefined || t.includes(who));

async function english() {
  kit.limit(90000, 'the English round');
  const staff = watcher('Staff');
  const warden = watcher('Warden');
  const bystander = watcher('Bystander');
  const watchers = { Staff: staff, Warden: warden, Bystander: bystander };
  await Promise.all(Object.values(watchers).map((b) => kit.joined(b)));
  await kit.signal('opped');
  const report = {};

  const first = raw('SlotNine');
  report.SlotNine = { kicked: await cheatUntilKicked(first, 'SlotNine') };
  kit.mark('kicked');
  await Promise.all(Object.values(watchers).map((b) => kit.barrier(b, 'seen')));
  for (const [n, b] of Object.entries(watchers)) report[n] = { first: alertsAbout(b) };

  staff.chat('/ac alerts');
  await kit.until(() => staff.chat_seen.some((t) => t.includes('AntiCheat live alerts:')), 10000,
    'the answer to /ac alerts');
  report.Staff.toggled = staff.chat_seen.filter((t) => t.includes('AntiCheat live alerts:'));
  kit.mark('toggled');
  await kit.signal('deopped');
  const second = raw('SlotAgain');
  report.SlotAgain = { kicked: await cheatUntilKicked(second, 'SlotAgain') };
  kit.mark('quiet');

  const pardoned = raw('Pardoned');
  await kit.joined(pardoned);
  cheatBurst(pardoned, 4);
  kit.mark('pardoned');

  await kit.signal('ban');
  const banned = raw('Banned');
  report.Banned = { kicked: await cheatUntilKicked(banned, 'Banned') };
  const again = raw('Banned', { refusable: true });
  let ended = false;
  again.on('end', () => { ended = true; });
  await kit.until(() => again.kicked !== null || ended || again.spawned, 10000, 'the relogin of Banned');
  report.Banned.relogin = { refused: again.kicked, spawned: again.spawned };
  kit.mark('banned');

  const switched = raw('Switched');
  await kit.joined(switched);
  for (const [phase, slot] of [['switched', 5], ['off', 6], ['world', 7], ['exempt', 8]]) {
    await kit.signal(phase);
    cheatBurst(switched, slot);
    kit.mark(`${phase}-sent`);
  }
  await kit.signal('back');
  report.Switched = { kicked: await cheatUntilKicked(switched, 'Switched') };
  kit.mark('back-sent');

  await Promise.all([...Object.values(watchers), pardoned].map((c) => kit.barrier(c, 'done')));
  for (const [n, b] of Object.entries(watchers)) report[n].all = alertsAbout(b);
  report.Pardoned = { kicked: pardoned.kicked };
  kit.done(report);
}

// A movement cheat that follows the server's setbacks.
async function mover(name, step) {
  const c = raw(name);
  const out = { blocks_before_setback: [] };
  let pos = null;
  let blocks = 0;
  c.on('block_change', () => { blocks += 1; });
  c.on('position', (p) => {
    if (pos !== null) out.blocks_before_setback.push(blocks);
    blocks = 0;
    pos = { x: p.x, y: p.y, z: p.z };
    c.write('position_look', { ...pos, yaw: p.yaw, pitch: p.pitch, onGround: false });
  });
  await kit.joined(c);
  await kit.until(() => {
    if (c.kicked === null && out.blocks_before_setback.length < 2) c.write('position', { ...pos, onGround: step(pos) });
    return c.kicked !== null || out.blocks_before_setback.length >= 2;
  }, 15000, `${name} set back twice`);
  out.kicked = c.kicked;
  return out;
}

async function chinese() {
  kit.limit(60000, 'the Chinese round');
  const staff = watcher('Staff');
  await kit.joined(staff);
  await kit.signal('opped');
  const movers = Promise.all([
    mover('Hoverer', (pos) => { pos.y += 0.4; return false; }),
    mover('Runner', (pos) => { pos.x += 0.6; return true; }),
  ]);
  const decaying = raw('Decaying');
  await kit.joined(decaying);
  decaying.write('held_item_slot', { slotId: 9 });
  decaying.write('held_item_slot', { slotId: 4 });
  kit.mark('decaying');
  const kicked = raw('Kicked');
  const report = { Kicked: { kicked: await cheatUntilKicked(kicked, 'Kicked') } };
  kit.mark('kicked');
  [report.Hoverer, report.Runner] = await movers;
  kit.mark('moved');
  await kit.barrier(staff, 'done');
  report.Staff = { alerts: alertsAbout(staff, 'Kicked') };
  kit.done(report);
}

if (mode === 'en') english();
else if (mode === 'zh') chinese();
else kit.fail(`unknown mode ${mode}`);
