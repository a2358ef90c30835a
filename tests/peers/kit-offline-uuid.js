// Prints, one per line, the offline UUID minecraft-protocol's server gives
// each player name read from standard input (one UTF-8 name per line).
'use strict'
const path = require('path')
const uuid = require(path.join(__dirname, 'node_modules/minecraft-protocol/src/datatypes/uuid'))

let input = ''
process.stdin.setEncoding('utf8')
process.stdin.on('data', (chunk) => { input += chunk })
process.stdin.on('end', () => {
  const names = input.split('\n')
  if (names.length && names[names.length - 1] === '') names.pop()
  for (const name of names) process.stdout.write(uuid.nameToMcOfflineUUID(name) + '\n')
})
