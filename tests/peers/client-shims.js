// Shims that make mineflayer 4.39 act as the 1.8.9 client where its
// libraries differ from the game; check() proves each one took.
//  - Block shapes: prismarine-block gives a block without per-metadata
//    variations the shape of its metadata 0 for every metadata (every stair
//    faces east); the game's shape follows the metadata, as minecraft-data's
//    blockCollisionShapes lists it.
//  - Item use: prismarine-physics moves a player using an item (eating,
//    drinking, blocking, drawing a bow) at full speed; the game scales its
//    walking input by 0.2 while the item is in use.
//  - Soul sand from 1.15 on: the game slows a player standing on soul sand by
//    the block at his feet (or the one 0.5 below them); prismarine-physics
//    asks for the block half a block under the floored feet, the one under
//    the soul sand, and never slows him.
//  - Water from 1.13 on: the game puts a player in water once his box
//    reaches the water's surface; prismarine-physics keeps the rule of 1.8,
//    the box shrunk by 0.4 at each end, so a newer bot walking into a pool
//    fell two ticks too many through the water at the speed of air.
//  - Fences and walls before 1.13: the game joins them to their neighbours
//    (other fences or walls, gates, full solid blocks), a fence by arms
//    beside its post, a wall by one box over post and joins (thinner when
//    straight); minecraft-data gives them the lone post, so a bot slid
//    into the joins.
//  - Walking on slime: the game slows a player who lands on slime (not
//    sneaking, its bounce under 0.1 a tick) by 0.4 + the bounce x 0.2;
//    prismarine-physics only bounces him, so a bot walked onto slime at
//    nearly twice the speed.
//  - Item use end (per bot, onBot): mineflayer ends the bot's item use on
//    every entity status packet, of any entity (another player hurt, say);
//    the game ends it only with the player's own status 9 (use finished).
'use strict';

// The world of the simulation running by the water rule of 1.13 on, if any.
let fluidWorld = null;

// prismarine-physics shrinks the box by (0.001, 0.401, 0.001) only to look
// for water: for 1.13 on, the box shrunk by 0.001 instead, its bottom row of
// cells only where their water reaches the box (a source's surface 8/9 up,
// the whole cell under more water).
function waterFrom113() {
  const AABB = require('prismarine-physics/lib/aabb');
  if (AABB.shimmed) return;
  const { Vec3 } = require('vec3');
  const contract = AABB.prototype.contract;
  const wet = (b) => b && (b.name === 'water' || b.isWaterlogged ||
    ['seagrass', 'tall_seagrass', 'kelp', 'kelp_plant', 'bubble_column'].includes(b.name));
  AABB.prototype.contract = function shrink(x, y, z) {
    if (fluidWorld === null || x !== 0.001 || y !== 0.401 || z !== 0.001) return contract.call(this, x, y, z);
    contract.call(this, 0.001, 0.001, 0.001);
    const y0 = Math.floor(this.minY);
    let reaches = false;
    for (let cx = Math.floor(this.minX); cx <= Math.floor(this.maxX); cx += 1) {
      for (let cz = Math.floor(this.minZ); cz <= Math.floor(this.maxZ); cz += 1) {
        const b = fluidWorld.getBlock(new Vec3(cx, y0, cz));
        if (!wet(b)) continue;
        let height = 8 / 9;
        if (wet(fluidWorld.getBlock(new Vec3(cx, y0 + 1, cz)))) height = 1;
        else if (b.name === 'water' && b.metadata > 0 && b.metadata < 8) height = (8 - b.metadata) / 9;
        if (y0 + height >= this.minY) reaches = true;
      }
    }
    if (!reaches) this.minY = y0 + 1;
    return this;
  };
  AABB.shimmed = true;
}

