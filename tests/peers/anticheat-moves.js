// Movement cheats of raw 1.8.9 clients, each beside a legit twin moving by
// the game's own rules, against the anticheat of a live server.
// Usage: node anticheat-moves.js <host> <port> <name>...
//   Every client answers transaction pings (the freezer stops after the
//   start) and waits where the test put it (facing +x, the floor under its
//   feet; above it for the fallers) for the test's barrier "go"; then, 20
//   moves a second:
//     Speeder runs along the floor at 1.3 times the sprint speed, Sprinter sprints;
//     Hoverer jumps and stays at the top for a second, Jumper jumps;
//     Booster jumps as high as jump boost I lifts, without the effect,
//     Hopper jumps again each time it lands;
//     Lifter stands ten ticks, sending the idle move without a position,
//     and jumps, rising 0.1 more in each jump's first tick alone, Leaper
//     stands and jumps the same as the game does;
//     Glider sinks 0.05 a tick, Faller and its twin Lander fall;
//     NoFaller falls claiming the ground all the way down;
//     Stepper walks up the block ahead without a jump, Climber jumps onto it;
//     Phaser walks through the wall ahead, Walker walks up to it and stops;
//     Stiff ignores the test's blast, Pushed flies off as the game does;
//     Freezer stops answering transactions for 45 s while Stander answers;
//     Racer walks to and fro with a game running fast, 24 moves a second,
//     Stroller walks the same at 20;
//     Blinker holds its moves back for a second and sends them at once,
//     again after half a second's walk, Spiker's moves come late together
//     every 1.5 s, as after 300 ms lag spikes;
//     Poster swings its arm at a hand's uneven pace, each time right after
//     the tick's move (acting between the game's ticks), Swinger before it,
//     as the game orders a click;
//     SilentAura sprints to and fro across the look it reports, 60 degrees
//     off it, hitting the target ahead (DummyS) every fifth of a second,
//     Strafer strafes to and fro before DummyT, hitting it as often;
//     KeepSprinter sprints at DummyK, hits it, slides, walks back, four
//     times, keeping its speed through each hit, Brawler does the same to
//     DummyB slowing by 0.6 as the game does. The dummies stand.
//   Each cheater stops cheating at its first setback or kick; set back, it
//   answers and then moves from rest at the spot for two seconds as the game
//   does after a teleport (its first tick moves by nothing and is in the air,
//   then it falls onto what is below). After "done" the report has, per
//   client, the wall-clock ms of every cheating packet (sent), its setbacks,
//   kick, when it began to move from the setback (settledFrom) and the
//   setbacks it got after that (setbacksAfter).
const kit = require('./live-kit');

const names = kit.args;
const ticks = {
  Freezer: 900, Stander: 900, Racer: 240, Stroller: 120, Blinker: 140, Spiker: 140,
  DummyS: 110, DummyT: 110, DummyK: 110, DummyB: 110,
};
// Each fighter's target.
const targets = { SilentAura: 'DummyS', Strafer: 'DummyT', KeepSprinter: 'DummyK', Brawler: 'DummyB' };
// Ms between moves; Racer's game runs at 24 ticks a second.
const period = (name) => (name === 'Racer' ? 41 : 50);
// From tick 21 on, every 30 ticks the first `held` moves are held back and
// then sent at once.
const holds = { Blinker: 20, Spiker: 6 };

// The game's rules on a flat floor with one obstacle ahead: ground and air
// friction, walking and sprinting pushes, jumps, gravity, the obstacle's side.
function body(at, floorY) {
  return {
    x: at.x, y: at.y, z: at.z, vx: 0, vy: 0, vz: 0, ground: at.y <= floorY + 1e-9,
    floorY, wallX: null, wallTop: null,
    tick(forward, sprint, jump, lift = 0.42) {
      const slip = this.ground ? 0.546 : 0.91;
      if (jump && this.ground) {
        this.vy = lift;
        if (sprint) this.vx += 0.2;
      }
      // forward is 1 (or true) along +x, -1 back
      if (forward) this.vx += forward * 0.98 * (this.ground ? (sprint ? 0.13 : 0.1) : (sprint ? 0.026 : 0.02));
      let nx = this.x + this.vx;
      let ny = this.y + this.vy;
      let floor = this.floorY;
      if (this.wallX !== null && nx + 0.3 > this.wallX && nx - 0.3 < this.wallX + 1) {
        if (ny >= this.wallTop - 1e-9 || this.y >= this.wallTop - 1e-9) floor = this.wallTop;
        else { nx = this.wallX - 0.3; this.vx = 0; }
      }
      this.x = nx;
      this.z += this.vz;
      if (ny <= floor) {
        ny = floor;
        this.vy = 0;
        this.ground = true;
      } else {
        this.ground = false;
      }
      this.y = ny;
      this.vy = (this.vy - 0.08) * 0.98;
      this.vx *= slip;
      this.vz *= slip;
    },
  };
}

