// Server-list ping through minecraft-protocol: reports the status answer.
// Usage: node server-ping.js <host> <port> <version>
//        node server-ping.js <host> <port> <version> <version>...: one ping per
//        version in turn, reported as {version: {protocol, answer}}, protocol
//        being the number the client sent
const kit = require('./live-kit');

const versions = kit.args;
const ping = (version) => new Promise((resolve) => {
  kit.mc.ping({ host: kit.host, port: kit.port, version }, (err, res) => {
    if (err) kit.fail(`the ping of ${kit.host}:${kit.port} at ${version} failed: ${err && err.message ? err.message : err}`);
    else resolve(res);
  });
});

async function main() {
  if (versions.length === 1) return kit.done(await ping(versions[0]));
  const data = require('minecraft-data');
  const out = {};
  for (const v of versions) out[v] = { protocol: data(v).version.version, answer: await ping(v) };
  return kit.done(out);
}

kit.limit(10000 + 2000 * versions.length, 'the status answers');
main();
