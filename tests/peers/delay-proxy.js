// A loopback proxy to a server at host:port that delays each direction by
// half of a round trip drawn from [low, high] ms, keeping the byte order:
// clients behind it play as over a slow network.
'use strict';

const net = require('net');

function delayProxy(host, port, low, high) {
  return new Promise((resolve) => {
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
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { delayProxy };
