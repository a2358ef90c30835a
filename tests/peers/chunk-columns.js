// Cross-checks translated chunk columns against minecraft-protocol and
// prismarine-chunk of each client version.
//
// node chunk-columns.js   reads JSON lines {protocol, native, mask, sky, packets}:
//   native is the protocol-47 column payload (hex) with its mask and sky flag;
//   packets the translated packets (hex: id VarInt and payload) in send order.
// Prints one line per request {ok, errors}: every packet parses whole as a
// chunk or light packet, the column loads in prismarine-chunk, and every block
// of the 1.8 column reads back as the expected block: the same id and metadata
// below 1.13, from 1.13 the name and properties minecraft-data's legacy table
// gives the 1.8 state, renamed where later versions renamed the block. Blocks
// whose state depends on neighbours or block entities are compared only by name.
// Sky and block light of present sections must equal the 1.8 light.
'use strict'
const path = require('path')
const readline = require('readline')
const mc = require(path.join(__dirname, 'node_modules', 'minecraft-protocol'))
const mcData = require(path.join(__dirname, 'node_modules', 'minecraft-data'))
const { Vec3 } = require(path.join(__dirname, 'node_modules', 'vec3'))
const legacy = require(path.join(__dirname, 'node_modules', 'minecraft-data', 'minecraft-data', 'data', 'pc', 'common', 'legacy.json')).blocks
const Chunk18 = require('prismarine-chunk')('1.8')

function versionOf (protocol) {
  const byName = mcData.versionsByMinecraftVersion.pc
  const v = mcData.supportedVersions.pc.find((name) => {
    if (!byName[name] || byName[name].version !== protocol) return false
    const d = mcData(name)
    return d && d.protocol
  })
  if (!v) throw new Error(`no minecraft-data version for protocol ${protocol}`)
  return v
}

// Block ids whose modern state comes from neighbours or block entities.
const SHAPED = new Set([26, 140, 144, 176, 177, 64, 71, 193, 194, 195, 196, 197, 85, 101, 102,
  113, 160, 188, 189, 190, 191, 192, 139, 53, 67, 108, 109, 114, 128, 134, 135, 136, 156, 163,
  164, 180, 54, 146, 107, 183, 184, 185, 186, 187, 55, 132, 2, 3, 110, 106, 51, 175])

// Later renames of blocks 1.8 has: [first protocol, old name, new name].
const RENAMES = [
  [477, 'sign', 'oak_sign'],
  [477, 'wall_sign', 'oak_wall_sign'],
  [477, 'stone_slab', 'smooth_stone_slab'],
  [765, 'grass', 'short_grass']
]

function parseLegacy (text) {
  const m = /^minecraft:([a-z_0-9]+)(?:\[(.*)\])?$/.exec(text)
  const props = {}
  if (m[2]) for (const kv of m[2].split(',')) { const [k, v] = kv.split('='); props[k] = v }
  return { name: m[1], props }
}

// A metadata the legacy table does not know never occurs in a 1.8 world: not compared.
function expected (id, meta, protocol) {
  const text = legacy[`${id}:${meta}`] || legacy[`${id}:0`]
  if (!text) return null
  const e = parseLegacy(text)
  if (legacy[`${id}:${meta}`] === undefined) return null
  e.known = true
  // 1.17 split the filled cauldron off.
  if (protocol >= 755 && e.name === 'cauldron') {
    if (e.props.level === '0') e.props = {}
    else e.name = 'water_cauldron'
  }
  for (const [from, old, now] of RENAMES) if (protocol >= from && e.name === old) e.name = now
  return e
}

function sameProps (want, got) {
  for (const [k, v] of Object.entries(want)) {
    if (String(got[k]) !== v) return false
  }
  return true
}

// prismarine-chunk reads every version's nibble arrays as big-endian
// 64-bit words, so its nibble i is the 1.8 nibble of the byte mirrored inside
// its 8-byte group; the client reads them byte by byte as 1.8 writes them.
function lightPos (p, protocol) {
  const i = ((p.y & 15) << 8) | (p.z << 4) | p.x
  const j = (((i >> 1) ^ 7) << 1) | (i & 1)
  return new Vec3(j & 15, (p.y & ~15) | (j >> 8), (j >> 4) & 15)
}

// Registry, chunk class and decoder per protocol: building them costs more than a check.
const perProtocol = new Map()
function toolsFor (protocol) {
  if (!perProtocol.has(protocol)) {
    const version = versionOf(protocol)
    const registry = require('prismarine-registry')(version)
    const Block = require('prismarine-block')(registry)
    const byState = new Map()
    perProtocol.set(protocol, {
      // name and properties of a state, read once
      stateInfo (id) {
        if (!byState.has(id)) {
          const b = Block.fromStateId(id, 0)
          byState.set(id, { name: b.name, props: b.getProperties() })
        }
        return byState.get(id)
      },
      Chunk: require('prismarine-chunk')(registry),
      decoder: mc.createDeserializer({ state: 'play', isServer: false, version, noErrorLogging: true })
    })
  }
  return perProtocol.get(protocol)
}

