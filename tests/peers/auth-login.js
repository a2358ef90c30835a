// Logs in with minecraft-protocol and prints what the server answered as JSON:
// {"success":{uuid,username}} or {"disconnect":reason}, plus the server-id hash
// the client computed from the key exchange ("hash"), when there was one.
// Usage: node auth-login.js <host> <port> <username> [version]
const crypto = require('crypto');
const mc = require('minecraft-protocol');
const { mcHexDigest } = require('yggdrasil/src/utils');
const [host, port, username, version] = process.argv.slice(2);
const out = {};
const client = mc.createClient({ host, port: Number(port), username, version: version || '1.8.9', auth: 'offline' });
let publicKey = null;
client.once('encryption_begin', (packet) => { publicKey = packet.publicKey; out.encrypted = true; });
const setEncryption = client.setEncryption.bind(client);
client.setEncryption = (secret) => {
  const sha = crypto.createHash('sha1');
  sha.update(''); sha.update(secret); sha.update(publicKey);
  out.hash = mcHexDigest(sha.digest());
  setEncryption(secret);
};
const finish = () => { process.stdout.write(JSON.stringify(out)); process.exit(0); };
client.on('success', (p) => { out.success = { uuid: p.uuid, username: p.username }; });
client.on('disconnect', (p) => { out.disconnect = p.reason; finish(); });
client.on('kick_disconnect', (p) => { out.disconnect = p.reason; finish(); });
client.on('end', () => finish());
client.on('error', (e) => { out.error = String(e && e.message ? e.message : e); });
setTimeout(() => { out.timeout = true; finish(); }, 20000);
