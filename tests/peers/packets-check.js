// Cross-checks the C++ packet codec against minecraft-protocol's 1.8.9 codec.
//
// node packets-check.js decode   reads JSON lines {state, direction, hex, name, expect}:
//   hex is the packet id VarInt and the body; direction is toClient or toServer.
//   Prints one JSON line per input: {ok, name, params, error}. ok means the
//   packet parsed to the given name, every byte was consumed and every field
//   named in expect equals the parsed one (fields not named are not compared).
// node packets-check.js encode   reads JSON lines {state, direction, name, params}
//   and prints {hex} (id VarInt and body) or {error}.
'use strict'
const path = require('path')
const mc = require(path.join(__dirname, 'node_modules', 'minecraft-protocol'))

const VERSION = '1.8.9'
const codecs = new Map()

function codec (kind, state, direction) {
  const key = `${kind}:${state}:${direction}`
  if (!codecs.has(key)) {
    // A deserializer for toServer packets is the server's (isServer true);
    // a serializer for toClient packets is the server's too.
    const isServer = kind === 'decode' ? direction === 'toServer' : direction === 'toClient'
    const make = kind === 'decode' ? mc.createDeserializer : mc.createSerializer
    codecs.set(key, make({ state, isServer, version: VERSION, noErrorLogging: true }))
  }
  return codecs.get(key)
}

// JSON-friendly form: BigInt as decimal text, buffers as hex text.
function normalise (v) {
  if (typeof v === 'bigint') return v.toString()
  if (Buffer.isBuffer(v)) return v.toString('hex')
  if (Array.isArray(v)) return v.map(normalise)
  if (v && typeof v === 'object') {
    const out = {}
    for (const [k, x] of Object.entries(v)) if (x !== undefined) out[k] = normalise(x)
    return out
  }
  return v
}

// Every key of `want` is present in `got` with an equal value; arrays must
// have the same length. Numbers compare by value; "i64:N" names a 64-bit value.
function matches (want, got, where, diffs) {
  if (typeof want === 'string' && want.startsWith('i64:')) {
    // The 1.8 codec reads i64 as [high, low] 32-bit halves or as a BigInt.
    let value = null
    if (Array.isArray(got) && got.length === 2) value = (BigInt(got[0]) << 32n) | BigInt(got[1] >>> 0)
    else if (got !== undefined && got !== null) value = BigInt(got)
    if (value !== null) value = BigInt.asIntN(64, value)
    if (value === null || value.toString() !== want.slice(4)) diffs.push(`${where}: want ${want.slice(4)}, got ${JSON.stringify(got)}`)
    return
  }
  if (want === null || typeof want !== 'object') {
    const same = (typeof want === 'number' || typeof got === 'number' || typeof got === 'string')
      ? String(want) === String(got) || Number(want) === Number(got)
      : want === got
    if (!same) diffs.push(`${where}: want ${JSON.stringify(want)}, got ${JSON.stringify(got)}`)
    return
  }
  if (Array.isArray(want)) {
    if (!Array.isArray(got) || got.length !== want.length) {
      diffs.push(`${where}: want ${JSON.stringify(want)}, got ${JSON.stringify(got)}`)
      return
    }
    want.forEach((w, i) => matches(w, got[i], `${where}[${i}]`, diffs))
    return
  }
  if (got === null || typeof got !== 'object') {
    diffs.push(`${where}: want object ${JSON.stringify(want)}, got ${JSON.stringify(got)}`)
    return
  }
  for (const [k, w] of Object.entries(want)) {
    if (w === '__absent__') {
      if (got[k] !== undefined) diffs.push(`${where}.${k}: want absent, got ${JSON.stringify(got[k])}`)
      continue
    }
    matches(w, got[k], `${where}.${k}`, diffs)
  }
}

function decodeLine (req) {
  const buf = Buffer.from(req.hex, 'hex')
  try {
    const parsed = codec('decode', req.state, req.direction).parsePacketBuffer(buf)
    const params = normalise(parsed.data.params)
    const diffs = []
    if (parsed.data.name !== req.name) diffs.push(`name: want ${req.name}, got ${parsed.data.name}`)
    if (parsed.metadata.size !== buf.length) diffs.push(`consumed ${parsed.metadata.size} of ${buf.length} bytes`)
    matches(req.expect || {}, params, 'params', diffs)
    return { ok: diffs.length === 0, name: parsed.data.name, params, error: diffs.join('; ') }
  } catch (e) {
    return { ok: false, error: String(e && e.message ? e.message : e) }
  }
}

// Inputs may give i64 fields as decimal text; the serializer wants BigInt.
function reviveI64 (v) {
  if (typeof v === 'string' && /^i64:-?\d+$/.test(v)) return BigInt(v.slice(4))
  if (typeof v === 'string' && /^buf:[0-9a-f]*$/.test(v)) return Buffer.from(v.slice(4), 'hex')
  if (Array.isArray(v)) return v.map(reviveI64)
  if (v && typeof v === 'object') {
    const out = {}
    for (const [k, x] of Object.entries(v)) out[k] = reviveI64(x)
    return out
  }
  return v
}

function encodeLine (req) {
  try {
    const buf = codec('encode', req.state, req.direction).createPacketBuffer({ name: req.name, params: reviveI64(req.params) })
    return { hex: buf.toString('hex') }
  } catch (e) {
    return { error: String(e && e.message ? e.message : e) }
  }
}

const mode = process.argv[2]
let input = ''
process.stdin.setEncoding('utf8')
process.stdin.on('data', (c) => { input += c })
process.stdin.on('end', () => {
  const out = []
  for (const line of input.split('\n')) {
    if (!line.trim()) continue
    const req = JSON.parse(line)
    out.push(JSON.stringify(mode === 'encode' ? encodeLine(req) : decodeLine(req)))
  }
  process.stdout.write(out.join('\n') + '\n')
})
