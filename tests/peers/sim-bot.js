// Real 1.8.9 clients for the world-simulation tests, printing what they saw as JSON.
// The C++ side drives the server (void, world transfer, chest windows) while they watch.
// Usage: node sim-bot.js <host> <port> <mode> <name> [more...]
//   void: one bot; reports health updates, chat, its held slot and positions until
//         the test's barrier "respawned"
//   transfer <name2>: two bots, one after the other; each reports the respawn packets it
//         got, the chunks after them and which players it saw spawn, after the test's
//         barrier "moved"
//   chest <name2>: two bots; each reports the chest window's contents, lid block actions,
//         chest sounds and window closes until the test's barrier "closed"
//   fall: one bot, which the test lifts high above the ground; reports health updates,
//         chat and positions until the death message and full health after it have come,
//         then where it stands
const kit = require('./live-kit');

const [mode, name, ...rest] = kit.args;
const out = kit.done;
const makeBot = kit.bot;

async function voidMode() {
  kit.limit(45000, `${name} falling into the void and respawning`);
  const bot = makeBot(name);
  const res = { spawned: false, healths: [], chat: [], held_before: null, held_after: null, positions: [], kicked: null };
  let finishing = false;
  bot.on('kicked', (r) => { res.kicked = String(r); });
  bot._client.on('update_health', (p) => { res.healths.push(p.health); });
  bot._client.on('set_slot', (p) => {
    if (p.windowId === 0 && p.slot === 36 && p.item && p.item.blockId > 0 && res.held_before === null) {
      res.held_before = p.item.blockId;
    }
  });
  bot._client.on('position', (p) => { res.positions.push([p.x, p.y, p.z]); });
  bot._client.on('chat', (p) => { res.chat.push(kit.text(p.message)); });
  bot.on('end', () => { if (!finishing) { res.ended_early = true; out(res); } });
  await kit.joined(bot);
  res.spawned = true;
  // The test sends it once the server has respawned the player.
  await kit.barrier(bot, 'respawned', 40000);
  finishing = true;
  const item = bot.inventory.slots[36];
  res.held_after = item ? item.type : null;
  res.items_after = bot.inventory.items().length;
  res.food_after = bot.food;
  const pos = bot.entity.position;
  res.final_position = [pos.x, pos.y, pos.z];
  out(res);
}

// Per bot: respawn dimensions, chunk columns after the last respawn, player names seen spawning.
function watchTravel(bot, res) {
  res.respawns = [];
  res.chunks_after_respawn = 0;
  res.seen = [];
  res.seen_uuids = [];
  res.positions = [];
  const uuids = {};
  bot._client.on('player_info', (p) => {
    for (const d of p.data || []) if (d.name) uuids[d.UUID] = d.name;
  });
  bot._client.on('respawn', (p) => { res.respawns.push(p.dimension); res.chunks_after_respawn = 0; });
  bot._client.on('map_chunk', (p) => { if (res.respawns.length && p.bitMap !== 0) res.chunks_after_respawn += 1; });
  bot._client.on('map_chunk_bulk', (p) => { if (res.respawns.length) res.chunks_after_respawn += (p.meta || []).length; });
  bot._client.on('named_entity_spawn', (p) => { res.seen_uuids.push(p.playerUUID); });
  // Names are resolved late: the tab entry may come after the spawn.
  res.resolve = () => {
    for (const pl of Object.values(bot.players)) if (pl.uuid) uuids[pl.uuid] = pl.username;
    res.seen = res.seen_uuids.map((u) => uuids[u] || u);
  };
  bot._client.on('position', (p) => { res.positions.push([p.x, p.y, p.z]); });
}

async function transferMode(name2) {
  kit.limit(45000, `${name} and ${name2} moving to the other world`);
  const res = { a: {}, b: {} };
  const a = makeBot(name);
  watchTravel(a, res.a);
  await kit.joined(a);
  // The second bot joins once the first has been moved away.
  await kit.until(() => res.a.respawns.length > 0, 20000, `${name}'s move to the other world`);
  const b = makeBot(name2);
  watchTravel(b, res.b);
  await kit.joined(b);
  await kit.until(() => res.b.respawns.length > 0, 20000, `${name2}'s move to the other world`);
  // The test's barrier follows both moves.
  await Promise.all([kit.barrier(a, 'moved'), kit.barrier(b, 'moved')]);
  const seenThere = () => (res.a.resolve(), res.b.resolve(), res.b.seen.includes(name) && res.a.seen.includes(name2));
  await kit.until(seenThere, 10000, `${name} and ${name2} seeing each other spawn there`);
  await kit.until(() => res.b.chunks_after_respawn >= 9, 10000, `9 chunk columns for ${name2} there`);
  out(res);
}

function watchChest(bot, res) {
  res.opened = [];
  res.lids = [];
  res.sounds = [];
  res.contents = [];
  res.closed = [];
  bot._client.on('open_window', (p) => { res.opened.push(p.windowId); });
  bot._client.on('block_action', (p) => {
    res.lids.push({ x: p.location.x, y: p.location.y, z: p.location.z, action: p.byte1, param: p.byte2, block: p.blockId });
  });
  bot._client.on('named_sound_effect', (p) => {
    if (p.soundName.startsWith('random.chest')) res.sounds.push(p.soundName);
  });
  bot._client.on('window_items', (p) => {
    if (p.windowId === 0) return;
    res.contents.push(p.items.slice(0, 27).map((i) => (i && i.blockId > 0 ? [i.blockId, i.itemCount] : null)));
  });
  bot._client.on('close_window', (p) => { res.closed.push(p.windowId); });
}

async function chestMode(name2) {
  kit.limit(45000, `${name} and ${name2} watching one chest`);
  const res = { a: {}, b: {} };
  const a = makeBot(name);
  watchChest(a, res.a);
  await kit.joined(a);
  const b = makeBot(name2);
  watchChest(b, res.b);
  await kit.joined(b);
  // The test sends it once both windows are closed.
  await Promise.all([kit.barrier(a, 'closed'), kit.barrier(b, 'closed')]);
  out(res);
}

async function fallMode() {
  kit.limit(60000, `${name} falling to its death and respawning`);
  const bot = makeBot(name);
  const res = { healths: [], chat: [], positions: [], kicked: null };
  let diedAt = -1;
  bot.on('kicked', (r) => { res.kicked = String(r); });
  bot._client.on('update_health', (p) => { res.healths.push(p.health); });
  bot._client.on('position', (p) => { res.positions.push([p.x, p.y, p.z]); });
  bot._client.on('chat', (p) => {
    const t = kit.text(p.message);
    res.chat.push(t);
    if (diedAt < 0 && t.includes(`${name} died.`)) diedAt = res.healths.length;
  });
  await kit.joined(bot);
  await kit.until(() => diedAt >= 0 && res.healths.slice(diedAt).includes(20), 45000,
    'the death message and full health after it');
  await kit.until(() => bot.entity.onGround, 10000, 'standing on the ground after the respawn');
  const pos = bot.entity.position;
  res.final = { x: pos.x, y: pos.y, z: pos.z, health: bot.health };
  bot.quit();
  out(res);
}

if (mode === 'void') voidMode().catch(kit.fail);
else if (mode === 'fall') fallMode().catch(kit.fail);
else if (mode === 'transfer') transferMode(rest[0]).catch(kit.fail);
else if (mode === 'chest') chestMode(rest[0]).catch(kit.fail);
else kit.fail(`unknown mode ${mode}`);
