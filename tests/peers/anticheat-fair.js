// Fair mineflayer 1.8.9 players fighting, bridging and breaking beds against
// the anticheat of a live server, for as long as asked.
// Usage: node anticheat-fair.js <host> <port> <pairs> <bridgers> <diggers> <seconds>
//   Bots Duel<k>a and Duel<k>b fight each other, Bridge<k> bridges, Dig<k>
//   breaks beds; by turns a third join directly, a third behind a loopback
//   proxy of 100 ms round trip, a third behind one of 300 +- 50 ms.
//   ORVANE_AC_FAIR_VERSIONS (a comma list, 1.8.9 when unset) gives the
//   duellists' versions, the same for three pairs in a row. Mark
//   "joined"; after the test's barrier "go" (everyone put in place, blocks
//   and beds set, cobblestone given) each plays for <seconds>:
//     a duellist's hand turns by whole mouse steps of its own sensitivity
//       along a human path (speeding up, slowing down, small overshoots),
//       looks away now and then and back; it clicks 6-12 times a second while
//       on its opponent, attacking only with the crosshair on him within 3.0
//       blocks as it sees him, else swinging; knocked too far back, it stops
//       turning and sprints up to him again, hitting him once at speed when
//       the crosshair is on him, which slows it by 0.6 and ends its sprint as
//       in the game, and walks on;
//     a bridger sneaks, places cobblestone against the east face of the block
//       under it, and walks east onto it (the test sends it back now and then);
//     a digger digs the bed east of it whenever there is one (the test puts
//       it back).
//   Like the 1.8.9 client: controls and looks change only in physicsTick,
//   clicks go out at the start of a tick before its move, no look changes
//   while walking, block shapes by metadata (client-shims.js).
//   Then mark "fought" and report after the test's "done":
//   { bots: {name: {kicked, delay, hits, sprintHits, clicks, places, digs}}, loopDelayMaxMs,
//   void, stalls }; a run whose event loop stalled over 250 ms is void.
'use strict';

const { monitorEventLoopDelay } = require('perf_hooks');
const { Vec3 } = require('vec3');
const kit = require('./live-kit');
const shims = require('./client-shims');
const { hand, onTarget } = require('./mouse-hand');
const { delayProxy } = require('./delay-proxy');
const { watchStalls } = require('./loop-stalls');

const versions = (process.env.ORVANE_AC_FAIR_VERSIONS || kit.version).split(',').filter(Boolean);
for (const v of versions) {
  shims.apply(v);
  shims.check(v);
}

const [pairs, bridgers, diggers, seconds] = kit.args.map(Number);
const delays = [null, [100, 100], [250, 350]];

const names = [];
for (let k = 0; k < pairs; k += 1) names.push(`Duel${k}a`, `Duel${k}b`);
for (let k = 0; k < bridgers; k += 1) names.push(`Bridge${k}`);
for (let k = 0; k < diggers; k += 1) names.push(`Dig${k}`);

async function join(i, name) {
  const delay = delays[i % 3];
  const duel = /^Duel(\d+)/.exec(name);
  const version = duel ? versions[Math.floor(Number(duel[1]) / 3) % versions.length] : kit.version;
  const options = { version };
  let proxy = null;
  if (delay) {
    proxy = await delayProxy(kit.host, kit.port, delay[0], delay[1]);
    options.port = proxy.address().port;
  }
  const b = kit.bot(name, options);
  const out = {
    kicked: null, version, delay: delay ? delay.join('-') : 'direct', hits: 0, sprintHits: 0, clicks: 0, places: 0, digs: 0,
  };
  b.on('kicked', (r) => { out.kicked = kit.text(r); });
  await kit.joined(b, 60000);
  return { b, out, proxy, name };
}

