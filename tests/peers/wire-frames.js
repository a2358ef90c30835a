'use strict'
// Frames packets the way minecraft-protocol does (its framer, splitter,
// compressor and decompressor transforms, node's aes-128-cfb8), to check
// the server's frame codec against it.
//
//   node wire-frames.js decode <threshold> <secret hex|-> <plain byte count>
//     stdin: raw frame bytes; the bytes after the plain prefix are encrypted.
//     stdout: one line per packet: "<id> <payload hex>".
//   node wire-frames.js encode <threshold> <secret hex|-> <plain packet count>
//     stdin: lines "<id> <payload hex>"; packets after the first <count> are encrypted.
//     stdout: the frame bytes as hex.
const crypto = require('crypto')
const framing = require('minecraft-protocol/src/transforms/framing')
const compression = require('minecraft-protocol/src/transforms/compression')
const [readVarInt, writeVarInt, sizeOfVarInt] = require('protodef').types.varint

// Runs one chunk through a transform synchronously, collecting what it pushes.
function run (transform, chunk) {
  const out = []
  transform.push = (b) => { out.push(b); return true }
  let failure = null
  transform._transform(chunk, 'buffer', (err) => { failure = err })
  if (failure) throw failure
  return out
}

function readStdin () {
  return require('fs').readFileSync(0)
}

const [mode, thresholdText, secretHex, countText] = process.argv.slice(2)
const threshold = parseInt(thresholdText, 10)
const secret = secretHex === '-' ? null : Buffer.from(secretHex, 'hex')
const count = parseInt(countText, 10)

if (mode === 'decode') {
  let input = readStdin()
  if (secret) {
    const decipher = crypto.createDecipheriv('aes-128-cfb8', secret, secret)
    // Decrypt in uneven fragments: the cipher state must carry over.
    const tail = input.slice(count)
    const parts = []
    for (let i = 0; i < tail.length; i += 7) parts.push(decipher.update(tail.slice(i, i + 7)))
    input = Buffer.concat([input.slice(0, count), ...parts])
  }
  const splitter = framing.createSplitter()
  const decompressor = threshold >= 0 ? compression.createDecompressor(threshold) : null
  const lines = []
  for (const body of run(splitter, input)) {
    const packets = decompressor ? run(decompressor, body) : [body]
    for (const p of packets) {
      const { value, size } = readVarInt(p, 0)
      lines.push(`${value} ${p.slice(size).toString('hex')}`)
    }
  }
  if (splitter.buffer.length !== 0) {
    console.error(`left over ${splitter.buffer.length} bytes`)
    process.exit(2)
  }
  process.stdout.write(lines.join('\n') + '\n')
} else if (mode === 'encode') {
  const lines = readStdin().toString('utf8').split('\n').filter((l) => l.length > 0)
  const framer = framing.createFramer()
  const compressor = threshold >= 0 ? compression.createCompressor(threshold) : null
  const cipher = secret ? crypto.createCipheriv('aes-128-cfb8', secret, secret) : null
  const out = []
  lines.forEach((line, index) => {
    const [idText, hex] = line.split(' ')
    const id = parseInt(idText, 10)
    const payload = Buffer.from(hex || '', 'hex')
    const packet = Buffer.alloc(sizeOfVarInt(id) + payload.length)
    writeVarInt(id, packet, 0)
    payload.copy(packet, sizeOfVarInt(id))
    const bodies = compressor ? run(compressor, packet) : [packet]
    for (const body of bodies) {
      for (const frame of run(framer, body)) {
        out.push(cipher && index >= count ? cipher.update(frame) : frame)
      }
    }
  })
  process.stdout.write(Buffer.concat(out).toString('hex'))
} else {
  console.error('usage: wire-frames.js decode|encode <threshold> <secret hex|-> <count>')
  process.exit(1)
}
