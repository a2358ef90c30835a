// Clients of several versions in one world: a 1.8.9 mineflayer bot and raw
// minecraft-protocol clients of newer versions see each other spawn, move, swing,
// sneak and change what they hold; every client reads the others' tab-list entries,
// and what the server then shows everyone (chat, title, tab-list header and footer,
// a team, a sidebar and a chest of plain items) through its own version's
// prismarine-chat and prismarine-item, so the test compares it with the 1.8.9 bot's.
// Reports, per client, what it saw and every error its library raised (a packet it
// could not parse among them).
// Usage: node versions-play.js <host> <port> <version>...
// After the mark "listed" the test sends the shows and writes "shown"; the clients
// then hold their second hotbar slot.
const kit = require('./live-kit');

const versions = kit.args;
kit.limit(90000, `clients of ${['1.8.9', ...versions].join(', ')} playing together`);

// A move a client sends within a second of a server teleport is held to it.
const kTeleportWindowMs = 1200;

const isMove = (n) => n === 'rel_entity_move' || n === 'entity_move_look' || n === 'entity_teleport' ||
  n === 'sync_entity_position';

// A text as the version's prismarine-chat reads it, with its colour codes.
function reader(version) {
  const ChatMessage = require('prismarine-chat')(version);
  return (t) => (t === undefined || t === null ? null : ChatMessage.fromNotch(t).toMotd());
}

// What one client sees of the others, by entity id, and of the server's shows.
function watch(p, raw, version) {
  const mcData = require('minecraft-data')(version);
  const Item = require('prismarine-item')(version);
  const read = reader(version);
  const playerType = mcData.entitiesByName.player ? mcData.entitiesByName.player.id : -1;
  const item = (slot) => {
    const i = Item.fromNotch(slot);
    return i ? { name: i.name, count: i.count } : null;
  };
  Object.assign(p, {
    spawned: new Set(), moved: new Set(), swung: new Set(), sneaked: new Set(), held: new Map(),
    chat: [], tab: new Set(), errors: [], titles: [], subtitles: [], header: null, footer: null,
    teams: {}, objectives: {}, sidebar: null, scores: {}, windows: {}, chest: null,
  });
  raw.on('error', (e) => p.errors.push(String(e && e.message ? e.message : e)));
  const hold = (eid, slot, it) => {
    if (slot !== 0) return;
    const i = item(it);
    if (i) p.held.set(eid, i.name);
  };
  raw.on('packet', (d, meta) => {
    const n = meta.name;
    if (n === 'named_entity_spawn') p.spawned.add(d.entityId);
    else if (n === 'spawn_entity' && d.type === playerType) p.spawned.add(d.entityId);
    else if (isMove(n)) p.moved.add(d.entityId);
    else if (n === 'animation' && d.animation === 0) p.swung.add(d.entityId);
    else if (n === 'entity_metadata') {
      for (const m of d.metadata || []) if (m.key === 0 && (m.value & 0x02)) p.sneaked.add(d.entityId);
    } else if (n === 'entity_equipment') {
      if (d.equipments) for (const e of d.equipments) hold(d.entityId, e.slot, e.item);
      else hold(d.entityId, d.slot, d.item);
    } else if (n === 'chat' || n === 'system_chat') {
      p.chat.push(read(n === 'chat' ? d.message : d.content));
    } else if (n === 'player_info') {
      for (const e of d.data || []) {
        const name = e.name || (e.player && e.player.name);
        if (name) p.tab.add(name);
      }
    } else if (n === 'title') {
      if (d.action === 0) p.titles.push(read(d.text));
      else if (d.action === 1) p.subtitles.push(read(d.text));
    } else if (n === 'set_title_text') p.titles.push(read(d.text));
    else if (n === 'set_title_subtitle') p.subtitles.push(read(d.text));
    else if (n === 'playerlist_header') {
      p.header = read(d.header);
      p.footer = read(d.footer);
    } else if (n === 'teams' || n === 'scoreboard_team') {
      if (d.mode === 0 || d.mode === 'add') {
        p.teams[d.team] = { display: read(d.name), prefix: read(d.prefix), suffix: read(d.suffix),
          colour: d.color ?? d.formatting, players: [...(d.players || [])].sort() };
      }
    } else if (n === 'scoreboard_objective') {
      if (d.action === 0) p.objectives[d.name] = read(d.displayText);
    } else if (n === 'scoreboard_display_objective') {
      if (d.position === 1) p.sidebar = d.name;
    } else if (n === 'scoreboard_score') {
      if (d.action === undefined || d.action === 0) p.scores[`${d.scoreName} ${d.itemName}`] = d.value;
    } else if (n === 'open_window') {
      p.windows[d.windowId] = read(d.windowTitle);
    } else if (n === 'window_items' && d.windowId !== 0 && p.windows[d.windowId] !== undefined) {
      // The chest's own rows come first; the player's inventory follows them.
      const rows = [];
      d.items.slice(0, 27).forEach((s, slot) => {
        const i = item(s);
        if (i) rows.push({ slot, ...i });
      });
      p.chest = { title: p.windows[d.windowId], items: rows };
    }
  });
}

