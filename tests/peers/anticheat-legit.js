// Honest mineflayer bots on the anticheat's courses of a live server.
// Usage: node anticheat-legit.js <host> <port> <bots> <seconds> <x> <y> <z>
//   Bots Legit0.. join; a third each directly, behind a loopback proxy with a
//   round trip of 100 ms, and behind one of 300 ± 50 ms (each way half of it,
//   order kept). ORVANE_AC_LEGIT_VERSIONS (a comma list, 1.8.9 when unset)
//   gives the bots' versions, the same for three bots in a row so that each
//   version plays at every delay. The test lays the courses out from (x, y, z), one lane per
//   bot three blocks apart in z, and moves each bot from station to station
//   with teleports; what a bot does follows from where it was put:
//     lane start (x + 0 to 14): walk a second, sprint-jump a second and a
//       half, stand (the test pushes it with velocities and blasts there);
//     x + 14 to 16 (turned back along the lane, short of the slime): walk
//       while eating a golden apple (hotbar slot 1), while drawing and
//       shooting a bow (slot 2) and while blocking with a sword (slot 3), each
//       for a second, standing between;
//     x + 16 on: hold forward over slabs, stairs, snow, soul sand, ice, a web,
//       through a pool (swimming) and up a ladder or vines, over a wall;
//     above the floor: fall (onto stone, slime or into water) and lie still;
//     x + 60 to 70: stand by the chest beside the lane (x + 65, z + 1), open it,
//       shift-click its arrows in and back and close it (no move meanwhile:
//       the game takes no walking input while a window is open);
//     x + 70 on (the long run's shapes course: slabs, stairs in every
//       facing, carpets, snow layers, a fence and a wall along the lane):
//       hold forward, by turns walking, sprinting and sprint-jumping, and by
//       turns straight along the lane or turned 10 degrees towards the fence
//       and wall so that the box slides along their edges; a bot that is not
//       sprint-jumping jumps when something stops it.
//   The test also gives plug-in potions (speed, jump boost) at the lane start.
//   Each bot reports speed: {modifier, value}, the largest speed-potion
//   modifier and walking speed its physics saw on its own movement speed.
//   Every packet that binds an anticheat event (own velocity, a blast that
//   pushes, own potion added or removed, abilities, game mode, held slot,
//   respawn) must be followed by a transaction ping within a second: the
//   report counts them and those left without one.
//   Like the 1.8.9 client: controls change only in physicsTick, the yaw sent
//   is the one moved with (no look changes while moving), sprint only with
//   forward, no sprint while using an item, an item used from the tick after
//   the click (its packets go out after the move of the tick the script
//   clicked in, as the game's come before the move of the next), walking
//   input a fifth while an item is in use, the use ended only by the bot's
//   own status, block shapes by metadata (client-shims.js).
//   After <seconds> mark "walked", report after the test's "done":
//   { bots: {name: {kicked, delay, deaths}}, loopDelayMaxMs, void, stalls }; a
//   run whose event loop stalled over 250 ms is void. Each stall over 100 ms
//   is listed with the CPU time the process used in it and its garbage
//   collection: a stall with little CPU is the machine's, not this script's.
const { monitorEventLoopDelay } = require('perf_hooks');
const kit = require('./live-kit');
const { watchStalls } = require('./loop-stalls');
const { delayProxy } = require('./delay-proxy');
const shims = require('./client-shims');

const versions = (process.env.ORVANE_AC_LEGIT_VERSIONS || kit.version).split(',').filter(Boolean);
for (const v of versions) {
  shims.apply(v);
  shims.check(v);
}

const [botsText, secondsText, oxText, oyText, ozText] = kit.args;
const bots = Number(botsText);
const seconds = Number(secondsText);
const origin = { x: Number(oxText), y: Number(oyText), z: Number(ozText) };

const delays = [null, [100, 100], [250, 350]];

// The item course, by tick after the teleport: the apple, the bow, the sword.
const itemSteps = [[3, 'slot', 0], [8, 'use'], [28, 'release'], [32, 'slot', 1], [35, 'use'],
  [55, 'release'], [60, 'slot', 2], [63, 'use'], [83, 'release']];

function program(b) {
  const p = b.entity.position;
  const dx = p.x - origin.x;
  const dy = p.y - origin.y;
  if (dy > 1.5) return 'fall';
  if (dx >= 14 && dx < 16) return 'use';
  if (dx >= 70) return 'shapes';
  if (dx >= 60) return 'chest';
  return dx < 14 ? 'walk' : 'run';
}