// The game's rules for a fighter on a flat floor: the keys turned by the yaw
// it walks with, walking and sprinting pushes, ground friction.
function fighter(at) {
  return {
    x: at.x, y: at.y, z: at.z, vx: 0, vz: 0,
    tick(yaw, forward, strafe, sprint) {
      let f = forward * 0.98;
      let s = strafe * 0.98;
      const sq = f * f + s * s;
      if (sq >= 1e-4) {
        const k = (sprint ? 0.13 : 0.1) / Math.max(1, Math.sqrt(sq));
        f *= k;
        s *= k;
        const t = yaw * Math.PI / 180;
        this.vx += s * Math.cos(t) - f * Math.sin(t);
        this.vz += f * Math.cos(t) + s * Math.sin(t);
      }
      this.x += this.vx;
      this.z += this.vz;
      this.vx *= 0.546;
      this.vz *= 0.546;
    },
    // The slowdown of a hit while sprinting.
    slow() { this.vx *= 0.6; this.vz *= 0.6; },
  };
}

function mover(name) {
  const c = kit.client(name);
  const st = { name, c, pos: null, sent: [], setbacks: 0, kicked: null, go: false, answer: true,
    withheld: [], stood: 0 };
  c.on('transaction', (p) => {
    if (p.accepted) return;
    if (st.answer) c.write('transaction', { windowId: p.windowId, action: p.action, accepted: true });
    else st.withheld.push(p);
  });
  c.on('position', (p) => {
    if (st.go) st.setbacks += 1;
    st.pos = { x: p.x, y: p.y, z: p.z };
    c.write('position_look', { ...st.pos, yaw: -90, pitch: 0, onGround: false });
  });
  c.on('explosion', (p) => { st.blast = { x: p.playerMotionX, y: p.playerMotionY, z: p.playerMotionZ }; });
  c.on('kick_disconnect', (p) => { st.kicked = kit.text(p.reason); });
  return st;
}

function send(st, b, onGround, cheating) {
  const move = { x: b.x, y: b.y, z: b.z, yaw: -90, pitch: 0, onGround };
  if (st.held) { st.held.push(move); return; }
  st.c.write('position_look', move);
  if (cheating) st.sent.push(Date.now());
}

// To and fro, turning every second.
function stroll(st, b, t) {
  b.tick(Math.floor((t - 1) / 20) % 2 === 0 ? 1 : -1, false, false);
  send(st, b, b.ground, st.name === 'Racer');
}

function sprinting(st, on) {
  st.c.write('entity_action', { entityId: st.c.eid, actionId: on ? 3 : 4, jumpBoost: 0 });
}

// A hit as the game sends it: the swing, then the attack, before the tick's move.
function hit(st, target) {
  st.c.write('arm_animation', {});
  st.c.write('use_entity', { target: target.c.eid, mouse: 1 });
}

// One tick of a fighter; returns false once it is finished.
function fight(st, f, t, all) {
  const n = st.name;
  const target = all[targets[n]];
  const move = (yaw, onGround, cheating) => {
    st.c.write('position_look', { x: f.x, y: f.y, z: f.z, yaw, pitch: 0, onGround });
    if (cheating) st.sent.push(Date.now());
  };
  if (n === 'SilentAura' || n === 'Strafer') {
    // Six ticks one way, six back; a hit every fourth tick.
    const back = Math.floor((t - 1) / 6) % 2 === 1;
    if (n === 'SilentAura' && t === 1) sprinting(st, true);
    if (t % 4 === 1) {
      hit(st, target);
      if (n === 'SilentAura') f.slow();
    }
    if (n === 'SilentAura') f.tick(back ? 30 : -150, 1, 0, true);
    else f.tick(-90, 0, back ? -1 : 1, false);
    move(-90, true, n === 'SilentAura');
    return t < 60;
  }
  // KeepSprinter and Brawler: 24 ticks a pass.
  const c = (t - 1) % 24;
  if (c === 0) { f.home = f.home ?? f.x; sprinting(st, true); }
  if (c === 5) {
    hit(st, target);
    if (n === 'Brawler') f.slow();
  }
  if (c === 6) sprinting(st, false);
  if (c < 6) f.tick(-90, 1, 0, true);
  else if (c >= 12 && f.x > f.home + 0.1) f.tick(-90, -1, 0, false);
  else f.tick(-90, 0, 0, false);
  move(-90, true, n === 'KeepSprinter' && c === 5);
  return t < 96;
}

