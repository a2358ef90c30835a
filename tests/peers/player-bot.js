// Real 1.8.9 clients against a running server, printing what they saw as JSON.
// Usage: node player-bot.js <mode> <host> <port> <name> [more...]
//   walk <seconds>: mineflayer bot joins, walks ten blocks, stays, quits
//   pair <name2>: two bots; each must see the other in its tab list
//   order: packet names of the join burst, in order
//   nokeepalive: never answers keep-alives; reports the kick
//   flood: sends 2000 movement packets at once; reports the kick
//   malformed: sends a broken chat packet; reports how the connection ended
//   stall <seconds>: joins, then stops reading from its socket
const mc = require('minecraft-protocol');
const mineflayer = require('mineflayer');
const [mode, host, portText, name, ...rest] = process.argv.slice(2);
const port = Number(portText);
const version = '1.8.9';
const out = (o) => { process.stdout.write(JSON.stringify(o)); process.exit(0); };
const fail = (text) => { console.error(text); process.exit(1); };
const reasonText = (packet) => {
  try { const j = JSON.parse(packet.reason); return flatten(j); } catch (e) { return String(packet.reason); }
};
function flatten(c) {
  if (typeof c === 'string') return c;
  let s = c.text || '';
  for (const e of c.extra || []) s += flatten(e);
  return s;
}

function walk(seconds) {
  const bot = mineflayer.createBot({ host, port, username: name, version, auth: 'offline' });
  const res = { spawned: false, chunks: 0, distance: 0, walked: false, kicked: null, ended_early: false };
  let start = null;
  bot.on('chunkColumnLoad', () => { res.chunks += 1; });
  bot.on('kicked', (r) => { res.kicked = String(r); });
  bot.on('end', () => { if (!res.done) { res.ended_early = true; out(res); } });
  bot.once('spawn', () => {
    res.spawned = true;
    start = bot.entity.position.clone();
    bot.setControlState('forward', true);
    const began = Date.now();
    const check = setInterval(() => {
      const p = bot.entity.position;
      const d = Math.hypot(p.x - start.x, p.z - start.z);
      res.distance = Math.max(res.distance, d);
      if (d >= 10 || Date.now() - began > 20000) {
        bot.setControlState('forward', false);
        res.walked = d >= 10;
        clearInterval(check);
      }
    }, 100);
    setTimeout(() => { res.done = true; bot.quit(); setTimeout(() => out(res), 300); }, seconds * 1000);
  });
  setTimeout(() => fail('walk timed out'), (seconds + 40) * 1000);
}

function pair(name2) {
  const res = { a_sees_b: false, b_sees_a: false };
  const a = mineflayer.createBot({ host, port, username: name, version, auth: 'offline' });
  a.once('spawn', () => {
    const b = mineflayer.createBot({ host, port, username: name2, version, auth: 'offline' });
    b.once('spawn', () => {
      setTimeout(() => {
        res.b_sees_a = Object.keys(b.players).includes(name);
        res.a_sees_b = Object.keys(a.players).includes(name2);
        b.quit();
        setTimeout(() => {
          res.a_sees_b_after_quit = Object.keys(a.players).includes(name2);
          a.quit();
          setTimeout(() => out(res), 200);
        }, 1000);
      }, 1500);
    });
  });
  setTimeout(() => fail('pair timed out'), 40000);
}

function client() {
  const c = mc.createClient({ host, port, username: name, version, auth: 'offline', keepAlive: mode !== 'nokeepalive' });
  // A write into a socket the server has closed is expected here; the kick or the end is what counts.
  c.on('error', (e) => { c.lastError = String(e && e.code ? e.code : e); });
  return c;
}

function order() {
  const c = client();
  const names = [];
  c.on('packet', (data, meta) => {
    if (meta.state !== 'play' && meta.name !== 'success') return;
    if (names.length < 400) names.push(meta.name);
    if (meta.name === 'playerlist_header') { c.end(); out({ names }); }
  });
  setTimeout(() => out({ names, timed_out: true }), 20000);
}

function waitKick(after) {
  const c = client();
  const began = Date.now();
  c.on('packet', (data, meta) => {
    if (meta.name === 'kick_disconnect') out({ reason: reasonText(data), seconds: (Date.now() - began) / 1000 });
  });
  c.on('end', () => setTimeout(() => out({ reason: null, ended: true, seconds: (Date.now() - began) / 1000 }), 200));
  c.once('position', () => after(c));
  setTimeout(() => out({ reason: null, timed_out: true }), 90000);
}

function stall(seconds) {
  const c = client();
  c.once('position', () => {
    process.stdout.write('joined\n');
    c.socket.pause();
    setTimeout(() => process.exit(0), seconds * 1000);
  });
  c.on('end', () => { process.stdout.write('ended\n'); });
  setTimeout(() => process.exit(2), (seconds + 30) * 1000);
}

switch (mode) {
  case 'walk': walk(Number(rest[0] || 5)); break;
  case 'pair': pair(rest[0]); break;
  case 'order': order(); break;
  case 'nokeepalive': waitKick(() => {}); break;
  case 'flood':
    waitKick((c) => { for (let i = 0; i < 2000; i++) c.write('flying', { onGround: true }); });
    break;
  case 'malformed':
    waitKick((c) => { c.writeRaw(Buffer.from([0x01, 0xff, 0xff, 0xff, 0xff, 0x0f])); });
    break;
  case 'stall': stall(Number(rest[0] || 10)); break;
  default: fail('unknown mode ' + mode);
}
