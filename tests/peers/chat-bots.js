// Two real 1.8.9 clients chatting, typing commands and fighting on a live
// server, printing what each saw as JSON.
// Usage: node chat-bots.js <host> <port>
//   Alpha and Bravo (mineflayer) wait for the barrier "ready" (Alpha is an
//   operator). Bravo chats a line both must see; Alpha types /version; Bravo
//   types /nosuch and /gamemode 1; Alpha completes "/gam" and "Br". Mark
//   "talked". After the barrier "armed" (Alpha holds a diamond sword, Bravo
//   stands two blocks east of it) Alpha hits Bravo once; mark "hit" when Bravo
//   saw its health drop and its knockback. Bravo types /help and /help gm, Alpha
//   completes "/gamemode s"; mark "helped". After the barrier "killed" (a
//   plug-in set Bravo's health to 0) Bravo's client asks to respawn; once it
//   is back it asks again, and a completion round trip proves the second ask
//   was handled; mark "respawned". Report after the barrier "done".
const kit = require('./live-kit');

async function main() {
  kit.limit(60000, 'the chat and fight round');
  const alpha = kit.bot('Alpha');
  // Bravo asks to respawn only after the barrier: mineflayer's own respawn
  // would race the server's check that health 0 left him awaiting one.
  const bravo = kit.bot('Bravo', { respawn: false });
  const a = { lines: [], hurt: [] };
  const b = { lines: [], health: [], velocity: [], respawns: 0, unloads: 0, chunks: 0 };
  alpha._client.on('chat', (p) => a.lines.push(kit.text(p.message)));
  bravo._client.on('chat', (p) => b.lines.push(kit.text(p.message)));
  bravo._client.on('update_health', (p) => b.health.push(p.health));
  bravo._client.on('entity_velocity', (p) => {
    if (bravo.entity && p.entityId === bravo.entity.id) b.velocity.push([p.velocity.x, p.velocity.y, p.velocity.z]);
  });
  // The columns Bravo holds, and what came after the respawn.
  const held = new Set();
  bravo._client.on('respawn', () => {
    if (b.respawns++ === 0) b.held_at_respawn = held.size;
  });
  bravo._client.on('map_chunk', (p) => {
    const key = `${p.x},${p.z}`;
    if (p.bitMap === 0) held.delete(key);
    else held.add(key);
    if (b.respawns === 0) return;
    if (p.bitMap === 0) b.unloads++;
    else b.chunks++;
  });
  bravo._client.on('map_chunk_bulk', (p) => {
    for (const m of p.meta) held.add(`${m.x},${m.z}`);
    if (b.respawns > 0) b.chunks += p.meta.length;
  });
  alpha._client.on('entity_status', (p) => {
    if (bravo.entity && p.entityId === bravo.entity.id) a.hurt.push(p.entityStatus);
  });
  await Promise.all([kit.joined(alpha), kit.joined(bravo)]);
  await Promise.all([kit.barrier(alpha, 'ready'), kit.barrier(bravo, 'ready')]);

  const line = '<Bravo> hi from Bravo';
  bravo.chat('hi from Bravo');
  await kit.until(() => a.lines.includes(line) && b.lines.includes(line), 10000, 'the chat line at both bots');
  alpha.chat('/version');
  await kit.until(() => a.lines.some((l) => l.startsWith('Orvane v')), 10000, 'the /version answer');
  a.version = a.lines.find((l) => l.startsWith('Orvane v'));
  const heard = b.lines.length;
  bravo.chat('/nosuch');
  bravo.chat('/gamemode 1');
  await kit.until(() => b.lines.some((l) => l.includes('requires:')), 10000, 'the refusals at Bravo');
  b.answers = b.lines.slice(heard);
  a.tab_commands = await alpha.tabComplete('/gam', false, false, 10000);
  a.tab_players = await alpha.tabComplete('hey Br', false, false, 10000);
  kit.mark('talked');

  await Promise.all([kit.barrier(alpha, 'armed'), kit.barrier(bravo, 'armed')]);
  await kit.until(() => alpha.players.Bravo && alpha.players.Bravo.entity, 10000, 'Bravo seen by Alpha');
  alpha.attack(alpha.players.Bravo.entity);
  await kit.until(() => b.health.some((h) => h < 20) && b.velocity.length > 0, 10000, 'the hit at Bravo');
  await kit.until(() => a.hurt.includes(2), 10000, 'Alpha seeing Bravo hurt');
  kit.mark('hit');

  const helpFrom = b.lines.length;
  bravo.chat('/help');
  bravo.chat('/help gm');
  await kit.until(() => b.lines.slice(helpFrom).some((l) => l.includes("'gm' not found")), 10000, 'the help answers');
  b.help = b.lines.slice(helpFrom);
  a.tab_modes = await alpha.tabComplete('/gamemode s', false, false, 10000);
  kit.mark('helped');

  await kit.barrier(bravo, 'killed');
  bravo._client.write('client_command', { actionId: 0 });
  await kit.until(() => b.respawns === 1 && b.health[b.health.length - 1] === 20, 10000, 'Bravo back with full health');
  await kit.until(() => b.chunks > 0, 10000, 'the chunks around the spawn');
  bravo._client.write('client_command', { actionId: 0 });
  await bravo.tabComplete('/', false, false, 10000);
  b.respawns_after_second_ask = b.respawns;
  kit.mark('respawned');
  await Promise.all([kit.barrier(alpha, 'done'), kit.barrier(bravo, 'done')]);
  kit.done({ alpha: a, bravo: b });
}

main();