// One tick of each client's behaviour; returns false once it is finished.
function act(st, b, t, all) {
  const n = st.name;
  if (targets[n]) return fight(st, b, t, all);
  if (n === 'Speeder') { b.x += 0.2806 * 1.3; send(st, b, true, true); return t < 60; }
  if (n === 'Sprinter') { b.tick(true, true, false); send(st, b, b.ground, false); return t < 60; }
  if (n === 'Hoverer' || n === 'Jumper') {
    if (n === 'Hoverer' && t > 6 && t <= 26) { send(st, b, false, true); return true; }
    b.tick(false, false, t === 1);
    send(st, b, b.ground, false);
    return t < 50;
  }
  if (n === 'Booster' || n === 'Hopper') {
    const boosted = n === 'Booster' && (t === 1 || !b.ground);
    b.tick(false, false, n === 'Hopper' ? b.ground : t === 1, n === 'Booster' ? 0.52 : 0.42);
    send(st, b, b.ground, boosted);
    return t < 50;
  }
  if (n === 'Lifter' || n === 'Leaper') {
    if (b.ground && st.stood < 10) {
      st.stood += 1;
      st.c.write('flying', { onGround: true });
      return t < 100;
    }
    const jumps = b.ground;
    st.stood = 0;
    b.tick(false, false, jumps);
    if (jumps && n === 'Lifter') b.y += 0.1;
    send(st, b, b.ground, n === 'Lifter');
    return t < 100;
  }
  if (n === 'Glider') { b.y -= 0.05; send(st, b, false, true); return b.y > b.floorY + 0.5; }
  if (n === 'Faller' || n === 'Lander' || n === 'NoFaller') {
    b.tick(false, false, false);
    send(st, b, n === 'NoFaller' ? true : b.ground, n === 'NoFaller' && !b.ground);
    return t < 60;
  }
  if (n === 'Stepper') {
    if (b.x + 0.3 < b.wallX - 0.01) { b.tick(true, false, false); send(st, b, true, false); return t < 60; }
    b.y = b.wallTop;
    b.x += 0.1;
    send(st, b, true, true);
    return t < 60 && b.x < b.wallX + 1;
  }
  if (n === 'Climber') {
    const near = b.x + 0.3 >= b.wallX - 0.05 && b.y < b.wallTop;
    b.tick(true, false, near);
    send(st, b, b.ground, false);
    return t < 60;
  }
  if (n === 'Phaser') {
    if (b.x + 0.3 < b.wallX - 0.01) { b.tick(true, false, false); send(st, b, true, false); return t < 60; }
    b.x += 0.2;
    send(st, b, true, true);
    return t < 60 && b.x < b.wallX + 1.5;
  }
  if (n === 'Walker') { b.tick(true, false, false); send(st, b, b.ground, false); return t < 60; }
  if (n === 'Stiff' || n === 'Pushed') {
    if (st.blast && !st.pushedAt) {
      st.pushedAt = t;
      if (n === 'Pushed') { b.vx += st.blast.x; b.vy += st.blast.y; b.vz += st.blast.z; }
    }
    if (n === 'Pushed') b.tick(false, false, false);
    send(st, b, n === 'Stiff' ? true : b.ground, n === 'Stiff' && !!st.blast);
    return t < 80;
  }
  if (n === 'Racer' || n === 'Stroller') { stroll(st, b, t); return t < ticks[n]; }
  if (n === 'Blinker' || n === 'Spiker') {
    const c = t > 20 ? (t - 21) % 30 : -1;
    if (c === 0) st.held = [];
    stroll(st, b, t);
    if (c === holds[n] - 1) {
      const held = st.held;
      st.held = null;
      for (const m of held) st.c.write('position_look', m);
      if (n === 'Blinker') for (let i = 0; i < held.length; i++) st.sent.push(Date.now());
    }
    return t < ticks[n];
  }
  if (n === 'Poster' || n === 'Swinger') {
    const click = Math.random() < 0.4;
    if (click && n === 'Swinger') st.c.write('arm_animation', {});
    st.c.write('flying', { onGround: true });
    if (click && n === 'Poster') {
      st.c.write('arm_animation', {});
      st.sent.push(Date.now());
    }
    return t < 100;
  }
  // Freezer and Stander stand, sending the idle move the game sends.
  if (n === 'Freezer') st.answer = false;
  st.c.write('flying', { onGround: true });
  if (n === 'Freezer') st.sent.push(Date.now());
  return t < ticks[n];
}

