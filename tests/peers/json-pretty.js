// Reads JSON on standard input and writes it back as JSON.stringify(v, null, 2),
// the reference layout of the server's pretty state files.
'use strict';
let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (c) => { input += c; });
process.stdin.on('end', () => {
  process.stdout.write(JSON.stringify(JSON.parse(input), null, 2));
});