// On a loaded machine a join now and then never reaches the spawn; such a
// bot tries again (counted), up to three times.
async function joinWithRetries(name, options, out) {
  for (;;) {
    const b = kit.newBot(name, options);
    b._client.barriers = new Set();
    b._client.on('custom_payload', (p) => {
      // The barrier channel as the translator names it before 1.13 and from 1.13 on.
      if (p.channel === 'Orvane|Test' || p.channel === 'minecraft:orvane_test') {
        b._client.barriers.add(Buffer.from(p.data).toString('utf8'));
      }
    });
    const outcome = await new Promise((resolve) => {
      const t = setTimeout(() => resolve('no spawn within 45 s'), 45000);
      b.once('spawn', () => { clearTimeout(t); resolve(null); });
      b.once('error', (e) => { clearTimeout(t); resolve(String(e && e.message ? e.message : e)); });
      b.once('end', (r) => { clearTimeout(t); resolve(`ended: ${r}`); });
    });
    if (outcome === null) {
      b.spawned = true;
      kit.report({ peer: 'spawn', client: name, eid: b.entity ? b.entity.id : null });
      return b;
    }
    b.removeAllListeners('end');
    b.on('error', () => {});
    b.quit();
    out.joinRetries += 1;
    if (out.joinRetries > 3) kit.fail(`${name} could not join: ${outcome}`);
    await kit.sleep(1000);
  }
}

// Counts the packets that bind an anticheat event and whether a transaction
// ping followed each within a second.
function watchBound(b, out, version) {
  // From 1.17 on the server's transaction pings are play pings.
  const pings = require('minecraft-data')(version).version['>=']('1.17');
  let open = [];
  const own = (id) => b.entity && id === b.entity.id;
  const binds = (name, d) => {
    switch (name) {
      case 'entity_velocity': case 'entity_effect': case 'remove_entity_effect': return own(d.entityId);
      case 'explosion': return d.playerMotionX !== 0 || d.playerMotionY !== 0 || d.playerMotionZ !== 0;
      case 'game_state_change': return d.reason === 3;
      case 'abilities': case 'held_item_slot': case 'respawn': return true;
      default: return false;
    }
  };
  b._client.on('packet', (d, meta) => {
    const now = Date.now();
    while (open.length && now - open[0].at > 1000) {
      out.bound.unanswered.push(open.shift().name);
    }
    if (pings ? meta.name === 'ping' && d.id < 0
      : meta.name === 'transaction' && d.windowId === 0 && d.action < 0) {
      out.bound.answered += open.length;
      open = [];
    } else if (binds(meta.name, d)) {
      out.bound.packets[meta.name] = (out.bound.packets[meta.name] || 0) + 1;
      open.push({ name: meta.name, at: now });
    }
  });
}

// The speed potion's modifier on the own movement speed as mineflayer's
// physics reads it (it walks by entity.attributes, filled from the server's
// entity properties), and the fastest walking speed that gives.
const SPEED_UUID = '91aeaa56-376b-4498-935b-2f7f68070635';
function watchSpeed(b, out) {
  out.speed = { modifier: 0, value: 0 };
  b.on('physicsTick', () => {
    const a = b.entity && b.entity.attributes && b.entity.attributes['generic.movementSpeed'];
    if (!a) return;
    let value = a.value;
    for (const m of a.modifiers) {
      if (String(m.uuid).toLowerCase() === SPEED_UUID) out.speed.modifier = Math.max(out.speed.modifier, m.amount);
      if (m.operation === 2) value *= 1 + m.amount;
    }
    out.speed.value = Math.max(out.speed.value, value);
  });
}

// At the chest: open it, shift-click the arrows (the test puts them back in
// inventory slot 9, the window's 27, before each visit) in and back, close it.
async function useChest(b, out) {
  const at = b.entity.position.floored().offset(0, 0, 1);
  at.x = origin.x + 65;
  const chest = b.blockAt(at);
  if (!chest || chest.name !== 'chest') { out.chestMissed += 1; return; }
  const w = await b.openContainer(chest);
  const arrows = (from, to) => w.slots.findIndex((it, k) => k >= from && k < to && it && it.name === 'arrow');
  const soon = async (cond, what) => {
    for (const end = Date.now() + 5000; !cond();) {
      if (Date.now() > end) throw new Error(`no ${what} within 5 s`);
      await kit.sleep(50);
    }
  };
  try {
    await b.clickWindow(27, 0, 1);
    await soon(() => arrows(0, 27) >= 0, 'arrows in the chest');
    await b.clickWindow(arrows(0, 27), 0, 1);
    await soon(() => arrows(0, 27) < 0 && arrows(27, 63) >= 0, 'arrows back');
    out.chests += 1;
  } finally {
    b.closeWindow(w);
  }
}