// A world whose fences and walls have the shapes of their joins, before 1.13.
function joinedShapes(registry) {
  const { Vec3 } = require('vec3');
  const notJoining = new Set(['leaves', 'leaves2', 'glass', 'stained_glass', 'ice', 'pumpkin', 'lit_pumpkin',
    'melon_block', 'beacon', 'barrier']);
  const oak = (n) => n === 'fence' || /^(spruce|birch|jungle|dark_oak|acacia)_fence$/.test(n);
  const gate = (n) => n.endsWith('fence_gate');
  const cube = (b) => b.boundingBox === 'block' && !notJoining.has(b.name) && b.shapes.length === 1 &&
    b.shapes[0].join() === '0,0,0,1,1,1';
  const fenceJoins = (me, b) => b && (gate(b.name) || (oak(me) && oak(b.name)) || (me === b.name && me === 'nether_brick_fence') || cube(b));
  const wallJoins = (b) => b && (b.name === 'cobblestone_wall' || gate(b.name) || cube(b));
  return (w) => ({
    getBlock: (p) => {
      const b = w.getBlock(p);
      if (!b) return b;
      const fence = oak(b.name) || b.name === 'nether_brick_fence';
      if (!fence && b.name !== 'cobblestone_wall') return b;
      const at = b.position;
      const near = [[0, -1], [0, 1], [-1, 0], [1, 0]].map(([dx, dz]) => w.getBlock(new Vec3(at.x + dx, at.y, at.z + dz)));
      const [n, s, west, e] = near.map((x) => (fence ? fenceJoins(b.name, x) : wallJoins(x)));
      const shapes = [];
      if (fence) {
        if (n || s) shapes.push([0.375, 0, n ? 0 : 0.375, 0.625, 1.5, s ? 1 : 0.625]);
        if (west || e || (!n && !s)) shapes.push([west ? 0 : 0.375, 0, 0.375, e ? 1 : 0.625, 1.5, 0.625]);
      } else {
        let [x0, z0, x1, z1] = [west ? 0 : 0.25, n ? 0 : 0.25, e ? 1 : 0.75, s ? 1 : 0.75];
        if (n && s && !west && !e) [x0, x1] = [0.3125, 0.6875];
        else if (!n && !s && west && e) [z0, z1] = [0.3125, 0.6875];
        shapes.push([x0, 0, z0, x1, 1.5, z1]);
      }
      return Object.create(b, { shapes: { value: shapes } });
    },
  });
}

// Must run before mineflayer is first required: its physics plugin takes
// these two exports when it loads.
function slowItemUse() {
  if (Object.keys(require.cache).some((k) => k.includes('mineflayer/lib/plugins/physics'))) {
    throw new Error('client-shims.apply() must run before mineflayer is loaded');
  }
  const pp = require('prismarine-physics');
  if (pp.shimmed) return;
  const { PlayerState, Physics } = pp;
  class UsingPlayerState extends PlayerState {
    constructor(bot, control) {
      super(bot, control);
      this.usingItem = !!bot.usingHeldItem;
    }
  }
  pp.PlayerState = UsingPlayerState;
  pp.Physics = (registry, world) => {
    const physics = Physics(registry, world);
    const simulate = physics.simulatePlayer;
    const soulSand = registry.blocksByName.soul_sand.id;
    // The speed factor's block as the game takes it: at the feet when that
    // one slows, else the one 0.5 below the feet (not the floored feet).
    const onTop = (entity, w) => ({
      getBlock: (p) => {
        const at = entity.pos;
        if (p.y !== Math.floor(at.y) - 0.5 || p.x !== Math.floor(at.x) || p.z !== Math.floor(at.z)) return w.getBlock(p);
        const feet = w.getBlock(at.floored());
        if (feet && feet.type === soulSand) return feet;
        return w.getBlock(at.offset(0, -0.5000001, 0).floored());
      },
    });
    const joined = registry.version['<']('1.13') ? joinedShapes(registry) : null;
    const topSpeed = require('prismarine-physics/lib/features').some(
      ({ name, versions }) => name === 'velocityBlocksOnTop' && versions.includes(registry.version.majorVersion));
    const newWater = registry.version['>=']('1.13');
    const run = (entity, w, given) => {
      fluidWorld = newWater ? given : null;
      try {
        return simulate(entity, w);
      } finally {
        fluidWorld = null;
      }
    };
    const slime = (registry.blocksByName.slime_block || registry.blocksByName.slime).id;
    // The game's walk on slime: landed on it and not sneaking, with the
    // bounce's vertical speed below 0.1 (the one before the move, turned
    // over), the move's speed scaled by 0.4 + that speed x 0.2. The scale
    // falls between the move and the friction, which scales it too, so it
    // may come after the whole tick.
    const slimeWalk = (entity, w, vy0) => {
      if (!entity.onGround || entity.control.sneak || !(Math.abs(vy0) < 0.1)) return;
      const under = w.getBlock(entity.pos.offset(0, -0.2, 0).floored());
      if (!under || under.type !== slime) return;
      const k = 0.4 + Math.abs(vy0) * 0.2;
      entity.vel.x *= k;
      entity.vel.z *= k;
    };
    physics.simulatePlayer = (entity, given) => {
      const world = joined ? joined(given) : given;
      const w = topSpeed ? onTop(entity, world) : world;
      const vy0 = entity.vel.y;
      const done = (state) => {
        slimeWalk(state, w, vy0);
        return state;
      };
      if (!entity.usingItem) return done(run(entity, w, given));
      const control = entity.control;
      const slow = (on) => (on ? 0.2 : 0);
      entity.control = {
        ...control,
        forward: slow(control.forward),
        back: slow(control.back),
        left: slow(control.left),
        right: slow(control.right),
      };
      try {
        return done(run(entity, w, given));
      } finally {
        entity.control = control;
      }
    };
    return physics;
  };
  pp.shimmed = true;
}

