// Protocol cheats of raw 1.8.9 clients, each beside a legit twin, against the
// anticheat of a live server.
// Usage: node anticheat-protocol.js <host> <port> <name>...
//   Every client answers position packets and sends a movement packet every
//   tick as the game does, its other packets of a tick before it. It answers
//   transaction pings and keep-alives at once unless its part says otherwise.
//   After the test's barrier "go", every other tick until kicked (at most 25 s):
//     SlotNine holds slot 9, SlotFar slot -1 and 36 by turns, SlotRepeat slot 3
//       over and over; their twin SlotWalker walks through slots 0 to 8;
//     Flyer claims flight in survival; its twin Lander says it is not flying;
//     Forger answers a transaction never sent; Swapper answers each second ping
//       before the one sent ahead of it; their twin Answerer answers in order;
//     LateKeeper answers keep-alives a second late, transactions at once; its
//       twin Laggard answers both a second late;
//     Clicker7 clicks its inventory in mode 7; its twin Sorter clicks in the
//       game's modes (pick up, shift, number key, drop, double click).
//   Each cheater marks "<name> finished" once kicked (or at 25 s); the twins
//   go on until every cheater has finished, then mark "acted" and report
//   after the test's "done": per client its kick, the wall-clock ms of each
//   cheating packet (sent), the held slots, abilities, refused clicks and
//   window contents the server sent it after "go", its late answers.
const kit = require('./live-kit');

const names = kit.args;
const late = new Set(['LateKeeper', 'Laggard']);
const cheaters = new Set(['SlotNine', 'SlotFar', 'SlotRepeat', 'Flyer', 'Forger', 'Swapper', 'LateKeeper', 'Clicker7']);

function player(name) {
  const c = kit.client(name, { keepAlive: false });
  const st = {
    name, c, go: false, tick: 0, stop: false, kicked: null, sent: [], lateAnswers: 0,
    heldSlots: [], abilities: 0, refusedClicks: 0, windowItems: 0, action: 0, held: null,
  };
  const later = (f) => (late.has(name) ? setTimeout(f, 1000) : f());
  c.on('keep_alive', (p) => later(() => {
    if (st.kicked !== null) return;
    if (late.has(name) && st.go) {
      st.lateAnswers += 1;
      if (name === 'LateKeeper') st.sent.push(Date.now());
    }
    c.write('keep_alive', { keepAliveId: p.keepAliveId });
  }));
  c.on('transaction', (p) => {
    if (p.accepted) return;
    if (p.windowId === 0 && p.action > 0 && st.go) st.refusedClicks += 1;
    const answer = (q) => c.write('transaction', { windowId: q.windowId, action: q.action, accepted: true });
    if (name === 'Swapper' && st.go && p.action < 0) {
      // Hold one ping back and answer it after the next one.
      if (st.held === null) { st.held = p; return; }
      st.sent.push(Date.now());
      answer(p);
      answer(st.held);
      st.held = null;
      return;
    }
    if (name === 'LateKeeper' || !late.has(name)) return answer(p);
    setTimeout(() => { if (st.kicked === null) answer(p); }, 1000);
  });
  c.on('position', (p) => {
    st.pos = { x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch };
    c.write('position_look', { ...st.pos, onGround: true });
  });
  c.on('held_item_slot', (p) => { if (st.go) st.heldSlots.push(p.slot); });
  c.on('abilities', () => { if (st.go) st.abilities += 1; });
  c.on('window_items', (p) => { if (st.go && p.windowId === 0) st.windowItems += 1; });
  c.on('kick_disconnect', (p) => { st.kicked = kit.text(p.reason); });
  st.ticker = setInterval(() => {
    if (!st.pos || st.kicked !== null) return;
    if (st.go && !st.stop && st.tick % 2 === 0) act(st);
    st.tick += 1;
    c.write('flying', { onGround: true });
  }, 50);
  return st;
}

const modes = [[0, 0], [1, 0], [2, 3], [4, 0], [6, 0]];

// One packet of the client's part, cheating or fair.
function act(st) {
  const { c, name } = st;
  const n = st.tick / 2;
  const cheat = () => st.sent.push(Date.now());
  switch (name) {
    case 'SlotNine': cheat(); return c.write('held_item_slot', { slotId: 9 });
    case 'SlotFar': cheat(); return c.write('held_item_slot', { slotId: n % 2 ? 36 : -1 });
    case 'SlotRepeat': cheat(); return c.write('held_item_slot', { slotId: 3 });
    case 'SlotWalker': return c.write('held_item_slot', { slotId: n % 9 });
    case 'Flyer': cheat(); return c.write('abilities', { flags: 2, flyingSpeed: 0.05, walkingSpeed: 0.1 });
    case 'Lander': return c.write('abilities', { flags: 0, flyingSpeed: 0.05, walkingSpeed: 0.1 });
    case 'Forger': cheat(); return c.write('transaction', { windowId: 0, action: -31999, accepted: true });
    case 'Clicker7':
    case 'Sorter': {
      const [mode, button] = name === 'Clicker7' ? [7, 0] : modes[n % modes.length];
      st.action += 1;
      if (name === 'Clicker7') cheat();
      return c.write('window_click', {
        windowId: 0, slot: 9 + (n % 27), mouseButton: button, action: st.action, mode, item: { blockId: -1 },
      });
    }
    default: return undefined;  // the others cheat (or not) in their answers
  }
}

async function main() {
  kit.limit(120000, 'the protocol round');
  const all = names.map(player);
  await Promise.all(all.map((st) => kit.joined(st.c)));
  await Promise.all(all.map((st) => kit.barrier(st.c, 'go')));
  const began = Date.now();
  for (const st of all) st.go = true;
  const finished = (st) => st.kicked !== null || Date.now() - began > 25000;
  await Promise.all(all.filter((st) => cheaters.has(st.name)).map(async (st) => {
    await kit.until(() => finished(st), 30000, `${st.name} finishing`);
    st.stop = true;
    kit.mark(`${st.name} finished`);
  }));
  for (const st of all) st.stop = true;
  kit.mark('acted');
  await Promise.all(all.filter((st) => !cheaters.has(st.name)).map((st) => kit.barrier(st.c, 'done', 60000)));
  const report = {};
  for (const st of all) {
    clearInterval(st.ticker);
    const { kicked, sent, lateAnswers, heldSlots, abilities, refusedClicks, windowItems } = st;
    report[st.name] = { kicked, sent, lateAnswers, heldSlots, abilities, refusedClicks, windowItems };
    st.c.end();
  }
  kit.done(report);
}

main();
