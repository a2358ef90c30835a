// Cross-checks the multi-version translator against minecraft-protocol's
// codec of each client version.
//
// node translator-check.js clientbound   reads JSON lines {protocol, hex, slot, expect,
//   state, sizes}: hex is a packet the translator wrote (id VarInt and payload) for
//   `protocol` in `state` (default play); slot the packet-id slot it meant. Prints
//   {ok, name, params, error}: ok when the packet parses as the slot's packet with
//   every byte consumed and every field of `expect` equal to the parsed one; with
//   `sizes`, also the version's registry sizes {block, item, entity_type}; with
//   `loginPacket`, minecraft-data's registry codec of the version (or null).
// node translator-check.js serverbound   reads JSON lines {protocol, name, params, state}
//   and prints {hex} (id VarInt and payload) as that version's client writes
//   the packet in `state` (default play), fields missing from params given their
//   zero value; or {error}.
'use strict'
const path = require('path')
const mc = require(path.join(__dirname, 'node_modules', 'minecraft-protocol'))
const mcData = require(path.join(__dirname, 'node_modules', 'minecraft-data'))
const { PACKET_NAMES } = require(path.join(__dirname, '..', '..', 'tools', 'tablegen', 'lib', 'checks.js'))

// The first supported version of the protocol with protocol data; only that
// version's data is loaded (loading every version costs seconds).
const versions = new Map()
function versionOf (protocol) {
  if (!versions.has(protocol)) {
    const byName = mcData.versionsByMinecraftVersion.pc
    const v = mcData.supportedVersions.pc.find((name) => {
      if (!byName[name] || byName[name].version !== protocol) return false
      const d = mcData(name)
      return d && d.protocol
    })
    if (!v) throw new Error(`no minecraft-data version for protocol ${protocol}`)
    versions.set(protocol, v)
  }
  return versions.get(protocol)
}

const codecs = new Map()
function codec (kind, protocol, state = 'play') {
  const key = `${kind}:${protocol}:${state}`
  if (!codecs.has(key)) {
    const make = kind === 'decode' ? mc.createDeserializer : mc.createSerializer
    codecs.set(key, make({ state, isServer: false, version: versionOf(protocol), noErrorLogging: true }))
  }
  return codecs.get(key)
}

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

// Every key of `want` equals the parsed value; numbers compare by value,
// floats to 1e-4, "absent" means the field is not there.
function matches (want, got, where, diffs) {
  if (want === '__absent__') {
    if (got !== undefined) diffs.push(`${where}: want absent, got ${JSON.stringify(got)}`)
    return
  }
  if (want === null || typeof want !== 'object') {
    let same = want === got || String(want) === String(got)
    if (!same && typeof want === 'number' && got !== undefined && got !== null && !isNaN(Number(got))) {
      same = Math.abs(Number(want) - Number(got)) <= 1e-4 * Math.max(1, Math.abs(Number(want)))
    }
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
    diffs.push(`${where}: want ${JSON.stringify(want)}, got ${JSON.stringify(got)}`)
    return
  }
  for (const [k, w] of Object.entries(want)) matches(w, got[k], `${where}.${k}`, diffs)
}

function clientbound (req) {
  const buf = Buffer.from(req.hex, 'hex')
  try {
    const parsed = codec('decode', req.protocol, req.state).parsePacketBuffer(buf)
    const params = normalise(parsed.data.params)
    const diffs = []
    if (req.slot !== undefined) {
      const allowed = PACKET_NAMES.clientbound[req.slot] || []
      if (!allowed.includes(parsed.data.name)) diffs.push(`name: want one of ${allowed}, got ${parsed.data.name}`)
    }
    if (parsed.metadata.size !== buf.length) diffs.push(`consumed ${parsed.metadata.size} of ${buf.length} bytes`)
    matches(req.expect || {}, params, 'params', diffs)
    const out = { ok: diffs.length === 0, name: parsed.data.name, params, error: diffs.join('; ') }
    if (req.sizes) {
      const d = mcData(versionOf(req.protocol))
      out.sizes = { block: d.blocksArray.length, item: d.itemsArray.length, entity_type: d.entitiesArray.length }
    }
    if (req.loginPacket) {
      const lp = mcData(versionOf(req.protocol)).loginPacket
      out.loginPacket = lp && lp.dimensionCodec ? lp.dimensionCodec : null
    }
    return out
  } catch (e) {
    return { ok: false, error: String(e && e.message ? e.message : e) }
  }
}

