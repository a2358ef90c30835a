// A mineflayer bot at 1.8.9 joins and records the chunk columns it receives,
// in arrival order, with its spawn position.
// Usage: node chunks-spawn.js <host> <port> <name> <count>
const kit = require('./live-kit');

const [name, countText] = kit.args;
const wanted = Number(countText);
const res = { spawn: null, chunks: [], unloads: 0, kicked: null };
const bot = kit.bot(name);
bot._client.on('map_chunk', (p) => {
  if (p.groundUp && p.bitMap === 0) { res.unloads += 1; return; }
  res.chunks.push([p.x, p.z]);
  if (res.chunks.length >= wanted && res.spawn) kit.done(res);
});
bot._client.on('position', (p) => { if (!res.spawn) res.spawn = [p.x, p.z]; });
bot.on('kicked', (r) => { res.kicked = String(r); });
bot.on('end', () => kit.done(res));
kit.limit(20000, `${name} receiving ${wanted} chunk columns`);
