// Reads one item NBT document (hex on standard input) with prismarine-nbt's
// big-endian reader and prints the root name, then one line per leaf:
// path=type:value, compound keys sorted, list elements by index.
'use strict'
const path = require('path')
const nbt = require(path.join(__dirname, 'node_modules/prismarine-nbt'))

let input = ''
process.stdin.setEncoding('utf8')
process.stdin.on('data', (chunk) => { input += chunk })
process.stdin.on('end', () => {
  const buffer = Buffer.from(input.trim(), 'hex')
  const parsed = nbt.parseUncompressed(buffer, 'big')
  const out = ['root=' + JSON.stringify(parsed.name)]
  const walk = (tag, at) => {
    if (tag.type === 'compound') {
      for (const key of Object.keys(tag.value).sort()) walk(tag.value[key], at + '.' + key)
    } else if (tag.type === 'list') {
      tag.value.value.forEach((v, i) => walk({ type: tag.value.type, value: v }, at + '[' + i + ']'))
      if (tag.value.value.length === 0) out.push(at + '=list:' + tag.value.type)
    } else {
      out.push(at + '=' + tag.type + ':' + JSON.stringify(tag.value))
    }
  }
  walk(parsed, '')
  process.stdout.write(out.join('\n') + '\n')
})
