// Newer mineflayer bots beside a 1.8.9 bot in one world: each newer bot gets
// the columns around it, every block of them reads as the 1.8.9 bot's block
// translated (the same id and metadata below 1.13, the legacy table's name
// from 1.13), stands on the ground, walks ten blocks, and each bot sees the
// other players. Reports per bot the columns compared, the mismatches, where
// it walked to and whom it saw; from 1.13 also the tags it was sent (counts per
// registry, ids outside its registries, whether a ladder is climbable), and
// from 1.16 how many dimension types and biomes its registries hold; and every
// error its client library raised after the join.
// With --play first, every bot then says a line and reports the lines of the
// others it read, and every newer bot swings and sneaks while the 1.8.9 bot
// records whom it saw swing and sneak.
// Usage: node versions-chunks.js <host> <port> [--play] <version>...
const path = require('path');
const kit = require('./live-kit');
const { Vec3 } = require('vec3');

const legacy = require(path.join(__dirname, 'node_modules', 'minecraft-data', 'minecraft-data', 'data', 'pc', 'common', 'legacy.json')).blocks;
const play = kit.args[0] === '--play';
const versions = play ? kit.args.slice(1) : kit.args;
kit.limit(120000, `bots of ${['1.8.9', ...versions].join(', ')} reading their columns`);

// The name a newer client gives a 1.8 block, or null when only the shape decides.
function expectedName(id, meta, bot) {
  const text = legacy[`${id}:${meta}`];
  if (!text) return null;
  let name = /^minecraft:([a-z_0-9]+)/.exec(text)[1];
  const v = bot.registry.version;
  if (v['>=']('1.14')) {
    if (name === 'sign') name = 'oak_sign';
    if (name === 'wall_sign') name = 'oak_wall_sign';
    if (name === 'stone_slab') name = 'smooth_stone_slab';
  }
  if (v['>=']('1.20.3') && name === 'grass') name = 'short_grass';
  if (id === 140) name = 'flower_pot';
  if (id === 175 && (meta & 8)) return null;
  return name;
}

function compareColumns(old, bot, radius) {
  const out = { columns: 0, blocks: 0, mismatches: [] };
  const cx = Math.floor(old.entity.position.x / 16);
  const cz = Math.floor(old.entity.position.z / 16);
  const modern = bot.registry.version['>=']('1.13');
  for (let x = cx - radius; x <= cx + radius; x++) {
    for (let z = cz - radius; z <= cz + radius; z++) {
      const a = old.world.getColumn(x, z);
      const b = bot.world.getColumn(x, z);
      if (!a || !b) continue;
      out.columns++;
      const p = new Vec3(0, 0, 0);
      for (let y = 0; y < 256; y++) {
        for (let lz = 0; lz < 16; lz++) {
          for (let lx = 0; lx < 16; lx++) {
            p.x = lx; p.y = y; p.z = lz;
            const state = a.getBlockStateId(p);
            const got = b.getBlockStateId(p);
            out.blocks++;
            let bad = null;
            if (!modern) {
              if (got !== state) bad = `${got >> 4}:${got & 15}`;
            } else {
              const want = expectedName(state >> 4, state & 15, bot);
              const name = bot.registry.blocksByStateId[got] ? bot.registry.blocksByStateId[got].name : `state ${got}`;
              if (want && name !== want) bad = `${name} want ${want}`;
            }
            if (bad && out.mismatches.length < 10) out.mismatches.push(`${x * 16 + lx},${y},${z * 16 + lz} (1.8 ${state >> 4}:${state & 15}): ${bad}`);
          }
        }
      }
    }
  }
  return out;
}

// Tool tags of blocks a 1.8 world holds, from which a client of 1.17 and
// later predicts its own digging time.
const MINED = [['mineable/pickaxe', 'stone'], ['mineable/pickaxe', 'obsidian'], ['mineable/axe', 'oak_planks'],
  ['mineable/shovel', 'dirt'], ['mineable/hoe', 'hay_block'], ['needs_stone_tool', 'iron_ore'],
  ['needs_iron_tool', 'gold_block'], ['needs_diamond_tool', 'obsidian']];

// The tags packet of 1.13 to 1.16 carries fixed lists; from 1.17 a list per registry.
function watchTags(bot) {
  bot.tagsSeen = null;
  bot._client.on('tags', (p) => {
    const sets = p.tags
      ? p.tags.map((t) => [t.tagType, t.tags])
      : [['minecraft:block', p.blockTags], ['minecraft:item', p.itemTags], ['minecraft:fluid', p.fluidTags],
          ...(p.entityTags ? [['minecraft:entity_type', p.entityTags]] : [])];
    const sizes = {
      'minecraft:block': bot.registry.blocksArray.length,
      'minecraft:item': bot.registry.itemsArray.length,
      'minecraft:entity_type': bot.registry.entitiesArray.length,
    };
    const seen = { counts: {}, outside: [], climbable: null, mining: {} };
    for (const [registry, tags] of sets) {
      seen.counts[registry] = tags.length;
      const size = sizes[registry];
      for (const t of tags) {
        for (const id of t.entries) if (size !== undefined && (id < 0 || id >= size) && seen.outside.length < 10) seen.outside.push(`${t.tagName} ${id}`);
        if (registry === 'minecraft:block' && t.tagName === 'minecraft:climbable') seen.climbable = t.entries.includes(bot.registry.blocksByName.ladder.id);
        if (registry === 'minecraft:block') {
          for (const [tag, block] of MINED) {
            if (t.tagName === `minecraft:${tag}`) seen.mining[`${tag} ${block}`] = t.entries.includes(bot.registry.blocksByName[block].id);
          }
        }
      }
    }
    bot.tagsSeen = seen;
  });
}

