// A stand-in peer for the kit's own tests: no server, only the reports.
// Usage: node peer-run-check.js <host> <port> <mode> [more...]
//   spawn <client>...: reports each client's spawn, then a result
//   result: a result and nothing else
//   hang: never ends
//   fail <text>: gives up with that text
//   signal <line>: reports a result once the test wrote that line
//   mark <name>: marks that name, then reports a result
//   print exit|hang: prints a line to each output as a client library would,
//     marks "printed", then exits with code 3 or never ends
const kit = require('./live-kit');

const [mode, ...rest] = kit.args;
if (mode === 'spawn') {
  rest.forEach((c, i) => kit.report({ peer: 'spawn', client: c, eid: i + 1 }));
  kit.done({ spawned: rest });
} else if (mode === 'result') {
  kit.done({ alone: true });
} else if (mode === 'hang') {
  setInterval(() => {}, 1000);
} else if (mode === 'fail') {
  kit.fail(rest.join(' '));
} else if (mode === 'mark') {
  kit.mark(rest[0]);
  kit.done({ marked: rest[0] });
} else if (mode === 'signal') {
  kit.signal(rest[0], 20000).then(() => kit.done({ heard: rest[0] }));
} else if (mode === 'print') {
  console.log('Bravo saw: TypeError in the chunk handler');
  console.error('Bravo warned: the join never finished');
  kit.mark('printed');
  if (rest[0] === 'hang') setInterval(() => {}, 1000);
  else process.exit(3);
} else {
  kit.fail('unknown mode ' + mode);
}
