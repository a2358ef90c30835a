// Writes the sample document with prismarine-nbt and node's zlib into the
// folder given: named root plain, gzip and zlib, and the nameless network
// form; also a decompression bomb and a document with a hostile list.
const fs = require('fs')
const path = require('path')
const zlib = require('zlib')
const nbt = require('prismarine-nbt')
const { sample } = require('./nbt-sample')

const dir = process.argv[2]
const doc = sample()
const plain = nbt.writeUncompressed(doc, 'big')
fs.writeFileSync(path.join(dir, 'peer.nbt'), plain)
fs.writeFileSync(path.join(dir, 'peer.nbt.gz'), zlib.gzipSync(plain))
fs.writeFileSync(path.join(dir, 'peer.zlib'), zlib.deflateSync(plain))
const anon = { type: 'compound', value: doc.value }
fs.writeFileSync(path.join(dir, 'peer.net'), nbt.protos.big.createPacketBuffer('anonymousNbt', anon))

// 20 MiB of zero bytes inflate from a few KiB.
const bomb = nbt.comp({ data: nbt.byteArray(new Array(20 * 1024 * 1024).fill(0)) }, '')
fs.writeFileSync(path.join(dir, 'bomb.nbt.gz'), zlib.gzipSync(nbt.writeUncompressed(bomb, 'big')))

// 200000 list elements: more nodes than the network form allows.
const wide = { type: 'compound', value: { l: nbt.list(nbt.byte(new Array(200000).fill(1))) } }
fs.writeFileSync(path.join(dir, 'wide.net'), nbt.protos.big.createPacketBuffer('anonymousNbt', wide))
console.log('written')
