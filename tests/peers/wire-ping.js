'use strict'
// Pings a server with minecraft-protocol's server-list ping as a 1.8.9
// client and prints what it understood of the status answer.
//   node wire-ping.js <port>
const mc = require('minecraft-protocol')

const port = parseInt(process.argv[2], 10)
mc.ping({ host: '127.0.0.1', port, version: '1.8.9', noPongTimeout: 5000 })
  .then((data) => {
    const gotPong = typeof data.latency === 'number'
    delete data.latency
    process.stdout.write(JSON.stringify({ data, gotPong }))
  })
  .catch((err) => {
    console.error(String(err))
    process.exit(1)
  })
