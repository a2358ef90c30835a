// Prints the versions of the installed peer libraries as one JSON object.
const names = ['minecraft-protocol', 'mineflayer', 'prismarine-nbt', 'prismarine-chat',
  'prismarine-chunk', 'prismarine-provider-anvil', 'smol-toml']
const out = {}
const fs = require('fs')
const path = require('path')
for (const n of names) {
  const file = path.join(__dirname, 'node_modules', n, 'package.json')
  out[n] = JSON.parse(fs.readFileSync(file, 'utf8')).version
}
out.node = process.versions.node
process.stdout.write(JSON.stringify(out))