// A raw client that confirms its teleports and answers them with its position, as a game client does.
function raw(name, version) {
  const c = kit.client(name, { version });
  const p = { name, version, client: c, pos: null };
  watch(p, c, version);
  // From 1.21.2 a move carries its flags instead of the ground bit.
  const mcData = require('minecraft-data')(version);
  const ground = mcData.protocol.play.toServer.types.MovementFlags
    ? { flags: { onGround: true } } : { onGround: true };
  c.on('position', (d) => {
    p.pos = { x: d.x, y: d.y, z: d.z };
    p.teleported = Date.now();
    if (d.teleportId !== undefined) c.write('teleport_confirm', { teleportId: d.teleportId });
    c.write('position_look', { x: d.x, y: d.y, z: d.z, yaw: d.yaw, pitch: d.pitch, ...ground });
  });
  p.eid = () => c.eid;
  p.move = async () => {
    const wait = p.teleported + kTeleportWindowMs - Date.now();
    if (wait > 0) await kit.sleep(wait);
    for (let i = 1; i <= 4; i += 1) {
      c.write('position', { x: p.pos.x + i * 0.25, y: p.pos.y, z: p.pos.z, ...ground });
      await kit.sleep(50);
    }
  };
  p.swing = () => c.write('arm_animation', { hand: 0 });
  // From 1.21.6 the game sneaks through its input packet; the entity action has no sneaking.
  const sneaksByInput = !Object.values(mcData.protocol.play.toServer.types.packet_entity_action[1][1].type[1].mappings)
    .includes('start_sneaking');
  p.sneak = () => (sneaksByInput ? c.write('player_input', { inputs: { shift: true } })
    : c.write('entity_action', { entityId: c.eid, actionId: 'start_sneaking', jumpBoost: 0 }));
  p.hold = () => c.write('held_item_slot', { slotId: 1 });
  return p;
}

function bot(name) {
  const b = kit.bot(name);
  const p = { name, version: '1.8.9', client: b };
  watch(p, b._client, '1.8.9');
  p.eid = () => b.entity.id;
  p.move = async () => {
    b.setControlState('forward', true);
    await kit.sleep(300);
    b.setControlState('forward', false);
  };
  p.swing = () => b.swingArm('right');
  p.sneak = () => b.setControlState('sneak', true);
  p.hold = () => b.setQuickBarSlot(1);
  return p;
}

async function main() {
  const players = [bot('Bot189')];
  await kit.joined(players[0].client);
  for (const v of versions) {
    const p = raw(`Raw${v.replace(/\./g, '_')}`, v);
    players.push(p);
    await kit.joined(p.client);
  }
  const others = (p) => players.filter((o) => o !== p);
  // Every client watches every other.
  const seen = (what) => kit.until(() => players.every((w) => others(w).every((o) => w[what].has(o.eid()))), 20000,
    () => `every client seeing the others ${what}: ${players.map((w) => `${w.name} ${[...w[what].keys()].join(',')}`).join('; ')}` +
      ` of ${players.map((o) => `${o.name}=${o.eid()}`).join(',')}`);
  await seen('spawned');
  for (const p of players) await p.move();
  await seen('moved');
  for (const p of players) p.swing();
  await seen('swung');
  for (const p of players) p.sneak();
  await seen('sneaked');
  await kit.until(() => players.every((p) => others(p).every((o) => p.tab.has(o.name))), 20000,
    () => `every client listing the others: ${players.map((p) => `${p.name} ${[...p.tab].join(',')}`).join('; ')}`);
  kit.mark('listed');
  // The server's own chat follows; join lines before it differ by when each client came.
  for (const p of players) p.chat = [];
  await kit.signal('shown');
  for (const p of players) p.hold();
  await kit.until(() => players.every((w) => others(w).every((o) => w.held.get(o.eid()) === 'iron_sword')), 20000,
    () => `every client seeing the others hold the sword: ${players.map((w) => `${w.name} ${JSON.stringify([...w.held])}`).join('; ')}`);
  const missing = (p) => Object.entries({
    chat: p.chat.length, titles: p.titles.length, subtitles: p.subtitles.length, header: p.header !== null,
    team: p.teams.dz_red, sidebar: p.sidebar, scores: Object.keys(p.scores).length, chest: p.chest,
  }).filter(([, v]) => !v).map(([k]) => k);
  await kit.until(() => players.every((p) => !missing(p).length), 20000,
    () => `every client reading the shows: ${players.filter((p) => missing(p).length).map((p) => `${p.name} lacks ${missing(p).join(', ')}`).join('; ')}`);
  const res = {};
  for (const p of players) {
    res[p.name] = {
      version: p.version, eid: p.eid(), errors: p.errors, tab: [...p.tab].sort(),
      spawned: others(p).filter((o) => p.spawned.has(o.eid())).map((o) => o.name),
      held: others(p).map((o) => p.held.get(o.eid()) || null),
      chat: p.chat, titles: p.titles, subtitles: p.subtitles, header: p.header, footer: p.footer,
      teams: p.teams, objectives: p.objectives, sidebar: p.sidebar, scores: p.scores, chest: p.chest,
    };
  }
  kit.done(res);
}

main();