function check (req) {
  const errors = []
  const { Chunk, decoder, stateInfo } = toolsFor(req.protocol)
  const native = Buffer.from(req.native, 'hex')
  const old = new Chunk18()
  old.load(native, req.mask, req.sky, true)

  const modern = req.protocol >= 757
  const column = modern
    ? new Chunk({ minY: req.dimension === 0 ? -64 : 0, worldHeight: req.dimension === 0 ? 384 : 256 })
    : new Chunk()
  let chunkSeen = false
  let pendingLight = null
  for (const hex of req.packets) {
    const buf = Buffer.from(hex, 'hex')
    let parsed
    try {
      parsed = decoder.parsePacketBuffer(buf)
    } catch (e) {
      errors.push(`parse: ${e.message}`)
      continue
    }
    if (parsed.metadata.size !== buf.length) errors.push(`${parsed.data.name}: consumed ${parsed.metadata.size} of ${buf.length} bytes`)
    const p = parsed.data.params
    if (parsed.data.name === 'update_light') {
      pendingLight = p
    } else if (parsed.data.name === 'map_chunk') {
      chunkSeen = true
      try {
        if (req.protocol >= 757) {
          column.load(p.chunkData)
          column.loadParsedLight(p.skyLight, p.blockLight, p.skyLightMask, p.blockLightMask, p.emptySkyLightMask, p.emptyBlockLightMask)
        } else {
          column.load(p.chunkData, p.bitMap, req.sky, p.groundUp === undefined ? true : p.groundUp)
          if (p.biomes !== undefined && column.loadBiomes) column.loadBiomes(p.biomes)
        }
        if (pendingLight) {
          if (req.protocol >= 755) {
            column.loadParsedLight(pendingLight.skyLight, pendingLight.blockLight, pendingLight.skyLightMask, pendingLight.blockLightMask, pendingLight.emptySkyLightMask, pendingLight.emptyBlockLightMask)
          } else {
            column.loadLight(pendingLight.data, pendingLight.skyLightMask, pendingLight.blockLightMask, pendingLight.emptySkyLightMask, pendingLight.emptyBlockLightMask)
          }
        }
      } catch (e) {
        errors.push(`load: ${e.stack}`)
      }
    } else {
      errors.push(`unexpected packet ${parsed.data.name}`)
    }
  }
  if (!chunkSeen) errors.push('no map_chunk')
  if (errors.length) return { ok: false, errors }

  const p = new Vec3(0, 0, 0)
  let mismatches = 0
  for (let y = 0; y < 256; y++) {
    const present = (req.mask >> (y >> 4)) & 1
    for (let z = 0; z < 16; z++) {
      for (let x = 0; x < 16; x++) {
        p.x = x; p.y = y; p.z = z
        const oldState = old.getBlockStateId(p)
        const id = oldState >> 4
        const meta = oldState & 15
        const gotState = column.getBlockStateId(p)
        let bad = null
        if (req.protocol < 393) {
          if (gotState !== oldState) bad = `${gotState >> 4}:${gotState & 15}`
        } else {
          const got = stateInfo(gotState)
          let want = expected(id, meta, req.protocol)
          if (want && id === 175 && (meta & 8)) {
            // An upper half is the plant of the lower half below it, else a peony.
            const below = y > 0 ? old.getBlockType(new Vec3(x, y - 1, z)) : 0
            const belowMeta = y > 0 ? old.getBlockData(new Vec3(x, y - 1, z)) : 0
            want = below === 175 && !(belowMeta & 8) ? expected(175, belowMeta, req.protocol) : { name: 'peony', props: {}, known: false }
          }
          // Deliberate: a pumpkin above metadata 3 is a plain pumpkin; TNT has no
          // unstable property in minecraft-data's 1.13 and 1.13.1.
          if (want && id === 86 && meta > 3) want = { name: 'pumpkin', props: {}, known: false }
          if (want && id === 46 && (req.protocol === 393 || req.protocol === 401)) want.known = false
          // 1.8 has quartz metadata 0 to 4 only; the others read as the plain block.
          if (want && id === 155 && meta > 4) want = { name: 'quartz_block', props: {}, known: false }
          // A 1.8 pot holds its plant in its block entity; without one it is empty.
          if (want && id === 140) want = { name: 'flower_pot', props: {}, known: false }
          const props = got.props
          if (want && (got.name !== want.name || (!SHAPED.has(id) && want.known && !sameProps(want.props, props)))) {
            bad = `${got.name}${JSON.stringify(props)} want ${want.name}${JSON.stringify(want.props)}`
          }
        }
        if (!bad && present) {
          const q = lightPos(p, req.protocol)
          if (column.getBlockLight(p) !== old.getBlockLight(q)) bad = `block light ${column.getBlockLight(p)} want ${old.getBlockLight(q)}`
          else if (req.sky && column.getSkyLight(p) !== old.getSkyLight(q)) bad = `sky light ${column.getSkyLight(p)} want ${old.getSkyLight(q)}`
        }
        if (bad && mismatches++ < 20) errors.push(`${x},${y},${z} (1.8 ${id}:${meta}): ${bad}`)
      }
    }
  }
  if (mismatches > 20) errors.push(`${mismatches} mismatches in all`)
  return { ok: errors.length === 0, errors }
}

const rl = readline.createInterface({ input: process.stdin })
rl.on('line', (line) => {
  if (!line.trim()) return
  let out
  try {
    out = check(JSON.parse(line))
  } catch (e) {
    out = { ok: false, errors: [e.stack || String(e)] }
  }
  process.stdout.write(JSON.stringify(out) + '\n')
})
