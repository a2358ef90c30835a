// One minecraft-protocol client of each given version joins at once, and each
// reports whether it spawned, how many chunk columns it got and every error its
// library raised (a packet it could not parse among them). After the mark
// "joined" the script waits for "checked", then all leave. Clients are named
// S<version> (dots as underscores), or <prefix><version> after --prefix.
// Usage: node versions-sweep.js <host> <port> [--prefix <prefix>] <version>...
const kit = require('./live-kit');

const prefixed = kit.args[0] === '--prefix';
const prefix = prefixed ? kit.args[1] : 'S';
const versions = prefixed ? kit.args.slice(2) : kit.args;
kit.limit(240000, `clients of ${versions.join(', ')} joining`);

// Each version's packet codecs, compiled before any client connects. Compiled
// on the way in, one after another in this one process, they keep every other
// connection unread for seconds on a busy machine: long enough for the
// server's login waits to end a client that has not even read its login
// success yet.
function compileCodecs() {
  const mc = require('minecraft-protocol');
  const minecraftData = require('minecraft-data');
  for (const v of versions) {
    const data = minecraftData(v);
    for (const state of ['login', 'configuration', 'play']) {
      if (!data.protocol[state]) continue;
      const o = { version: data.version.minecraftVersion, state };
      mc.createSerializer(o);
      mc.createDeserializer(o);
    }
  }
}

async function main() {
  compileCodecs();
  const seen = {};
  const clients = versions.map((v) => {
    const name = `${prefix}${v.replace(/\./g, '_')}`;
    const c = kit.client(name, { version: v });
    const s = { version: v, chunks: 0, errors: [] };
    c.on('map_chunk', () => { s.chunks++; });
    c.on('error', (e) => s.errors.push(String(e && e.message ? e.message : e)));
    seen[name] = s;
    return [name, c];
  });
  await kit.until(() => clients.every(([name, c]) => c.spawned && seen[name].chunks > 0), 60000,
    () => `every client spawned with chunks: ${clients.filter(([n, c]) => !(c.spawned && seen[n].chunks > 0)).map(([n]) => n).join(', ')}`);
  for (const [name, c] of clients) seen[name].spawned = c.spawned;
  kit.mark('joined');
  await kit.signal('checked', 30000);
  kit.done(seen);
}

main().catch((e) => kit.fail(e && e.stack ? e.stack : String(e)));
