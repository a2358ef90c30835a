// prismarine-physics at 1.8 over small in-memory worlds the test gives on
// standard input:
// {"runs":[{"name":..., "fills":[[x0,y0,z0,x1,y1,z1,id,meta]..] (inclusive, later ones win),
//   "start":[x,y,z], "ticks":n, "phases":[{"ticks":n,"yaw":deg,"pitch":deg,"forward":-1..1,
//   "strafe":-1..1 (positive = left),"jump":b,"sprint":b,"sneak":b}..] (repeated)}],
//  "shapes":{"id":[[[x0,y0,z0,x1,y1,z1]..] per metadata 0..15]} (replaces minecraft-data's
//  shapes of a block id)}.
// Yaw and pitch are the game's degrees. Blocks take their shape per metadata
// from minecraft-data's blockCollisionShapes. Prints {"runs":[[tick..]..]}; a
// tick holds the state before it (p, v, ground, web, jumpTicks), the input
// and whether the jump acted, the medium the library saw and the state after.
'use strict';

const registry = require('prismarine-registry')('1.8.9');
const Block = require('prismarine-block')(registry);
const { Vec3 } = require('vec3');
const { Physics } = require('prismarine-physics');

function makeWorld(fills, overrides) {
  const cells = new Map();
  for (const [x0, y0, z0, x1, y1, z1, id, meta] of fills) {
    for (let y = y0; y <= y1; y++) {
      for (let z = z0; z <= z1; z++) {
        for (let x = x0; x <= x1; x++) cells.set(`${x},${y},${z}`, [id, meta]);
      }
    }
  }
  const table = registry.blockCollisionShapes;
  const shapeOf = (id, meta) => {
    if (overrides[id]) return overrides[id][meta];
    const entry = table.blocks[registry.blocks[id].name];
    const idx = Array.isArray(entry) ? entry[meta] : entry;
    return table.shapes[idx];
  };
  const made = new Map();
  return {
    getBlock(pos) {
      const x = Math.floor(pos.x);
      const y = Math.floor(pos.y);
      const z = Math.floor(pos.z);
      const key = `${x},${y},${z}`;
      let b = made.get(key);
      if (!b) {
        const [id, meta] = cells.get(key) || [0, 0];
        b = new Block(id, 0, meta);
        b.position = new Vec3(x, y, z);
        b.shapes = shapeOf(id, meta);
        made.set(key, b);
      }
      return b;
    },
  };
}

function run(def, overrides) {
  const world = makeWorld(def.fills, overrides);
  const physics = Physics(registry, world);
  const entity = {
    pos: new Vec3(...def.start), vel: new Vec3(0, 0, 0), onGround: false, isInWater: false,
    isInLava: false, isInWeb: false, isCollidedHorizontally: false, isCollidedVertically: false,
    elytraFlying: false, jumpTicks: 0, jumpQueued: false, fireworkRocketDuration: 0,
    attributes: undefined, yaw: 0, pitch: 0, control: {}, jumpBoost: 0, speed: 0, slowness: 0,
    dolphinsGrace: 0, slowFalling: 0, levitation: 0, depthStrider: 0, elytraEquipped: false,
  };
  const out = [];
  let phase = 0;
  let left = def.phases[0].ticks;
  for (let t = 0; t < def.ticks; t++) {
    while (left === 0) {
      phase = (phase + 1) % def.phases.length;
      left = def.phases[phase].ticks;
    }
    left--;
    const ph = def.phases[phase];
    entity.yaw = Math.PI - (ph.yaw * Math.PI) / 180;
    entity.pitch = (-ph.pitch * Math.PI) / 180;
    entity.control = {
      forward: ph.forward > 0, back: ph.forward < 0, left: ph.strafe > 0, right: ph.strafe < 0,
      jump: !!ph.jump, sprint: !!ph.sprint, sneak: !!ph.sneak,
    };
    const before = {
      p: entity.pos.toArray(), v: entity.vel.toArray(), ground: entity.onGround,
      web: entity.isInWeb, jt: entity.jumpTicks,
    };
    physics.simulatePlayer(entity, world);
    const liquid = entity.isInWater || entity.isInLava;
    out.push({
      ...before,
      yaw: ph.yaw, pitch: ph.pitch, forward: Math.sign(ph.forward), strafe: Math.sign(ph.strafe),
      sprint: !!ph.sprint, sneak: !!ph.sneak,
      jumped: !!ph.jump && (liquid || entity.jumpTicks === 10),
      water: entity.isInWater, lava: entity.isInLava,
      p2: entity.pos.toArray(), v2: entity.vel.toArray(), ground2: entity.onGround,
      hcol: entity.isCollidedHorizontally,
    });
  }
  return out;
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (c) => { input += c; });
process.stdin.on('end', () => {
  const req = JSON.parse(input);
  const overrides = req.shapes || {};
  process.stdout.write(JSON.stringify({ runs: req.runs.map((r) => run(r, overrides)) }));
});