async function duel(me, other, end, seed) {
  const { b, out } = me;
  const h = hand(0.3 + 0.5 * ((seed * 37) % 11) / 11, seed);
  await kit.until(() => b.players[other] && b.players[other].entity, 20000, `${other} at ${me.name}`);
  const target = () => b.players[other] && b.players[other].entity;
  h.yaw = Math.fround(180 - b.entity.yaw * 180 / Math.PI);
  h.pitch = Math.fround(-b.entity.pitch * 180 / Math.PI);
  let tick = 0, aside = [h.yaw, h.pitch], walking = false, settle = 0, sprintHit = false, walked = 0;
  const tracking = () => (tick % 40) >= 15;
  const distance = () => {
    const t = target();
    return t ? Math.hypot(t.position.x - b.entity.position.x, t.position.z - b.entity.position.z) : 0;
  };
  const listener = () => {
    tick += 1;
    const t = target();
    if (!t) return;
    if (walking) {
      // The yaw sent is the one moved with: no turn while walking, nor in the
      // tick that stops.
      walked += 1;
      // Sprinting in for a hit, it closes in a little further.
      if (distance() <= (sprintHit ? 2.8 : 2.2) || Date.now() > end) {
        b.setControlState('forward', false);
        b.setControlState('sprint', false);
        walking = false;
        settle = 1;
      }
      return;
    }
    if (settle > 0) { settle -= 1; return; }
    if (tick % 40 === 1) aside = [h.yaw + (h.rand() < 0.5 ? -1 : 1) * (40 + 30 * h.rand()), 20 * (h.rand() - 0.5)];
    const eye = b.entity.position.offset(0, 1.62, 0);
    const d = t.position.offset(0, 1.4, 0).minus(eye);
    const at = [Math.atan2(-d.x, d.z) * 180 / Math.PI, -Math.atan2(d.y, Math.hypot(d.x, d.z)) * 180 / Math.PI];
    let off = (at[0] - h.yaw) % 360;
    if (off >= 180) off -= 360;
    if (off < -180) off += 360;
    if (tracking() && distance() > 3.3 && Math.abs(off) < 8 && Date.now() < end) {
      b.setControlState('forward', true);
      b.setControlState('sprint', true);
      walking = true;
      walked = 0;
      sprintHit = false;
      return;
    }
    h.turn(...(tracking() ? at : aside));
    b.entity.yaw = Math.PI - h.yaw * Math.PI / 180;
    b.entity.pitch = -h.pitch * Math.PI / 180;
  };
  // A teleport sets the look; the hand goes on from there.
  const moved = () => {
    h.yaw = Math.fround(180 - b.entity.yaw * 180 / Math.PI);
    h.pitch = Math.fround(-b.entity.pitch * 180 / Math.PI);
    h.vy = h.vp = 0;
    if (walking) {
      b.setControlState('forward', false);
      b.setControlState('sprint', false);
    }
    walking = false;
    settle = 2;
  };
  // One click: an attack with the crosshair on him, else a swing; at speed,
  // the sprint hit, which slows the move it goes out before.
  const click = (state) => {
    const t = target();
    if (!t || !tracking()) return;
    const eye = b.entity.position.offset(0, 1.62, 0);
    if (walking) {
      // Once at speed (four ticks in).
      if (sprintHit || walked < 4 || !b.getControlState('sprint') ||
        !onTarget(eye, h.yaw, h.pitch, t.position, 3.0, b.version)) return;
      // The game's sprint hit: the attack goes out, then the hitter slows by
      // 0.6 and stops sprinting.
      sprintHit = true;
      out.clicks += 1;
      out.hits += 1;
      out.sprintHits += 1;
      b.attack(t);
      for (const v of [state.vel, b.entity.velocity]) {
        v.x *= 0.6;
        v.z *= 0.6;
      }
      b.setControlState('sprint', false);
      return;
    }
    out.clicks += 1;
    if (onTarget(eye, h.yaw, h.pitch, t.position, 3.0, b.version)) {
      out.hits += 1;
      b.attack(t);
    } else {
      b.swingArm();
    }
  };
  // The clicking hand keeps its own rhythm, but like the game the clicks
  // due go out at the start of the next tick, before that tick's move (from
  // a timer of its own a starved bot could click just after a move).
  let due = 0;
  const simulate = b.physics.simulatePlayer;
  b.physics.simulatePlayer = (state, world) => {
    for (; due > 0; due -= 1) click(state);
    return simulate(state, world);
  };
  b.on('forcedMove', moved);
  b.on('physicsTick', listener);
  while (Date.now() < end && out.kicked === null) {
    await kit.sleep(85 + 80 * h.rand());  // 6 to 12 clicks a second
    due += 1;
  }
  b.physics.simulatePlayer = simulate;
  b.removeListener('physicsTick', listener);
  b.removeListener('forcedMove', moved);
  b.setControlState('forward', false);
  b.setControlState('sprint', false);
}

