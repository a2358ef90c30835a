// The kit's mineflayer bots on a busy process, against a stand-in server on
// port 0 that answers each login at once with the whole 1.8.9 join
// (compression, login success, Join Game, Update Health), then sends chunk
// columns, a position and keep-alives. The process does 30 ms of work every
// 35 ms, as a peer driving many bots on a loaded machine does, and each next
// bot starts from within a packet of the one before, as scripts go on.
// Usage: node kit-busy-join.js <host> <port> <tries> (the address is unused).
// Each of <tries> bots, one after another, must spawn; result: { spawned }.
'use strict';

const net = require('net');
const zlib = require('zlib');
const kit = require('./live-kit');

const tries = Number(kit.args[0] || 30);
const threshold = 256;

const varint = (n) => {
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return Buffer.from(out);
};
const text = (s) => Buffer.concat([varint(Buffer.byteLength(s)), Buffer.from(s)]);
const frame = (body) => Buffer.concat([varint(body.length), body]);
const packed = (packet) => (packet.length >= threshold
  ? frame(Buffer.concat([varint(packet.length), zlib.deflateSync(packet)]))
  : frame(Buffer.concat([varint(0), packet])));
const int32 = (v) => { const b = Buffer.alloc(4); b.writeInt32BE(v); return b; };
const float32 = (v) => { const b = Buffer.alloc(4); b.writeFloatBE(v); return b; };

const join = Buffer.concat([
  frame(Buffer.concat([varint(3), varint(threshold)])),
  packed(Buffer.concat([varint(2), text('00000000-0000-3000-8000-000000000001'), text('Bravo')])),
  packed(Buffer.concat([varint(1), Buffer.from([0, 0, 0, 7, 1, 0, 1, 20]), text('flat'), Buffer.from([0])])),
  packed(Buffer.concat([varint(6), float32(20), varint(20), float32(20)])),
]);
const sections = Buffer.alloc(12544);
for (let i = 0; i < 8192; i += 2) sections[i] = 0x70;
const column = (x) => packed(Buffer.concat([varint(0x21), int32(x), int32(0), Buffer.from([1, 0, 1]),
  varint(sections.length), sections]));
const position = () => {
  const p = Buffer.alloc(33);
  p.writeDoubleBE(0.5, 0);
  p.writeDoubleBE(65, 8);
  p.writeDoubleBE(0.5, 16);
  return packed(Buffer.concat([varint(8), p]));
};

const server = net.createServer((socket) => {
  socket.on('error', () => {});
  socket.once('data', () => {
    socket.write(join);
    setTimeout(() => {
      if (socket.destroyed) return;
      for (let x = 0; x < 10; x++) socket.write(column(x));
      socket.write(position());
      let k = 0;
      const alive = setInterval(() => {
        if (socket.destroyed || ++k > 8) return clearInterval(alive);
        socket.write(packed(Buffer.concat([varint(0), varint(40 + k)])));
      }, 20);
    }, 20);
  });
});

server.listen(0, '127.0.0.1', async () => {
  kit.limit(tries * 10000, `${tries} joins on a busy process`);
  const port = server.address().port;
  setInterval(() => { const t = Date.now(); while (Date.now() - t < 30); }, 35);
  let spawned = 0;
  for (let i = 0; i < tries; i++) {
    const b = kit.bot(`Bravo${i}`, { port, hideErrors: true });
    let alive = 0;
    const kept = new Promise((resolve) => {
      b._client.on('keep_alive', () => { if (++alive === 8) resolve(); });
    });
    await kit.joined(b, 10000);
    spawned += 1;
    await kept;
    b.quit();
  }
  kit.done({ spawned });
});
