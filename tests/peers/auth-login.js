// Logs in with minecraft-protocol and reports what the server answered:
// {"success":{uuid,username}} or {"disconnect":reason}, plus the server-id hash
// the client computed from the key exchange ("hash"), when there was one.
// A login that succeeds ends once the client has spawned and seen its own
// tab-list entry (its skin: "properties").
// Usage: node auth-login.js <host> <port> <username> [version] [plain] [fake-host]
//   plain: keep reading unencrypted after the encryption answer, to see a
//          refusal the server sends before it knows the shared secret
//   fake-host: the handshake's server-address text (as a proxy would write it), '|' for NUL
const crypto = require('crypto');
const { mcHexDigest } = require('yggdrasil/src/utils');
const kit = require('./live-kit');

const [username, version, plain, fakeHost] = kit.args;
const out = {};
const options = { version: version || '1.8.9', refusable: true };
if (fakeHost) options.fakeHost = fakeHost.replace(/\|/g, '\0');
const client = kit.client(username, options);
let publicKey = null;
client.once('encryption_begin', (packet) => { publicKey = packet.publicKey; out.encrypted = true; });
const setEncryption = client.setEncryption.bind(client);
client.setEncryption = (secret) => {
  const sha = crypto.createHash('sha1');
  sha.update(''); sha.update(secret); sha.update(publicKey);
  out.hash = mcHexDigest(sha.digest());
  if (plain !== 'plain') setEncryption(secret);
};
const finish = () => kit.done(out);
const joined = () => { if (client.spawned && out.properties) finish(); };
client.on('success', (p) => { out.success = { uuid: p.uuid, username: p.username }; });
client.on('player_info', (p) => {
  for (const e of p.data || []) {
    // From 1.19.3 the entry's profile is a field of its own.
    const profile = e.player || e;
    if (out.success && e.uuid === out.success.uuid && profile.name !== undefined) { out.properties = profile.properties || []; joined(); }
  }
});
client.on('position', () => setImmediate(joined));
client.on('disconnect', (p) => { out.disconnect = p.reason; finish(); });
client.on('kick_disconnect', (p) => { out.disconnect = p.reason; finish(); });
client.on('end', () => finish());
client.on('error', (e) => { out.error = String(e && e.message ? e.message : e); });
kit.limit(20000, `${username} logging in`);