async function legit(i) {
  const name = `Legit${i}`;
  const delay = delays[i % 3];
  const version = versions[Math.floor(i / 3) % versions.length];
  let proxy = null;
  const options = { version };
  if (delay) {
    proxy = await delayProxy(kit.host, kit.port, delay[0], delay[1]);
    options.port = proxy.address().port;
  }
  const out = {
    kicked: null, version, delay: delay ? delay.join('-') : 'direct', deaths: 0, joinRetries: 0,
    chests: 0, chestMissed: 0, chestErrors: [], bound: { packets: {}, answered: 0, unanswered: [] },
  };
  const b = await joinWithRetries(name, options, out);
  shims.onBot(b);
  watchBound(b, out, version);
  watchSpeed(b, out);
  b.on('kicked', (r) => { out.kicked = kit.text(r); });
  b.on('death', () => { out.deaths += 1; });
  const st = { program: 'stand', t: 0, visits: 0 };
  const set = (forward, sprint, jump) => {
    if (b.controlState.forward !== forward) b.setControlState('forward', forward);
    if (b.controlState.sprint !== (sprint && forward)) b.setControlState('sprint', sprint && forward);
    if (b.controlState.jump !== jump) b.setControlState('jump', jump);
  };
  b.on('forcedMove', () => {
    st.program = program(b);
    st.t = 0;
    if (st.program === 'shapes') st.visits += 1;
  });
  b.on('physicsTick', () => {
    st.t += 1;
    const t = st.t;
    if (st.program === 'walk') {
      // Stand two ticks after the teleport, walk a second, sprint-jump 1.5 s.
      const moving = t > 2 && t <= 52;
      set(moving, moving && t > 22, moving && t > 22);
    } else if (st.program === 'use') {
      const using = itemSteps.some(([from, what], k) => what === 'use' && t >= from && t < itemSteps[k + 1][0]);
      set(using, false, false);
      const step = itemSteps.find(([at]) => at === t);
      if (step && step[1] === 'slot') b.setQuickBarSlot(step[2]);
      else if (step && step[1] === 'use') setImmediate(() => b.activateItem());
      else if (step && step[1] === 'release') setImmediate(() => b.deactivateItem());
    } else if (st.program === 'chest') {
      set(false, false, false);
      if (t === 10) {
        useChest(b, out).catch((e) => {
          if (out.chestErrors.length < 5) out.chestErrors.push(String(e && e.message ? e.message : e));
        });
      }
    } else if (st.program === 'shapes') {
      // Walk, sprint, sprint-jump; straight, then turned towards the fence.
      const mode = st.visits % 3;
      const yaw = Math.floor(st.visits / 3) % 2 ? -80 : -90;  // the game's: -90 is east
      if (t === 1) b.look(Math.PI - (yaw * Math.PI) / 180, 0, true);
      const moving = t > 2;
      const stopped = b.entity.isCollidedHorizontally && b.entity.onGround;
      set(moving, moving && mode > 0, moving && (mode === 2 || stopped || b.entity.isInWater));
    } else if (st.program === 'run') {
      set(t > 2, false, t > 2 && b.entity.isInWater);
    } else {
      set(false, false, false);
    }
  });
  return { b, out, proxy };
}

async function main() {
  kit.limit((seconds + 180) * 1000, 'the legit round');
  await kit.checkGameTimer();
  const loop = monitorEventLoopDelay({ resolution: 10 });
  const started = [];
  for (let i = 0; i < bots; i += 1) {
    started.push(legit(i));
    await kit.sleep(400);  // joins spread like players arriving
  }
  const all = await Promise.all(started);
  loop.enable();
  const stalls = watchStalls(kit.began);
  kit.mark('joined');
  await kit.sleep(seconds * 1000);
  loop.disable();
  stalls.stop();
  kit.mark('walked');
  await Promise.all(all.filter(({ out }) => out.kicked === null).map(({ b }) => kit.barrier(b, 'done', 60000)));
  const report = { bots: {}, loopDelayMaxMs: loop.max / 1e6 };
  report.void = report.loopDelayMaxMs > 250;
  report.stalls = stalls.stalls;
  for (const { b, out, proxy } of all) {
    report.bots[b.username] = out;
    b.quit();
    if (proxy) proxy.close();
  }
  kit.done(report);
}

main();
