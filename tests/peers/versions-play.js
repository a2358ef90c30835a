// Clients of several versions in one world: a 1.8.9 mineflayer bot watches raw
// minecraft-protocol clients of newer versions spawn, move, swing and sneak;
// every client reads the others' tab-list entries and the server's chat. Reports, per
// client, the players it spawned, its chat lines, tab-list names and every
// error its library raised (a packet it could not parse among them).
// Usage: node versions-play.js <host> <port> <version>...
const kit = require('./live-kit');

const versions = kit.args;
kit.limit(90000, `clients of ${['1.8.9', ...versions].join(', ')} playing together`);

// A move a client sends within a second of a server teleport is held to it.
const kTeleportWindowMs = 1200;

const isMove = (n) => n === 'rel_entity_move' || n === 'entity_move_look' || n === 'entity_teleport';

// What one client sees of the others, by entity id.
function watch(p, raw) {
  p.spawned = new Set();
  p.moved = new Set();
  p.swung = new Set();
  p.sneaked = new Set();
  p.chat = [];
  p.tab = new Set();
  p.errors = [];
  raw.on('error', (e) => p.errors.push(String(e && e.message ? e.message : e)));
  raw.on('packet', (d, meta) => {
    const n = meta.name;
    if (n === 'named_entity_spawn') p.spawned.add(d.entityId);
    else if (isMove(n)) p.moved.add(d.entityId);
    else if (n === 'animation' && d.animation === 0) p.swung.add(d.entityId);
    else if (n === 'entity_metadata') {
      for (const m of d.metadata || []) if (m.key === 0 && (m.value & 0x02)) p.sneaked.add(d.entityId);
    } else if (n === 'chat') p.chat.push(kit.text(d.message));
    else if (n === 'player_info') for (const e of d.data || []) if (e.name) p.tab.add(e.name);
  });
}

// A raw client that confirms its teleports and answers them with its position, as a game client does.
function raw(name, version) {
  const c = kit.client(name, { version });
  const p = { name, version, client: c, pos: null };
  watch(p, c);
  c.on('position', (d) => {
    p.pos = { x: d.x, y: d.y, z: d.z };
    p.teleported = Date.now();
    if (d.teleportId !== undefined) c.write('teleport_confirm', { teleportId: d.teleportId });
    c.write('position_look', { x: d.x, y: d.y, z: d.z, yaw: d.yaw, pitch: d.pitch, onGround: true });
  });
  p.eid = () => c.eid;
  p.move = async () => {
    const wait = p.teleported + kTeleportWindowMs - Date.now();
    if (wait > 0) await kit.sleep(wait);
    for (let i = 1; i <= 4; i += 1) {
      c.write('position', { x: p.pos.x + i * 0.25, y: p.pos.y, z: p.pos.z, onGround: true });
      await kit.sleep(50);
    }
  };
  p.swing = () => c.write('arm_animation', { hand: 0 });
  p.sneak = () => c.write('entity_action', { entityId: c.eid, actionId: 'start_sneaking', jumpBoost: 0 });
  return p;
}

function bot(name) {
  const b = kit.bot(name);
  const p = { name, version: '1.8.9', client: b };
  watch(p, b._client);
  p.eid = () => b.entity.id;
  p.move = async () => {
    b.setControlState('forward', true);
    await kit.sleep(300);
    b.setControlState('forward', false);
  };
  p.swing = () => b.swingArm('right');
  p.sneak = () => b.setControlState('sneak', true);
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
  // Newer clients get no chunk columns yet, so the server tracks no entity for
  // them: the 1.8.9 bot is the one that watches.
  const watcher = players[0];
  const seen = (what) => kit.until(() => others(watcher).every((o) => watcher[what].has(o.eid())), 20000,
    () => `${watcher.name} seeing the others ${what}: ${[...watcher[what]].join(',')} of ${others(watcher).map((o) => o.eid()).join(',')}`);
  await seen('spawned');
  for (const p of others(watcher)) await p.move();
  await seen('moved');
  for (const p of others(watcher)) p.swing();
  await seen('swung');
  for (const p of others(watcher)) p.sneak();
  await seen('sneaked');
  await kit.until(() => players.every((p) => others(p).every((o) => p.tab.has(o.name))), 20000,
    () => `every client listing the others: ${players.map((p) => `${p.name} ${[...p.tab].join(',')}`).join('; ')}`);
  // The test answers the mark with a chat line from the server.
  kit.mark('listed');
  await kit.until(() => players.every((p) => p.chat.some((l) => l.includes('Orvane says hello'))), 20000,
    () => `every client reading the server's chat: ${players.map((p) => `${p.name} ${JSON.stringify(p.chat)}`).join('; ')}`);
  const res = {};
  for (const p of players) {
    res[p.name] = { version: p.version, eid: p.eid(), chat: p.chat, errors: p.errors,
      tab: [...p.tab].sort(), spawned: others(p).filter((o) => p.spawned.has(o.eid())).map((o) => o.name) };
  }
  kit.done(res);
}

main();
