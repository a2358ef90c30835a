// Two 1.8.9 bots in the DizEraz main lobby, printing what they saw as JSON.
// Usage: node lobby-bots.js <host> <port> <mode> [lobby file]
//   arrive: Cy joins; report its arrival.
//   dizeraz (with the DizEraz plug-in and the Solo arena "test_duel"; Di is an
//     operator): Di picks Solo in the menu and Ed, in the lobby, sees the
//     counts go up; Di's /setlobby is refused in the arena world; Di's /lobby
//     brings it back with the lobby state applied once; the counts go down.
//   tour (Ada is an operator, Bo is not), in steps the test drives:
//     arrival of both (spawn, adventure, health, hotbar, tab list, sidebar,
//     NPCs, their skins and hologram lines, head turns) -> mark "arrived";
//     idle: packets between the barriers "idle-begin" and "idle-end";
//     menu: Ada opens the compass menu, middle-clicks slot 16, clicks slot 10;
//     NPCs: Ada hits the rush NPC twice, then the far solo NPC -> mark "hits",
//       barrier "hits-seen";
//     protection: mark "protect", signal "survival"; Bo digs next to the spawn,
//       Ada too; Bo clicks inventory slot 36; both use a chest, Bo a lever; both
//       place the stone the test gave them; mark "dug", barrier "dug-seen";
//       mark "void", the test puts Bo off the island, Bo is rescued;
//     admin: Ada runs /npc list, /npc tp dz_rush; mark "edit", signal "edited";
//       /npc reload, /setlobby; the file read back; Bo runs /npc list and /hub;
//     visibility: Bo uses the dye twice; mark "hidden", barrier "hidden-seen";
//       the test moves Bo, then Ada, into another world; Bo sees Ada again.
const kit = require('./live-kit');
const { Vec3 } = require('vec3');

const [mode, lobbyFile] = kit.args;

const slotName = (i) => (i ? { type: i.type, damage: i.metadata, name: i.customName || null } : null);
const near = (p, x, y, z, d = 0.1) => p && Math.abs(p.x - x) < d && Math.abs(p.y - y) < d && Math.abs(p.z - z) < d;

// What one bot hears: chat lines, action-bar lines, sounds, windows and the
// entities the lobby shows.
function listen(bot) {
  const c = bot._client;
  const h = { chat: [], actionBar: [], sounds: [], header: null, footer: null, npcs: new Map(),
    skins: new Map(), stands: new Map(), heads: new Set(), destroyed: new Set(), spawnedPlayers: [],
    windows: [], closed: [], windowItems: new Map(), counting: null };
  c.on('chat', (p) => (p.position === 2 ? h.actionBar : h.chat).push(kit.text(p.message)));
  c.on('named_sound_effect', (p) => h.sounds.push(p.soundName));
  c.on('playerlist_header', (p) => { h.header = kit.text(p.header); h.footer = kit.text(p.footer); });
  c.on('player_info', (p) => {
    if (p.action !== 0 && p.action !== 'add_player') return;
    for (const d of p.data) {
      const tex = (d.properties || []).find((q) => q.name === 'textures');
      if (tex) h.skins.set(d.uuid || d.UUID, { signed: !!tex.signature });
    }
  });
  c.on('named_entity_spawn', (p) => {
    h.spawnedPlayers.push(p.entityId);
    h.npcs.set(p.entityId, { uuid: p.playerUUID, x: p.x / 32, y: p.y / 32, z: p.z / 32 });
  });
  h.standAt = new Map();
  c.on('spawn_entity_living', (p) => {
    if (p.type !== 30) return;
    const name = (p.metadata || []).find((m) => m.key === 2);
    h.stands.set(p.entityId, name ? name.value : '');
    h.standAt.set(p.entityId, { x: p.x / 32, z: p.z / 32 });
  });
  c.on('entity_metadata', (p) => {
    if (h.counting && h.stands.has(p.entityId)) h.counting.push('stand_metadata');
    const name = (p.metadata || []).find((m) => m.key === 2);
    if (name && h.stands.has(p.entityId)) h.stands.set(p.entityId, name.value);
  });
  c.on('entity_head_rotation', (p) => {
    h.heads.add(p.entityId);
    if (h.counting) h.counting.push('head_rotation');
  });
  c.on('entity_destroy', (p) => { for (const id of p.entityIds) h.destroyed.add(id); });
  c.on('open_window', (p) => h.windows.push({ id: p.windowId, slots: p.slotCount }));
  c.on('close_window', (p) => h.closed.push(p.windowId));
  c.on('window_items', (p) => {
    h.windowItems.set(p.windowId, p.items);
    if (h.counting && p.windowId === 40) h.counting.push('window_items');
  });
  for (const name of ['scoreboard_objective', 'scoreboard_score', 'scoreboard_team', 'playerlist_header']) {
    c.on(name, () => { if (h.counting) h.counting.push(name); });
  }
  return h;
}

