// Server-list ping through minecraft-protocol: prints the status answer as JSON.
// Usage: node srvb-ping.js <host> <port> <version>
const mc = require('minecraft-protocol');
const [host, port, version] = process.argv.slice(2);
mc.ping({ host, port: Number(port), version }, (err, res) => {
  if (err) {
    console.error(String(err && err.message ? err.message : err));
    process.exit(1);
  }
  process.stdout.write(JSON.stringify(res));
  process.exit(0);
});
setTimeout(() => { console.error('ping timed out'); process.exit(2); }, 10000);
