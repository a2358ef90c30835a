// Three real 1.8.9 clients behind a (simulated) BungeeCord proxy on a server
// with the owner-join announcer and the example plug-in, printing what they
// saw as JSON.
// Usage: node announcer-example-bots.js <host> <port> <alpha-uuid> <bravo-uuid> <charlie-uuid> [names]
//   Bravo joins first and watches Alpha (listed by UUID) and Charlie (listed
//   by name only, which an offline server does not trust) join. After the
//   test's "ready" barrier Bravo, an operator, types /hub, then /bcinfo and
//   answers the proxy's GetServer and GetServers as a forged proxy would,
//   with control characters in the names, then /welcome; Charlie digs the
//   bedrock under his feet. With "names" (a server that trusts offline names)
//   Bravo only watches Charlie join and reports his lines.
const kit = require('./live-kit');

const [, , , , alphaId, bravoId, charlieId, mode] = process.argv;

// The handshake host a proxy with IP forwarding writes: host, address, UUID.
const forwarded = (id) => ({ fakeHost: ['127.0.0.1', '127.0.0.1', id.replace(/-/g, '')].join('\0') });

// A Java DataOutput UTF string: u16 length and the bytes (no NUL here).
function utf(s) {
  const bytes = Buffer.from(s, 'utf8');
  const len = Buffer.alloc(2);
  len.writeUInt16BE(bytes.length);
  return Buffer.concat([len, bytes]);
}
function readUtf(buf, off) {
  const n = buf.readUInt16BE(off);
  return [buf.toString('utf8', off + 2, off + 2 + n), off + 2 + n];
}

async function main() {
  kit.limit(60000, 'the announcer and example round');
  const b = { lines: [], raw: [], bungee: [] };
  const c = { lines: [], blocks: [] };
  const bravo = kit.bot('Bravo', forwarded(bravoId));
  bravo._client.on('chat', (p) => {
    b.lines.push(kit.text(p.message));
    b.raw.push(p.message);
  });
  bravo._client.on('custom_payload', (p) => {
    if (p.channel !== 'BungeeCord') return;
    const data = Buffer.from(p.data);
    const parts = [];
    for (let off = 0; off < data.length;) {
      const [s, next] = readUtf(data, off);
      parts.push(s);
      off = next;
    }
    b.bungee.push(parts);
  });
  await kit.joined(bravo);
  if (mode === 'names') {
    const late = kit.bot('Charlie', forwarded(charlieId));
    await kit.joined(late);
    await kit.until(() => b.lines.includes('Charlie is listed by name'), 10000, "Charlie's announcement at Bravo");
    return kit.done({ bravo: { lines: b.lines } });
  }
  const alpha = kit.bot('Alpha', forwarded(alphaId));
  await kit.joined(alpha);
  const charlie = kit.bot('Charlie', forwarded(charlieId));
  charlie._client.on('chat', (p) => c.lines.push(kit.text(p.message)));
  charlie._client.on('block_change', (p) => c.blocks.push({ ...p.location, type: p.type }));
  await kit.joined(charlie);
  // Charlie's join comes after Alpha's: once its line is in, Alpha's would be.
  await kit.until(() => b.lines.includes('Charlie joined the server!'), 10000, "Charlie's join line at Bravo");

  await Promise.all([kit.barrier(bravo, 'ready'), kit.barrier(charlie, 'ready')]);
  const ask = async (command, pred, what) => {
    const from = b.lines.length;
    bravo.chat(command);
    await kit.until(() => b.lines.slice(from).some(pred), 10000, what);
    return b.lines.slice(from).find(pred);
  };
  b.hub = await ask('/hub', (l) => l.startsWith('Connecting you'), 'the /hub answer');
  await kit.until(() => b.bungee.some((m) => m[0] === 'Connect'), 10000, "the hub's Connect at Bravo");
  b.bcinfo = await ask('/bcinfo', (l) => l.startsWith('Requested'), 'the /bcinfo answer');
  await kit.until(() => b.bungee.some((m) => m[0] === 'GetServer') && b.bungee.some((m) => m[0] === 'GetServers'),
    10000, 'the GetServer and GetServers requests at Bravo');
  const from = b.lines.length;
  bravo._client.write('custom_payload', {
    channel: 'BungeeCord',
    data: Buffer.concat([utf('GetServer'), utf('Orvane\u001b[2J\u0007-\u0085Lobby\u009b')]),
  });
  bravo._client.write('custom_payload', {
    channel: 'BungeeCord',
    data: Buffer.concat([utf('GetServers'), utf('lobby, dz\u0001_amber')]),
  });
  await kit.until(() => b.lines.slice(from).some((l) => l.startsWith('Proxy server list')), 10000,
    'the proxy answers shown at Bravo');
  b.answers = b.lines.slice(from).filter((l) => l.startsWith('Current') || l.startsWith('Proxy'));
  const welcomeFrom = b.raw.length;
  await ask('/welcome', (l) => l.startsWith('[Orvane] '), 'the /welcome banner');
  b.welcome = JSON.parse(b.raw.slice(welcomeFrom).find((m) => kit.text(m).startsWith('[Orvane] ')));

  // Charlie is in creative mode: a start-digging packet breaks at once.
  const under = charlie.entity.position.floored().offset(0, -1, 0);
  c.under = { x: under.x, y: under.y, z: under.z, type: charlie.blockAt(under).type };
  const blocksFrom = c.blocks.length;
  charlie._client.write('block_dig', { status: 0, location: under, face: 1 });
  await kit.until(() => c.lines.some((l) => l.includes('Bedrock is protected')), 10000, "Charlie's refusal");
  await kit.until(() => c.blocks.slice(blocksFrom).some((p) => p.x === under.x && p.y === under.y && p.z === under.z),
    10000, 'the bedrock put back at Charlie');
  c.after = charlie.blockAt(under).type;
  kit.mark('dug');
  await kit.barrier(charlie, 'done');
  kit.done({ bravo: b, charlie: c });
}

main();