// The sidebar's lines as the bot holds them, top first.
function sidebar(bot) {
  const s = bot.scoreboard && bot.scoreboard.sidebar;
  if (!s) return [];
  return s.items.map((i) => (i.displayName ? i.displayName.toString() : i.name));
}

function arrival(bot, h) {
  return {
    pos: bot.entity.position.toArray(),
    mode: bot.game.gameMode,
    health: bot.health,
    food: bot.food,
    slots: [36, 37, 40, 44].map((i) => slotName(bot.inventory.slots[i])),
    header: h.header,
    footer: h.footer,
    sidebar: sidebar(bot),
  };
}

async function arrive() {
  kit.limit(60000, 'the arrival');
  const cy = kit.bot('Cy');
  const h = listen(cy);
  await kit.joined(cy);
  await kit.until(() => cy.inventory.slots[44] && h.header && sidebar(cy).length === 13, 20000,
    'the lobby state at Cy');
  kit.done({ cy: arrival(cy, h), npcs: h.npcs.size });
}

function npcAt(h, x, y, z) {
  for (const [id, n] of h.npcs) if (near(n, x, y, z, 0.05)) return id;
  return null;
}

async function use(bot, slot) {
  bot.setQuickBarSlot(slot);
  await kit.until(() => bot.quickBarSlot === slot, 5000, `hotbar slot ${slot}`);
  bot.activateItem();
}

async function command(bot, h, line, reply, what) {
  const before = h.chat.length;
  bot.chat(line);
  await kit.until(() => h.chat.slice(before).some(reply), 10000, () => `${what} (saw ${JSON.stringify(h.chat.slice(before))})`);
  return h.chat.slice(before);
}

// The count line of the hologram over the NPC standing at x, z.
function countLine(h, x, z) {
  for (const [id, at] of h.standAt) {
    const t = h.stands.get(id);
    if (Math.abs(at.x - x) < 0.05 && Math.abs(at.z - z) < 0.05 && t.includes('Playing')) return t;
  }
  return null;
}

async function dizeraz() {
  kit.limit(90000, 'the DizEraz round');
  const di = kit.bot('Di');
  const ed = kit.bot('Ed');
  const hd = listen(di);
  const he = listen(ed);
  await kit.joined(di);
  await kit.joined(ed);
  const r = {};
  const ready = (bot, h) => bot.inventory.slots[36] && countLine(h, -9.5, -10.5) && countLine(h, 2.5, -13.5);
  await kit.until(() => ready(di, hd) && ready(ed, he), 30000, 'the lobby at Di and Ed');
  r.before = { solo: countLine(he, -9.5, -10.5), quick: countLine(he, 2.5, -13.5) };
  await use(di, 0);
  await kit.until(() => hd.windowItems.has(40), 10000, 'the menu at Di');
  const chatBefore = hd.chat.length;
  await di.clickWindow(10, 0, 0).catch(() => {});
  await kit.until(() => hd.chat.slice(chatBefore).some((l) => l.startsWith('Joined')), 10000,
    () => `the join answer (saw ${JSON.stringify(hd.chat.slice(chatBefore))})`);
  r.joined = hd.chat.slice(chatBefore);
  await kit.until(() => countLine(he, -9.5, -10.5) === '§a1 Playing' && countLine(he, 2.5, -13.5) === '§a1 Playing',
    10000, () => `the counts going up at Ed (${countLine(he, -9.5, -10.5)}, ${countLine(he, 2.5, -13.5)})`);
  r.during = { solo: countLine(he, -9.5, -10.5), quick: countLine(he, 2.5, -13.5) };
  r.refused = await command(di, hd, '/setlobby', (l) => l.startsWith('Cannot set'), 'the arena-world refusal');
  let compasses = 0;
  di._client.on('set_slot', (p) => { if (p.windowId === 0 && p.slot === 36 && p.item && p.item.blockId === 345) compasses++; });
  r.back = await command(di, hd, '/lobby', (l) => l.startsWith('Teleported to the DizEraz Lobby'), '/lobby');
  await kit.until(() => near(di.entity.position, 0.5, 65, 0.5) && di.game.gameMode === 'adventure', 10000,
    () => `Di back on the spawn (at ${di.entity.position}, ${di.game.gameMode})`);
  kit.mark('back');
  await kit.barrier(di, 'back-seen');
  r.compasses = compasses;
  await kit.until(() => countLine(he, -9.5, -10.5) === '§a0 Playing', 10000, 'the solo count going down at Ed');
  r.after = { solo: countLine(he, -9.5, -10.5) };
  kit.done(r);
}

