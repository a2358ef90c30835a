// One player joins while the test keeps the server's pre-login slots full of
// idle sockets. Usage: node flood-join.js <host> <port> <name>.
// Result: { joined } once the client has spawned.
'use strict';

const kit = require('./live-kit');

const name = kit.args[0] || 'Newcomer';
kit.limit(20000, `the join of ${name}`);
const c = kit.client(name);
kit.joined(c).then(() => {
  c.end();
  kit.done({ joined: name });
});
