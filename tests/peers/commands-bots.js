// Real 1.8.9 clients running the built-in commands as players on a live
// server, printing what each saw as JSON.
// Usage: node commands-bots.js <host> <port> en <ops file> <bans file>
//        node commands-bots.js <host> <port> zh
//   en: Alpha, Bravo and Charlie (mineflayer) wait for the barrier "ready"
//   (Alpha is an operator, Charlie stands in a second world). Bravo asks
//   /pl, /list and /tps; Alpha asks /version, says a line both must hear,
//   sets the time to -1000, a gold block, Bravo's game mode, sends Bravo to
//   Charlie in the second world (both are overworlds: no respawn, the chunks
//   are sent again), asks the proxy for "lobby", bans Charlie, who then cannot
//   log in again, bans eleven more names, reads the ban list's two pages and unbans
//   Charlie, who then can. Last the lists' files are read back.
//   zh: Alpha (an operator) and Bravo: Bravo asks /tps, /list and /help gm,
//   Alpha says a line.
const fs = require('fs');
const kit = require('./live-kit');

const [mode, opsFile, bansFile] = kit.args;

function listen(b, into) {
  b._client.on('chat', (p) => into.push(kit.text(p.message)));
}

// Sends `command` and waits for the first line after it that `pred` accepts.
async function ask(b, lines, command, pred, what) {
  const from = lines.length;
  b.chat(command);
  await kit.until(() => lines.slice(from).some(pred), 10000, what);
  return lines.slice(from).find(pred);
}

function timeOfDay(t) {
  // An i64 arrives as [high, low] words or as a BigInt.
  if (Array.isArray(t)) return t[0] * 4294967296 + (t[1] >>> 0);
  return Number(t);
}

