// A loopback proxy to a server at host:port that delays each direction by
// half of a round trip drawn from [low, high] ms, keeping the byte order:
// clients behind it play as over a slow network. The proxies run in a
// process of their own, as a network runs apart from its clients: a stall
// of the clients' process does not hold back what they sent before it, to
// let it go out with what they send after.
'use strict';

const net = require('net');

function listen(host, port, low, high, ready) {
  const server = net.createServer((down) => {
    const up = net.connect(port, host);
    down.setNoDelay(true);
    up.setNoDelay(true);
    // One queue a direction, written in order by one timer at a time.
    const pipe = (from, to) => {
      const queue = [];
      let last = 0;
      let timer = null;
      let closed = false;
      const pump = () => {
        timer = null;
        while (queue.length && queue[0].at <= Date.now()) {
          const { data } = queue.shift();
          if (!to.destroyed) to.write(data);
        }
        if (queue.length) timer = setTimeout(pump, queue[0].at - Date.now());
        else if (closed) to.destroy();
      };
      from.on('data', (d) => {
        last = Math.max(Date.now() + (low + Math.random() * (high - low)) / 2, last);
        queue.push({ at: last, data: d });
        if (!timer) timer = setTimeout(pump, queue[0].at - Date.now());
      });
      from.on('close', () => {
        closed = true;
        if (!timer && !queue.length) to.destroy();
      });
      from.on('error', () => {});
    };
    pipe(down, up);
    pipe(up, down);
  });
  server.listen(0, '127.0.0.1', () => ready(server));
  return server;
}

// The proxies' process: opens and closes proxies as its parent asks, and
// ends with its parent.
if (require.main === module) {
  const servers = new Map();
  process.on('message', (m) => {
    if (m.open !== undefined) {
      servers.set(m.open, listen(m.host, m.port, m.low, m.high,
        (s) => process.send({ opened: m.open, port: s.address().port })));
    } else if (m.close !== undefined && servers.has(m.close)) {
      servers.get(m.close).close();
      servers.delete(m.close);
    }
  });
  process.on('disconnect', () => process.exit(0));
}

let child = null;
let next = 0;
const waiting = new Map();

function proxies() {
  if (child) return child;
  child = require('child_process').fork(__filename, [], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
  child.on('message', (m) => {
    const done = waiting.get(m.opened);
    waiting.delete(m.opened);
    if (done) done(m.port);
  });
  // Its channel alone keeps no script alive.
  child.unref();
  child.channel.unref();
  return child;
}

// Resolves with the proxy: its address() gives the port to connect to,
// close() stops it taking connections.
function delayProxy(host, port, low, high) {
  const id = next;
  next += 1;
  const c = proxies();
  return new Promise((resolve) => {
    waiting.set(id, (p) => resolve({
      address: () => ({ address: '127.0.0.1', port: p }),
      close: () => { if (c.connected) c.send({ close: id }); },
    }));
    c.send({ open: id, host, port, low, high });
  });
}

module.exports = { delayProxy };