async function tour() {
  kit.limit(110000, 'the lobby tour');
  const ada = kit.bot('Ada');
  const bo = kit.bot('Bo');
  const ha = listen(ada);
  const hb = listen(bo);
  await kit.joined(ada);
  await kit.joined(bo);
  const r = {};
  let phase = 'arrival';
  const boTrail = [];
  ada._client.on('entity_destroy', (p) => { if (bo.entity && p.entityIds.includes(bo.entity.id)) boTrail.push(['destroy', phase, kit.now()]); });
  ada._client.on('named_entity_spawn', (p) => { if (bo.entity && p.entityId === bo.entity.id) boTrail.push(['spawn', phase, kit.now()]); });

  // Arrival, NPCs and holograms.
  const settled = (bot, h) => bot.inventory.slots[44] && h.header && sidebar(bot).length === 13 &&
    near(bot.entity.position, 0.5, 65, 0.5) && h.npcs.size >= 7 + 1 && h.stands.size >= 26;
  await kit.until(() => settled(ada, ha) && settled(bo, hb), 30000,
    () => `the lobby state (Ada ${JSON.stringify(arrival(ada, ha))}, npcs ${ha.npcs.size}, stands ${ha.stands.size})`);
  const rush = npcAt(ha, 0.5, 65, -5.5);
  await kit.until(() => ha.heads.has(rush), 10000, 'the rush NPC turning its head to the bots');
  r.arrival = { ada: arrival(ada, ha), bo: arrival(bo, hb) };
  const npcIds = [...ha.npcs.keys()].filter((id) => id !== bo.entity.id);
  r.npcs = { count: npcIds.length, skinned: [...ha.skins.values()].filter((s) => s.signed).length,
    stands: [...ha.stands.values()], turned: npcIds.filter((id) => ha.heads.has(id)).length };
  kit.mark('arrived');

  // An idle refresh sends nothing.
  await kit.barrier(ada, 'idle-begin');
  ha.counting = [];
  await kit.barrier(ada, 'idle-end');
  r.idle = ha.counting;
  ha.counting = null;

  // The menu.
  phase = 'menu';
  await use(ada, 0);
  await kit.until(() => ha.windows.length === 1 && ha.windowItems.has(40), 10000, 'the menu at Ada');
  const items = ha.windowItems.get(40);
  const lore = (i) => (i && i.nbtData ? JSON.stringify(i.nbtData) : '');
  r.menu = { window: ha.windows[0], solo: lore(items[10]), quick: lore(items[16]) };
  const chatBefore = ha.chat.length;
  ada._client.write('window_click', { windowId: 40, slot: 16, mouseButton: 2, action: 1, mode: 3, item: { blockId: -1 } });
  ada._client.write('window_click', { windowId: 40, slot: 10, mouseButton: 0, action: 2, mode: 0, item: items[10] });
  await kit.until(() => ha.closed.includes(40) && ha.chat.length > chatBefore, 10000, 'the menu closing with an answer');
  r.menu.after = ha.chat.slice(chatBefore);

  // NPC hits: one answer, none for a second hit at once, none from afar.
  phase = 'hits';
  const solo = npcAt(ha, -9.5, 66, -10.5);
  const hitsBefore = ha.chat.length;
  ada.attack(ada.entities[rush]);
  ada.attack(ada.entities[rush]);
  ada.attack(ada.entities[solo]);
  kit.mark('hits');
  await kit.barrier(ada, 'hits-seen');
  r.hits = ha.chat.slice(hitsBefore);

  // Protection.
  phase = 'protection';
  kit.mark('protect');
  await kit.signal('survival');
  await kit.until(() => ada.game.gameMode === 'survival' && bo.game.gameMode === 'survival', 10000, 'survival mode');
  const guarded = new Vec3(2, 64, 2);
  const open = new Vec3(-3, 64, 0);
  await bo.dig(bo.blockAt(guarded)).catch(() => {});
  await ada.dig(ada.blockAt(open)).catch(() => {});
  await bo.clickWindow(36, 0, 0).catch(() => {});
  const chestAt = new Vec3(3, 65, 2);
  const leverAt = new Vec3(-3, 65, 2);
  await kit.until(() => bo.blockAt(chestAt).type === 54 && bo.blockAt(leverAt).type === 69 &&
    ada.blockAt(chestAt).type === 54, 10000, 'the chest and the lever');
  // Empty hands: a hotbar item in hand would run its own action instead.
  bo.setQuickBarSlot(2);
  ada.setQuickBarSlot(2);
  const boWindows = hb.windows.length;
  const lever = bo.blockAt(leverAt).metadata;
  await bo.activateBlock(bo.blockAt(chestAt)).catch(() => {});
  await bo.activateBlock(bo.blockAt(leverAt)).catch(() => {});
  await ada.activateBlock(ada.blockAt(chestAt)).catch(() => {});
  await kit.until(() => bo.inventory.slots[38] && ada.inventory.slots[38], 10000, 'the stone given');
  await bo.placeBlock(bo.blockAt(new Vec3(1, 64, 1)), new Vec3(0, 1, 0)).catch(() => {});
  await ada.placeBlock(ada.blockAt(new Vec3(2, 64, 2)), new Vec3(0, 1, 0)).catch(() => {});
  kit.mark('dug');
  await kit.barrier(bo, 'dug-seen');
  await kit.barrier(ada, 'dug-seen');
  await kit.until(() => ada.blockAt(open).type === 0, 10000, 'the block Ada broke');
  await kit.until(() => ada.blockAt(new Vec3(2, 65, 2)).type === 1, 10000, 'the block Ada placed');
  await kit.until(() => ha.windows.some((w) => w.id === 50), 10000, 'the chest opening for Ada');
  r.protection = { boBlock: bo.blockAt(guarded).type, adaBlock: ada.blockAt(open).type,
    boSlot36: slotName(bo.inventory.slots[36]), boCursor: slotName(bo.inventory.selectedItem),
    boWindows: hb.windows.length - boWindows, lever: [lever, bo.blockAt(leverAt).metadata],
    boPlaced: bo.blockAt(new Vec3(1, 65, 1)).type, adaPlaced: ada.blockAt(new Vec3(2, 65, 2)).type };
  ada.closeWindow(ada.currentWindow || { id: 50 });
  kit.mark('void');
  phase = 'void';
  await kit.until(() => bo.entity.position.x > 40, 10000, 'Bo off the island');
  await kit.until(() => near(bo.entity.position, 0.5, 65, 0.5) && hb.actionBar.length > 0, 20000,
    () => `Bo back on the spawn (at ${bo.entity.position})`);
  r.void = { actionBar: hb.actionBar, health: bo.health };

  // Staff commands.
  phase = 'admin';
  r.admin = {};
  r.admin.list = await command(ada, ha, '/npc list', (l) => l.startsWith('Lobby NPCs'), 'the NPC list');
  r.admin.tp = await command(ada, ha, '/npc tp dz_rush', (l) => l.startsWith('Teleported to NPC'), 'the NPC teleport');
  await kit.until(() => near(ada.entity.position, 0.5, 65, -5.5), 10000, 'Ada at the rush NPC');
  kit.mark('edit');
  await kit.signal('edited');
  const spawnsBefore = ha.spawnedPlayers.length;
  r.admin.reload = await command(ada, ha, '/npc reload', (l) => l.startsWith('Reloaded'), 'the reload');
  await kit.until(() => npcAt(ha, 3.5, 65, 3.5) !== null && ha.spawnedPlayers.length >= spawnsBefore + 8, 10000,
    'the reloaded NPCs');
  r.admin.setlobby = await command(ada, ha, '/setlobby', (l) => l.startsWith('Updated lobby spawn'), 'the new spawn');
  const toml = require('smol-toml').parse(require('fs').readFileSync(lobbyFile, 'utf8'));
  r.admin.file = { spawn: toml.spawn, world: toml.world_name, npcs: toml.npcs.length };
  r.admin.denied = await command(bo, hb, '/npc list', () => true, 'the refusal of /npc to Bo');
  r.admin.hub = await command(bo, hb, '/hub', (l) => l.startsWith('Teleported to the DizEraz Lobby'), '/hub');
  await kit.until(() => near(bo.entity.position, 0.5, 65, -5.5), 10000, 'Bo on the new spawn');

  // Visibility: Bo hides the others, then leaves the lobby.
  phase = 'visibility';
  const hidesBefore = hb.chat.length;
  await use(bo, 8);
  await kit.until(() => hb.destroyed.has(ada.entity.id) && hb.chat.length > hidesBefore, 10000, 'Ada hidden from Bo');
  bo.activateItem();  // within half a second: ignored
  // One-sided: Ada still sees Bo.
  const adaSeesBo = await kit.within(() => !!(ada.players.Bo && ada.players.Bo.entity), 10000);
  const spawnsOfAda = () => hb.spawnedPlayers.filter((id) => id === ada.entity.id).length;
  const seenBefore = spawnsOfAda();
  kit.mark('hidden');
  await kit.barrier(bo, 'hidden-seen');
  await kit.barrier(ada, 'hidden-seen');
  r.visibility = { chat: hb.chat.slice(hidesBefore), sounds: hb.sounds.filter((s) => s === 'random.click').length,
    dye: slotName(bo.inventory.slots[44]), adaSeesBo, boAtAda: boTrail };
  r.visibility.seenAgain = await kit.within(() => spawnsOfAda() > seenBefore, 20000);
  kit.done(r);
}

({ arrive, tour, dizeraz })[mode]().catch((e) => kit.fail(e && e.stack ? e.stack : e));