// ---- zero values for the fields a request leaves out ----

function typesOf (protocol) {
  return mcData(versionOf(protocol)).protocol
}

// The state whose serverbound types the request being answered uses.
let serverState = 'play'

function resolve (proto, type) {
  while (typeof type === 'string') {
    const t = proto[serverState].toServer.types[type] || proto.types[type]
    if (t === undefined || t === 'native') return type
    type = t
  }
  return type
}

function zero (proto, type, siblings) {
  const t = resolve(proto, type)
  if (typeof t === 'string') {
    switch (t) {
      case 'bool': return false
      case 'string': case 'pstring': return ''
      case 'i64': case 'u64': return 0n
      case 'varlong': return 0n
      case 'UUID': return '00000000-0000-0000-0000-000000000000'
      case 'position': return { x: 0, y: 0, z: 0 }
      case 'restBuffer': return Buffer.alloc(0)
      case 'anonymousNbt': case 'anonOptionalNbt': case 'nbt': case 'optionalNbt': return undefined
      case 'void': return undefined
      default: return 0
    }
  }
  const [kind, opts] = t
  switch (kind) {
    case 'container': {
      const out = {}
      for (const f of opts) {
        const v = zero(proto, f.type, out)
        if (f.anon && v && typeof v === 'object') Object.assign(out, v)
        else if (f.name) out[f.name] = v
      }
      return out
    }
    case 'option': return undefined
    case 'array': return []
    case 'buffer': return Buffer.alloc(opts.count || 0)
    case 'mapper': return Object.values(opts.mappings)[0]
    case 'switch': {
      const value = siblings ? siblings[String(opts.compareTo).replace(/^\.\.\//, '')] : undefined
      const field = value !== undefined && opts.fields[String(value)] !== undefined ? opts.fields[String(value)] : opts.default
      return field === undefined ? undefined : zero(proto, field, siblings)
    }
    case 'bitfield': {
      const out = {}
      for (const f of opts) out[f.name] = 0
      return out
    }
    case 'bitflags': {
      const out = {}
      for (const f of opts.flags) out[f] = false
      return out
    }
    case 'pstring': return ''
    default: return undefined
  }
}

function revive (v) {
  if (typeof v === 'string' && /^i64:-?\d+$/.test(v)) return BigInt(v.slice(4))
  if (typeof v === 'string' && /^buf:[0-9a-f]*$/.test(v)) return Buffer.from(v.slice(4), 'hex')
  if (Array.isArray(v)) return v.map(revive)
  if (v && typeof v === 'object') {
    const out = {}
    for (const [k, x] of Object.entries(v)) out[k] = revive(x)
    return out
  }
  return v
}

function complete (proto, name, params) {
  // The packet switch names each packet's type (some are shared with other states).
  const fields = proto[serverState].toServer.types.packet[1][1].type[1].fields
  const type = resolve(proto, fields[name] || 'packet_' + name)
  if (!Array.isArray(type)) throw new Error(`no serverbound packet ${name}`)
  const out = {}
  for (const f of type[1]) {
    if (params[f.name] !== undefined) out[f.name] = params[f.name]
    else {
      const v = zero(proto, f.type, out)
      if (v !== undefined) out[f.name] = v
    }
  }
  return out
}

function serverbound (req) {
  try {
    serverState = req.state || 'play'
    const proto = typesOf(req.protocol)
    const params = complete(proto, req.name, revive(req.params || {}))
    const buf = codec('encode', req.protocol, serverState).createPacketBuffer({ name: req.name, params })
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
    out.push(JSON.stringify(mode === 'serverbound' ? serverbound(req) : clientbound(req)))
  }
  process.stdout.write(out.join('\n') + '\n')
})
