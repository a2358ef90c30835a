// Reads arena files with smol-toml and prints one JSON object: file name ->
// its typed document (integers as {"i": "<decimal>"}, floats as {"f": number},
// strings, booleans, arrays and tables as they are).
//   node maps-arena-files.js <file>...
// A file that does not parse exits with status 2, naming the file.
'use strict'
const fs = require('fs')
const path = require('path')
const { parse } = require('smol-toml')

function typed (v) {
  if (typeof v === 'bigint') return { i: v.toString() }
  if (typeof v === 'number') return { f: v }
  if (typeof v === 'string' || typeof v === 'boolean') return v
  if (Array.isArray(v)) return v.map(typed)
  if (v && typeof v === 'object') {
    const out = {}
    for (const k of Object.keys(v)) out[k] = typed(v[k])
    return out
  }
  return { other: typeof v }
}

const out = {}
for (const file of process.argv.slice(2)) {
  try {
    out[path.basename(file)] = typed(parse(fs.readFileSync(file, 'utf8'), { integersAsBigInt: true }))
  } catch (e) {
    process.stderr.write(file + ': ' + String(e && e.message ? e.message : e))
    process.exit(2)
  }
}
process.stdout.write(JSON.stringify(out))
