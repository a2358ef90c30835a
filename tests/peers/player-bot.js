// Real 1.8.9 clients against a running server, reporting what they saw.
// Usage: node player-bot.js <host> <port> <mode> <name> [more...]
//   walk <seconds>: mineflayer bot joins, walks ten blocks, stays <seconds> (or until
//         the test writes "stop"), quits
//   pair <name2>: two bots; each must see the other in its tab list
//   order: packet names of the join burst, in order
//   nokeepalive: never answers keep-alives; reports the kick
//   flood: sends 2000 movement packets at once; reports the kick
//   malformed: sends a broken chat packet; reports how the connection ended
//   partial: sends the start of a packet, marks "partial", waits for the chat "go on"
//   stall <seconds>: joins, then stops reading from its socket until the test
//         writes "stop" (at most <seconds>)
const kit = require('./live-kit');

const [mode, name, ...rest] = kit.args;

function walk(seconds) {
  const bot = kit.bot(name);
  const res = { spawned: false, chunks: 0, distance: 0, walked: false, kicked: null, ended_early: false };
  let start = null;
  bot.on('chunkColumnLoad', () => { res.chunks += 1; });
  bot.on('kicked', (r) => { res.kicked = String(r); });
  bot.on('end', () => { if (!res.done) { res.ended_early = true; kit.done(res); } });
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
    // Staying connected this long is what the walk shows, unless the test says "stop" first.
    Promise.race([kit.sleep(seconds * 1000), kit.signal('stop', (seconds + 30) * 1000)]).then(() => {
      res.done = true;
      kit.done(res);
    });
  });
  kit.limit((seconds + 40) * 1000, `${name} walking and staying ${seconds} s`);
}

async function pair(name2) {
  kit.limit(40000, `${name} and ${name2} joining and leaving`);
  const res = {};
  const a = kit.bot(name);
  await kit.joined(a);
  const b = kit.bot(name2);
  await kit.joined(b);
  const lists = () => Object.keys(b.players).includes(name) && Object.keys(a.players).includes(name2);
  res.both_listed = await kit.within(lists, 10000);
  res.b_sees_a = Object.keys(b.players).includes(name);
  res.a_sees_b = Object.keys(a.players).includes(name2);
  b.quit();
  await kit.within(() => !Object.keys(a.players).includes(name2), 10000);
  res.a_sees_b_after_quit = Object.keys(a.players).includes(name2);
  kit.done(res);
}

function client() {
  // A write into a socket the server has closed is expected here; the kick or the end is what counts.
  return kit.client(name, { keepAlive: mode !== 'nokeepalive' });
}

function order() {
  const c = client();
  const names = [];
  c.on('packet', (data, meta) => {
    if (meta.state !== 'play' && meta.name !== 'success') return;
    if (names.length < 400) names.push(meta.name);
    if (meta.name === 'playerlist_header') { c.end(); kit.done({ names }); }
  });
  kit.limit(20000, `${name} waiting for the tab-list header`);
}

function waitKick(after) {
  const c = client();
  const began = Date.now();
  c.on('packet', (data, meta) => {
    if (meta.name === 'kick_disconnect') kit.done({ reason: kit.text(data.reason), seconds: (Date.now() - began) / 1000 });
  });
  c.on('end', () => setTimeout(() => kit.done({ reason: null, ended: true, seconds: (Date.now() - began) / 1000 }), 200));
  c.once('position', () => after(c));
  kit.limit(90000, `${name} waiting to be kicked`);
}

// Joins, stops reading from its socket, and ends when the test says "stop".
// Sends the start of a packet and no more, then waits for the test's chat "go on".
async function partial() {
  kit.limit(30000, `${name} waiting for a chat line behind its unfinished packet`);
  const c = client();
  let chat = null;
  c.on('chat', (p) => { if (kit.text(p.message).includes('go on')) chat = kit.text(p.message); });
  await kit.joined(c);
  c.socket.write(Buffer.from([0x0a, 0x01]));  // a frame of ten bytes, one of them sent
  kit.mark('partial');
  await kit.until(() => chat !== null, 20000, 'the chat line "go on"');
  kit.done({ chat });
}

function stall(seconds) {
  const c = client();
  c.once('position', () => {
    c.socket.pause();
    kit.signal('stop', seconds * 1000).then(() => kit.done({ stalled: true }));
  });
  kit.limit((seconds + 30) * 1000, `${name} stalling`);
}

switch (mode) {
  case 'walk': walk(Number(rest[0] || 5)); break;
  case 'pair': pair(rest[0]).catch(kit.fail); break;
  case 'order': order(); break;
  case 'nokeepalive': waitKick(() => {}); break;
  case 'flood':
    waitKick((c) => { for (let i = 0; i < 2000; i++) c.write('flying', { onGround: true }); });
    break;
  case 'malformed':
    waitKick((c) => { c.writeRaw(Buffer.from([0x01, 0xff, 0xff, 0xff, 0xff, 0x0f])); });
    break;
  case 'stall': stall(Number(rest[0] || 10)); break;
  case 'partial': partial().catch(kit.fail); break;
  default: kit.fail('unknown mode ' + mode);
}
