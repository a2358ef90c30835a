// Logs in with minecraft-protocol and prints what the server answered as JSON:
// {"success":{uuid,username}} or {"disconnect":reason}, plus the server-id hash
// the client computed from the key exchange ("hash"), when there was one.
// Usage: node auth-login.js <host> <port> <username> [version] [plain] [fake-host]
//   plain: keep reading unencrypted after the encryption answer, to see a
//          refusal the server sends before it knows the shared secret
//   fake-host: the handshake's server-address text (as a proxy would write it), '|' for NUL
const crypto = require('crypto');
const mc = require('minecraft-protocol');
const { mcHexDigest } = require('yggdrasil/src/utils');
const [host, port, username, version, plain, fakeHost] = process.argv.slice(2);
const out = {};
const options = { host, port: Number(port), username, version: version || '1.8.9', auth: 'offline' };
if (fakeHost) options.fakeHost = fakeHost.replace(/\|/g, '\0');
const client = mc.createClient(options);
let publicKey = null;
client.once('encryption_begin', (packet) => { publicKey = packet.publicKey; out.encrypted = true; });
const setEncryption = client.setEncryption.bind(client);
client.setEncryption = (secret) => {
  const sha = crypto.createHash('sha1');
  sha.update(''); sha.update(secret); sha.update(publicKey);
  out.hash = mcHexDigest(sha.digest());
  if (plain !== 'plain') setEncryption(secret);
};
const finish = () => { process.stdout.write(JSON.stringify(out)); process.exit(0); };
client.on('success', (p) => { out.success = { uuid: p.uuid, username: p.username }; });
// Behind a proxy the skin arrives with the player's own tab-list entry.
client.on('player_info', (p) => {
  for (const e of p.data || []) {
    if (out.success && e.uuid === out.success.uuid && e.name !== undefined) { out.properties = e.properties || []; finish(); }
  }
});
client.on('disconnect', (p) => { out.disconnect = p.reason; finish(); });
client.on('kick_disconnect', (p) => { out.disconnect = p.reason; finish(); });
client.on('end', () => finish());
client.on('error', (e) => { out.error = String(e && e.message ? e.message : e); });
setTimeout(() => { out.timeout = true; finish(); }, 20000);
