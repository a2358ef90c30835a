// Server-list ping through minecraft-protocol: reports the status answer.
// Usage: node server-ping.js <host> <port> <version>
const kit = require('./live-kit');

const [version] = kit.args;
kit.mc.ping({ host: kit.host, port: kit.port, version }, (err, res) => {
  if (err) kit.fail(`the ping of ${kit.host}:${kit.port} failed: ${err && err.message ? err.message : err}`);
  else kit.done(res);
});
kit.limit(10000, 'the status answer');
