// A mineflayer bot at 1.8.9 joins and records the chunk columns it receives,
// in arrival order, with its spawn position; prints them as JSON.
// Usage: node chunks-spawn.js <host> <port> <name> <count>
const mineflayer = require('mineflayer');
const [host, portText, name, countText] = process.argv.slice(2);
const wanted = Number(countText);
const res = { spawn: null, chunks: [], unloads: 0, kicked: null };
const done = () => { process.stdout.write(JSON.stringify(res)); process.exit(0); };
const bot = mineflayer.createBot({ host, port: Number(portText), username: name, version: '1.8.9', auth: 'offline' });
bot._client.on('map_chunk', (p) => {
  if (p.groundUp && p.bitMap === 0) { res.unloads += 1; return; }
  res.chunks.push([p.x, p.z]);
  if (res.chunks.length >= wanted && res.spawn) { bot.quit(); setTimeout(done, 200); }
});
bot._client.on('position', (p) => { if (!res.spawn) res.spawn = [p.x, p.z]; });
bot.on('kicked', (r) => { res.kicked = String(r); });
bot.on('end', () => setTimeout(done, 100));
bot.on('error', (e) => { res.error = String(e); });
setTimeout(done, 20000);