function apply(version) {
  slowItemUse();
  waterFrom113();
  const mcData = require('minecraft-data')(version);
  const shapes = mcData.blockCollisionShapes;
  for (const b of Object.values(mcData.blocks)) {
    const ids = shapes && shapes.blocks[b.name];
    if (!Array.isArray(ids) || b.variations || b.states || new Set(ids).size < 2) continue;
    b.variations = ids.map((_, metadata) => ({ metadata, displayName: b.displayName }));
  }
}

// One tick of walking forward on stone from rest, using an item or not;
// the distance moved. With `slime`, one tick of gliding on slime at 0.2 a
// tick, landed on it again as a player standing there is; the speed kept.
function walkTick(version, using, slime = false) {
  const registry = require('prismarine-registry')(version);
  const Block = require('prismarine-block')(registry);
  const { Vec3 } = require('vec3');
  const { Physics, PlayerState } = require('prismarine-physics');
  const floor = slime ? (registry.blocksByName.slime_block || registry.blocksByName.slime).id : 1;
  const world = {
    getBlock: (p) => {
      const b = new Block(p.y < 64 ? floor : 0, 0, 0);
      b.position = p.floored();
      return b;
    },
  };
  const bot = {
    version,
    usingHeldItem: using,
    jumpTicks: 0,
    jumpQueued: false,
    fireworkRocketDuration: 0,
    inventory: { slots: [] },
    entity: {
      position: new Vec3(0.5, 64, 0.5), velocity: new Vec3(0, 0, 0), onGround: true,
      isInWater: false, isInLava: false, isInWeb: false, isCollidedHorizontally: false,
      isCollidedVertically: true, elytraFlying: false, attributes: {}, yaw: 0, pitch: 0, effects: {},
    },
  };
  if (slime) bot.entity.velocity = new Vec3(0, -0.0784, 0.2);
  const control = { forward: !slime, back: false, left: false, right: false, jump: false, sprint: false, sneak: false };
  const state = Physics(registry, world).simulatePlayer(new PlayerState(bot, control), world);
  if (slime) return state.vel.z / 0.2;
  return Math.hypot(state.pos.x - 0.5, state.pos.z - 0.5);
}

// Throws unless a west-facing oak stair has its upper step on the west half
// (before 1.13),
// unless a player using an item walks at a fifth of the speed, and unless a
// player gliding on slime is slowed by its walk.
function check(version) {
  const full = walkTick(version, false);
  const slowed = walkTick(version, true);
  if (!(full > 0.05 && Math.abs(slowed / full - 0.2) < 1e-6)) {
    throw new Error(`the item use shim did not take: ${slowed} against ${full}`);
  }
  // Slime's friction keeps 0.8 x 0.91 of the speed, its walk 0.4 + 0.0784 x 0.2 of that.
  const glide = walkTick(version, false, true);
  const kept = Math.fround(0.8) * 0.91 * (0.4 + 0.0784 * 0.2);
  if (!(Math.abs(glide - kept) < 1e-3)) throw new Error(`the slime walk shim did not take: ${glide} kept, not ${kept}`);
  const registry = require('prismarine-registry')(version);
  // From 1.13 on blocks have their states, and the shapes follow them already.
  if (registry.blocksByName.oak_stairs.id !== 53) return;
  const Block = require('prismarine-block')(registry);
  const stair = new Block(53, 0, 1);
  const upper = stair.shapes.find((s) => s[1] === 0.5);
  if (!upper || upper[0] !== 0 || upper[3] !== 0.5) {
    throw new Error(`the block shape shim did not take: ${JSON.stringify(stair.shapes)}`);
  }
}

// Per bot, once it spawned: its item use ends only with its own status 9.
// Throws unless another entity's status leaves the use on.
function onBot(bot) {
  const c = bot._client;
  const original = c.listeners('entity_status').find((f) => f.toString().includes('usingHeldItem'));
  if (!original) throw new Error('the item-use end shim found no listener to replace');
  c.removeListener('entity_status', original);
  const ownUseFinished = (p) => {
    if (bot.entity && p.entityId === bot.entity.id && p.entityStatus === 9) original(p);
  };
  c.on('entity_status', ownUseFinished);
  const was = bot.usingHeldItem;
  bot.usingHeldItem = true;
  ownUseFinished({ entityId: bot.entity.id + 1, entityStatus: 2 });
  ownUseFinished({ entityId: bot.entity.id, entityStatus: 2 });
  const kept = bot.usingHeldItem;
  ownUseFinished({ entityId: bot.entity.id, entityStatus: 9 });
  const ended = !bot.usingHeldItem;
  bot.usingHeldItem = was;
  if (!kept || !ended) throw new Error(`the item-use end shim did not take: kept ${kept}, ended ${ended}`);
}

module.exports = { apply, check, onBot };
