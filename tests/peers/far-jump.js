// A raw 1.8.9 client that, once the test says "jump", jumps to a random place
// within ±2.9e7 blocks every 100 ms for the given seconds, then goes back to
// its spawn and stands there (a position a second) until the test says "done".
// Marks: "standing" after the spawn, "stopped" when the jumping is over.
// Usage: node far-jump.js <host> <port> <name> <seconds>
const kit = require('./live-kit');

const [name, secondsText] = kit.args;
const seconds = Number(secondsText);
const res = { jumps: 0, chunks: 0, kicked: null };
const c = kit.client(name);
let spawn = null;
c.on('position', (p) => { if (!spawn) spawn = { x: p.x, y: p.y, z: p.z }; });
c.on('map_chunk', () => { res.chunks += 1; });
c.on('map_chunk_bulk', (p) => { res.chunks += (p.meta || []).length; });
c.on('kick_disconnect', (p) => { res.kicked = kit.text(p.reason); });
kit.limit(seconds * 1000 + 150000, `${name} jumping for ${seconds} s and standing again`);

(async () => {
  await kit.joined(c);
  await kit.until(() => spawn !== null, 10000, `${name}'s spawn position`);
  const stand = () => c.write('position', { ...spawn, onGround: true });
  let idle = setInterval(stand, 1000);
  kit.mark('standing');
  await kit.signal('jump');
  clearInterval(idle);
  const until = Date.now() + seconds * 1000;
  while (Date.now() < until && !res.kicked) {
    const x = (Math.random() * 2 - 1) * 2.9e7;
    const z = (Math.random() * 2 - 1) * 2.9e7;
    c.write('position', { x, y: spawn.y, z, onGround: true });
    res.jumps += 1;
    await kit.sleep(100);
  }
  stand();
  idle = setInterval(stand, 1000);
  kit.mark('stopped');
  await kit.signal('done', 120000);
  clearInterval(idle);
  kit.done(res);
})();
