// Clients that misbehave in the configuration phase: one sends a packet the
// phase cannot decode, one sends more packets than the phase allows, one sends a
// keep-alive answer nobody asked for, one never acknowledges the finish, and a
// well-behaved one joins beside them. From 1.20.5 one more never answers the
// known-packs offer, and one answers it with the core pack and reports which
// registry entries still came with data.
// Reports per client the last packet it was sent, as text (the client library
// acknowledges the finish at once and reads the disconnect that follows it as a
// play packet, so its bytes are reported rather than its parse), and whether it
// spawned.
// Usage: node config-phase.js <host> <port> <version>
const kit = require('./live-kit');

const version = kit.args[0];
// From 1.20.5 the serverbound ids of keep-alive and pong move up by one.
const newer = require('minecraft-data')(version).version.version >= 766;
kit.limit(60000, `configuration-phase clients of ${version}`);

// A client that writes `raw` (id and payload buffers) as soon as it enters configuration.
function misbehaving(name, packets, silent = false, quiet = null) {
  const c = kit.client(name, { refusable: true, version });
  const seen = { last: null, spawned: false, ended: false };
  c.on('state', (state) => {
    if (state !== 'configuration') return;
    // Whole packets as they leave the frame reader, before any parse.
    (c.decompressor || c.splitter).on('data', (buffer) => { seen.last = buffer.toString('utf8'); });
    for (const p of packets) c.writeRaw(p);
    // The library registers its finish answer right after this event.
    if (silent) setImmediate(() => c.removeAllListeners('finish_configuration'));
    if (quiet) setImmediate(() => { c.removeAllListeners('select_known_packs'); quiet(c); });
  });
  c.once('position', () => { seen.spawned = true; });
  c.on('end', (r) => { seen.ended = r || true; });
  return seen;
}

async function main() {
  const pong = Buffer.from([newer ? 0x05 : 0x04, 0, 0, 0, 7]);
  const results = {
    Malformed: misbehaving('Malformed', [Buffer.from([0x00, 0x05, 0x65])]),
    Flooder: misbehaving('Flooder', Array.from({ length: 70 }, () => pong)),
    Stray: misbehaving('Stray', [Buffer.from([newer ? 0x04 : 0x03, 0, 0, 0, 0, 0, 0, 0, 9])]),
    Silent: misbehaving('Silent', [], true),
  };
  if (newer) {
    results.Unanswering = misbehaving('Unanswering', [], false, () => {});
    const knowing = { withData: [], entries: 0 };
    results.Knowing = misbehaving('Knowing', [], false, (c) => {
      c.once('select_known_packs', (p) => c.write('select_known_packs', { packs: p.packs }));
      c.on('registry_data', (p) => {
        for (const e of p.entries || []) {
          knowing.entries++;
          if (e.value !== undefined && e.value !== null) knowing.withData.push(`${p.id} ${e.key}`);
        }
      });
    });
    results.Knowing.registries = knowing;
  }
  const good = kit.client('Steady', { version });
  await kit.joined(good);
  await kit.until(() => Object.values(results).every((r) => r.ended || r.spawned), 20000,
    () => `every misbehaving client ended: ${JSON.stringify(results)}`);
  results.Steady = { spawned: good.spawned };
  kit.done(results);
}

main();