async function english() {
  kit.limit(90000, 'the command round');
  const alpha = kit.bot('Alpha');
  const bravo = kit.bot('Bravo');
  const charlie = kit.bot('Charlie');
  const a = { lines: [] };
  const b = { lines: [], times: [], blocks: [], modes: [], whispers: [] };
  const c = {};
  listen(alpha, a.lines);
  listen(bravo, b.lines);
  alpha._client.on('custom_payload', (p) => {
    if (p.channel === 'BungeeCord') a.bungee = Buffer.from(p.data).toString('hex');
  });
  bravo._client.on('chat', (p) => {
    if (kit.text(p.message).includes('whispers to you')) b.whispers.push(JSON.parse(p.message));
  });
  bravo._client.on('update_time', (p) => b.times.push(timeOfDay(p.time)));
  bravo._client.on('block_change', (p) => b.blocks.push({ ...p.location, type: p.type }));
  bravo._client.on('game_state_change', (p) => {
    if (p.reason === 'change_game_mode' || p.reason === 3) b.modes.push(p.gameMode);
  });
  charlie.on('kicked', (r) => { c.kicked = kit.text(r); });
  await Promise.all([kit.joined(alpha), kit.joined(bravo), kit.joined(charlie)]);
  await Promise.all([kit.barrier(alpha, 'ready'), kit.barrier(bravo, 'ready'), kit.barrier(charlie, 'ready')]);

  b.plugins = await ask(bravo, b.lines, '/pl', (l) => l.startsWith('Loaded plugins'), 'the /pl answer');
  b.list = await ask(bravo, b.lines, '/list', (l) => l.startsWith('Online players'), 'the /list answer');
  b.tps = await ask(bravo, b.lines, '/tps', (l) => l.startsWith('Server TPS'), 'the /tps answer');
  a.version = await ask(alpha, a.lines, '/version', (l) => l.startsWith('Orvane v'), 'the /version answer');

  const said = '[Broadcast - Alpha] Beds at dawn';
  alpha.chat('/say Beds at dawn');
  await kit.until(() => a.lines.includes(said) && b.lines.includes(said), 10000, 'the /say line at both bots');

  a.time = await ask(alpha, a.lines, '/time set -1000', (l) => l.includes('23000'), 'the /time answer');
  await kit.until(() => b.times.includes(23000), 10000, 'the time update at Bravo');
  a.setblock = await ask(alpha, a.lines, '/setblock 2 60 2 minecraft:gold_block', (l) => l.includes('gold') || l.includes('41'), 'the /setblock answer');
  await kit.until(() => b.blocks.some((x) => x.x === 2 && x.y === 60 && x.z === 2), 10000, 'the block change at Bravo');
  a.gamemode = await ask(alpha, a.lines, '/gamemode 1 Bravo', (l) => l.startsWith('Gamemode set to'), 'the /gamemode answer');
  await kit.until(() => b.modes.includes(1), 10000, () => `the game mode change at Bravo (${JSON.stringify(a.gamemode)}, ${JSON.stringify(b.modes)})`);

  a.tp = await ask(alpha, a.lines, '/tp Bravo Charlie', (l) => l.startsWith('Teleported') || l.includes('Charlie'), 'the /tp answer');
  await kit.until(() => bravo.entity && Math.abs(bravo.entity.position.x - 40.5) < 0.01, 10000, "Bravo at Charlie's place");
  b.after_tp = { x: bravo.entity.position.x, y: bravo.entity.position.y, z: bravo.entity.position.z };

  a.bungee_reply = await ask(alpha, a.lines, '/bungee connect lobby', (l) => l.includes('lobby'), 'the /bungee answer');
  await kit.until(() => a.bungee !== undefined, 10000, 'the BungeeCord message at Alpha');

  a.ban = await ask(alpha, a.lines, '/ban Charlie spam', (l) => l.startsWith('Permanently banned'), 'the /ban answer');
  await kit.until(() => c.kicked !== undefined, 10000, 'the ban screen at Charlie');
  const again = kit.client('Charlie', { refusable: true });
  again.on('disconnect', (p) => { c.refused = kit.text(p.reason); });
  again.on('kick_disconnect', (p) => { c.refused = kit.text(p.reason); });
  await kit.until(() => c.refused !== undefined, 10000, "the refusal of Charlie's second login");

  for (let i = 0; i <= 10; i++) {
    const name = `griefer${String(i).padStart(2, '0')}`;
    await ask(alpha, a.lines, `/ban ${name}`, (l) => l.startsWith(`Permanently banned ${name}`), `the ban of ${name}`);
  }
  const page = async (command, n) => {
    const from = a.lines.length;
    alpha.chat(command);
    await kit.until(() => a.lines.slice(from).some((l) => l.startsWith(`Page ${n}/`)), 10000, `page ${n} of the ban list`);
    return a.lines.slice(from);
  };
  a.banlist1 = await page('/banlist', 1);
  a.banlist2 = await page('/banlist 2', 2);
  a.unban = await ask(alpha, a.lines, '/unban Charlie', (l) => l.startsWith('Unbanned'), 'the /unban answer');
  const back = kit.client('Charlie');
  await kit.joined(back);
  c.back = true;
  back.end();

  const read = (f) => JSON.parse(fs.readFileSync(f, 'utf8'));
  await kit.until(() => {
    try { return read(bansFile).length === 11; } catch (e) { return false; }
  }, 10000, 'eleven bans in the bans file');
  const files = { ops: read(opsFile), bans: read(bansFile) };
  kit.mark('checked');
  await Promise.all([kit.barrier(alpha, 'done'), kit.barrier(bravo, 'done')]);
  kit.done({ alpha: a, bravo: b, charlie: c, files });
}

async function chinese() {
  kit.limit(60000, 'the Chinese command round');
  const alpha = kit.bot('Alpha');
  const bravo = kit.bot('Bravo');
  const a = { lines: [] };
  const b = { lines: [] };
  listen(alpha, a.lines);
  listen(bravo, b.lines);
  await Promise.all([kit.joined(alpha), kit.joined(bravo)]);
  await Promise.all([kit.barrier(alpha, 'ready'), kit.barrier(bravo, 'ready')]);
  b.tps = await ask(bravo, b.lines, '/tps', (l) => l.startsWith('服务器实时 TPS'), 'the /tps answer');
  b.list = await ask(bravo, b.lines, '/list', (l) => l.startsWith('当前在线玩家'), 'the /list answer');
  b.help = await ask(bravo, b.lines, '/help gm', (l) => l.includes('gm'), 'the /help gm answer');
  const said = '[全服广播 - Alpha] 大家好';
  alpha.chat('/say 大家好');
  await kit.until(() => a.lines.includes(said) && b.lines.includes(said), 10000, 'the /say line at both bots');
  kit.mark('checked');
  await Promise.all([kit.barrier(alpha, 'done'), kit.barrier(bravo, 'done')]);
  kit.done({ alpha: a, bravo: b });
}

(mode === 'zh' ? chinese : english)();