async function main() {
  const old = kit.bot('Bot189');
  await kit.joined(old);
  const bots = [];
  for (const v of versions) {
    const b = kit.bot(`Bot${v.replace(/\./g, '_')}`, { version: v });
    watchTags(b);
    bots.push(b);
    await kit.joined(b);
  }
  const all = [old, ...bots];
  // Every error a bot's client library raises, a packet it could not parse among them.
  for (const b of all) { b.errorsSeen = []; b._client.on('error', (e) => b.errorsSeen.push(String(e && e.message ? e.message : e))); }
  const under = (b) => b.entity && b.blockAt(b.entity.position.offset(0, -1, 0));
  await kit.until(() => all.every((b) => under(b)), 30000,
    () => `every bot having the column under it: ${all.map((b) => `${b.username} ${!!under(b)}`).join(', ')}`);
  // The column under a bot and its neighbours have arrived.
  await kit.until(() => all.every((b) => {
    const cx = Math.floor(b.entity.position.x / 16); const cz = Math.floor(b.entity.position.z / 16);
    for (let x = cx - 1; x <= cx + 1; x++) for (let z = cz - 1; z <= cz + 1; z++) if (!b.world.getColumn(x, z)) return false;
    return true;
  }), 30000, 'every bot having the nine columns around it');
  const res = {};
  for (const b of bots) {
    res[b.username] = { version: b.version, ground: under(b).name, tags: b.tagsSeen, minY: b.game.minY, height: b.game.height, dimensions: b.registry.dimensionsArray?.length, biomes: b.registry.biomesArray?.length, ...compareColumns(old, b, 1) };
  }
  res.Bot189 = { ground: under(old).name };
  // Every bot sees every other player's entity.
  const sees = (b, o) => b.players[o.username] && b.players[o.username].entity;
  await kit.until(() => all.every((b) => all.every((o) => o === b || sees(b, o))), 30000,
    () => `every bot seeing the others: ${all.map((b) => `${b.username}: ${all.filter((o) => o !== b && sees(b, o)).map((o) => o.username).join(',')}`).join('; ')}`);
  // The newer bots walk ten blocks along x, all at once.
  await Promise.all(bots.map(async (b) => {
    const start = b.entity.position.clone();
    b.setControlState('forward', true);
    b.look(-Math.PI / 2, 0, true);
    await kit.until(() => b.entity.position.distanceTo(start) >= 10, 30000,
      () => `${b.username} walking ten blocks from ${start}: at ${b.entity.position}`);
    b.setControlState('forward', false);
    res[b.username].walked = Number(b.entity.position.distanceTo(start).toFixed(1));
    res[b.username].onGround = b.entity.onGround;
  }));
  // The 1.8.9 bot sees where they walked to.
  await kit.until(() => bots.every((b) => sees(old, b) && old.players[b.username].entity.position.distanceTo(b.entity.position) < 2), 20000,
    () => 'the 1.8.9 bot seeing the newer bots where they walked to');
  for (const b of all) res[b.username].saw = all.filter((o) => o !== b && sees(b, o)).map((o) => o.username);
  if (play) {
    const line = (b) => `Orvane hello from ${b.username}`;
    for (const b of all) {
      b.heard = new Set();
      b.on('message', (m) => { const t = m.toString(); for (const o of all) if (t.includes(line(o))) b.heard.add(o.username); });
    }
    for (const b of all) b.chat(line(b));
    await kit.until(() => all.every((b) => all.every((o) => o === b || b.heard.has(o.username))), 20000,
      () => `every bot reading the others' lines: ${all.map((b) => `${b.username}: ${[...b.heard].join(',')}`).join('; ')}`);
    for (const b of all) res[b.username].heard = [...b.heard].filter((n) => n !== b.username);
    // The 1.8.9 bot sees the newer bots swing and sneak.
    const byEntity = (id) => bots.find((b) => old.players[b.username] && old.players[b.username].entity && old.players[b.username].entity.id === id);
    const swung = new Set(); const sneaked = new Set();
    old._client.on('animation', (p) => { const b = byEntity(p.entityId); if (b && p.animation === 0) swung.add(b.username); });
    old._client.on('entity_metadata', (p) => {
      const b = byEntity(p.entityId);
      for (const m of p.metadata || []) if (b && m.key === 0 && (m.value & 0x02)) sneaked.add(b.username);
    });
    for (const b of bots) {
      b.swingArm('right');
      b.setControlState('sneak', true);
      // The game of 1.21.2 to 1.21.5 also reports sneaking as an entity action; the bot
      // library sends only the player input there.
      const v = b.registry.version;
      if (v['>=']('1.21.2') && v['<']('1.21.6')) b._client.write('entity_action', { entityId: b.entity.id, actionId: 'start_sneaking', jumpBoost: 0 });
    }
    await kit.until(() => bots.every((b) => swung.has(b.username) && sneaked.has(b.username)), 20000,
      () => `the 1.8.9 bot seeing the newer bots swing (${[...swung].join(',')}) and sneak (${[...sneaked].join(',')})`);
    res.Bot189.swung = [...swung];
    res.Bot189.sneaked = [...sneaked];
  }
  for (const b of all) res[b.username].errors = b.errorsSeen;
  kit.done(res);
}

main();