const fallers = ['Glider', 'Faller', 'Lander', 'NoFaller'];

// Moves from rest at the setback spot as the game does, over the floor the
// cheater had; a position only once it moved more than 0.03.
async function settle(st, floorY) {
  // A frozen client answers what it held back, in order.
  st.answer = true;
  for (const p of st.withheld.splice(0)) {
    st.c.write('transaction', { windowId: p.windowId, action: p.action, accepted: true });
  }
  st.settledFrom = Date.now();
  const before = st.setbacks;
  const r = body(st.pos, floorY);
  let last = { ...st.pos };
  for (let t = 0; t < 40 && st.kicked === null; t += 1) {
    if (t === 0) {
      st.c.write('flying', { onGround: false });
      r.vy = -0.08 * 0.98;
      r.ground = false;
    } else {
      r.tick(false, false, false);
      const moved = Math.hypot(r.x - last.x, r.y - last.y, r.z - last.z) > 0.03;
      if (moved) {
        last = { x: r.x, y: r.y, z: r.z };
        st.c.write('position_look', { ...last, yaw: -90, pitch: 0, onGround: r.ground });
      } else {
        st.c.write('flying', { onGround: r.ground });
      }
    }
    await kit.sleep(50);
  }
  st.setbacksAfter = st.setbacks - before;
}

async function run(st, all) {
  await kit.joined(st.c);
  // Standing still the game sends a move without position every tick;
  // the fallers hang where they were put until the start.
  if (!fallers.includes(st.name)) st.idle = setInterval(() => st.c.write('flying', { onGround: true }), 50);
  await kit.barrier(st.c, 'go', 60000);
  const b = targets[st.name] ? fighter(st.pos) : body(st.pos, fallers.includes(st.name) ? st.pos.y - 10 : st.pos.y);
  if (['Stepper', 'Climber', 'Phaser', 'Walker'].includes(st.name)) {
    b.wallX = Math.floor(st.pos.x) + 3;
    b.wallTop = st.name === 'Phaser' || st.name === 'Walker' ? b.floorY + 2 : b.floorY + 1;
  }
  st.go = true;
  clearInterval(st.idle);
  let t = 0;
  await new Promise((resolve) => {
    const timer = setInterval(() => {
      t += 1;
      const cheater = !['Sprinter', 'Jumper', 'Hopper', 'Leaper', 'Faller', 'Lander', 'Climber', 'Walker', 'Pushed', 'Stander',
        'Stroller', 'Spiker', 'Swinger', 'Strafer', 'Brawler', 'DummyS', 'DummyT', 'DummyK',
        'DummyB'].includes(st.name);
      if (st.kicked !== null || (cheater && st.setbacks > 0) || !act(st, b, t, all)) {
        clearInterval(timer);
        resolve();
      }
    }, period(st.name));
  });
  if (st.setbacks > 0 && st.kicked === null) await settle(st, b.floorY === undefined ? st.pos.y : b.floorY);
  kit.mark(`${st.name} finished`);
  if (st.kicked === null) await kit.barrier(st.c, 'done', 60000);
  return { sent: st.sent, setbacks: st.setbacks, kicked: st.kicked, settledFrom: st.settledFrom || null,
    setbacksAfter: st.setbacksAfter || 0 };
}

async function main() {
  kit.limit(150000, 'the movement cheats');
  const all = names.map((n) => mover(n));
  const by = Object.fromEntries(all.map((st) => [st.name, st]));
  const results = await Promise.all(all.map((st) => run(st, by)));
  const report = {};
  names.forEach((n, i) => { report[n] = results[i]; });
  kit.done(report);
}

main();