async function bridge(me, end) {
  const { b, out } = me;
  await kit.until(() => b.heldItem && b.heldItem.type === 4, 20000, `cobblestone in ${me.name}'s hand`);
  while (Date.now() < end && out.kicked === null) {
    if (!b.entity.onGround || !b.heldItem || b.heldItem.type !== 4) { await b.waitForTicks(5); continue; }
    const p = b.entity.position.floored();
    const below = b.blockAt(p.offset(0, -1, 0));
    const ahead = b.blockAt(p.offset(1, -1, 0));
    if (below && below.boundingBox === 'block' && ahead && ahead.type === 0) {
      b.setControlState('sneak', true);
      await b.waitForTicks(3);
      try {
        await b.placeBlock(below, new Vec3(1, 0, 0));
        out.places += 1;
      } catch (e) {
        // the block came back refused or the bot moved: try again
      }
      await b.waitForTicks(2);
      b.setControlState('sneak', false);
      await b.waitForTicks(2);
    }
    // Walk east onto the new block, looking where it walks, and stop.
    b.entity.yaw = -Math.PI / 2;
    b.entity.pitch = -0.5;
    await b.waitForTicks(2);
    b.setControlState('forward', true);
    await b.waitForTicks(5);
    b.setControlState('forward', false);
    await b.waitForTicks(8);
  }
}

async function dig(me, end) {
  const { b, out } = me;
  while (Date.now() < end && out.kicked === null) {
    const bed = b.blockAt(b.entity.position.floored().offset(1, 0, 0));
    if (bed && bed.type === 26 && b.entity.onGround) {
      try {
        await b.dig(bed, true);
        out.digs += 1;
      } catch (e) {
        // the bed went or came back: look again
      }
    }
    await b.waitForTicks(10);
  }
}

async function main() {
  kit.limit((seconds + 240) * 1000, 'the fair round');
  const loop = monitorEventLoopDelay({ resolution: 10 });
  const joining = [];
  for (let i = 0; i < names.length; i += 1) {
    joining.push(join(i, names[i]));
    await kit.sleep(400);  // joins spread like players arriving
  }
  const all = await Promise.all(joining);
  const by = Object.fromEntries(all.map((p) => [p.name, p]));
  kit.mark('joined');
  await Promise.all(all.map(({ b }) => kit.barrier(b, 'go', 60000)));
  loop.enable();
  const stalls = watchStalls(kit.began);
  const end = Date.now() + seconds * 1000;
  const plays = [];
  for (let k = 0; k < pairs; k += 1) {
    plays.push(duel(by[`Duel${k}a`], `Duel${k}b`, end, 2 * k + 1));
    plays.push(duel(by[`Duel${k}b`], `Duel${k}a`, end, 2 * k + 2));
  }
  for (let k = 0; k < bridgers; k += 1) plays.push(bridge(by[`Bridge${k}`], end));
  for (let k = 0; k < diggers; k += 1) plays.push(dig(by[`Dig${k}`], end));
  await Promise.all(plays);
  loop.disable();
  stalls.stop();
  kit.mark('fought');
  await Promise.all(all.filter(({ out }) => out.kicked === null).map(({ b }) => kit.barrier(b, 'done', 60000)));
  const report = { bots: {}, loopDelayMaxMs: loop.max / 1e6, stalls: stalls.stalls };
  report.void = report.loopDelayMaxMs > 250;
  for (const { b, out, proxy, name } of all) {
    report.bots[name] = out;
    b.quit();
    if (proxy) proxy.close();
  }
  kit.done(report);
}

main();
