// Reads the items of translated set-slot packets as the client's libraries do.
//
// node items-check.js   reads JSON lines {protocol, hex}: hex is a set-slot packet
//   (id VarInt and payload) the translator wrote for `protocol`. Prints {ok, error,
//   item: {name, count, damage, customName, customLore, enchants}, creative}: ok when the packet
//   parses as set_slot with every byte consumed; item as prismarine-item reads it;
//   creative the set_creative_slot packet (id VarInt and payload) that the library writes
//   for the parsed item.
'use strict'
const path = require('path')
const mc = require(path.join(__dirname, 'node_modules', 'minecraft-protocol'))
const mcData = require(path.join(__dirname, 'node_modules', 'minecraft-data'))
const loadItem = require(path.join(__dirname, 'node_modules', 'prismarine-item'))
const loadRegistry = require(path.join(__dirname, 'node_modules', 'prismarine-registry'))
const nbt = require(path.join(__dirname, 'node_modules', 'prismarine-nbt'))

const STYLES = ['bold', 'italic', 'underlined', 'strikethrough', 'obfuscated']
// Text as JSON text: components from 1.20.5 arrive as NBT compounds.
function asJsonText (v) {
  if (v == null || typeof v === 'string') return v
  const fix = (x) => {
    if (Array.isArray(x)) return x.map(fix)
    if (x && typeof x === 'object') {
      const out = {}
      for (const [k, y] of Object.entries(x)) out[k] = STYLES.includes(k) && typeof y === 'number' ? y !== 0 : fix(y)
      return out
    }
    return x
  }
  return JSON.stringify(fix(v.type === 'compound' ? nbt.simplify(v) : v))
}

const loaded = new Map()
function versionOf (protocol) {
  if (!loaded.has(protocol)) {
    const byName = mcData.versionsByMinecraftVersion.pc
    const v = mcData.supportedVersions.pc.find((name) => {
      if (!byName[name] || byName[name].version !== protocol) return false
      const d = mcData(name)
      return d && d.protocol
    })
    if (!v) throw new Error(`no minecraft-data version for protocol ${protocol}`)
    loaded.set(protocol, {
      decode: mc.createDeserializer({ state: 'play', isServer: false, version: v, noErrorLogging: true }),
      encode: Object.assign(mc.createSerializer({ state: 'play', isServer: false, version: v }),
        { untrusted: Boolean(mcData(v).protocol.types.UntrustedSlotComponent) }),
      Item: loadItem(v),
      registry: loadRegistry(v)
    })
  }
  return loaded.get(protocol)
}

function plain (v) {
  if (typeof v === 'bigint') return v.toString()
  if (Buffer.isBuffer(v)) return v.toString('hex')
  if (Array.isArray(v)) return v.map(plain)
  if (v && typeof v === 'object') {
    const out = {}
    for (const [k, x] of Object.entries(v)) if (x !== undefined) out[k] = plain(x)
    return out
  }
  return v
}

// Enchantments by name and level; from 1.20.5 they arrive by registry id.
function enchantsOf (item, registry) {
  let e = item.enchants
  if (item.name === 'enchanted_book' && item.componentMap && item.componentMap.has('stored_enchantments')) e = item.componentMap.get('stored_enchantments').data
  if (e && !Array.isArray(e) && Array.isArray(e.enchantments)) {
    return e.enchantments.map((x) => ({ name: registry.enchantments[x.id].name, lvl: x.level }))
  }
  return e
}

// The creative set-slot packet the client's library writes for that item; from
// 1.21.5 each component travels behind its length.
function creativeHex (encode, item) {
  if (item && Array.isArray(item.components) && encode.untrusted) {
    const varintLen = (b) => { let i = 0; while (b[i] & 0x80) i++; return i + 1 }
    item = {
      ...item,
      components: item.components.map((c) => {
        const whole = encode.proto.createPacketBuffer('SlotComponent', c)
        return { type: c.type, data: whole.subarray(varintLen(whole)) }
      })
    }
  }
  return encode.createPacketBuffer({ name: 'set_creative_slot', params: { slot: 36, item } }).toString('hex')
}

function check (req) {
  try {
    const { decode, encode, Item, registry } = versionOf(req.protocol)
    const buf = Buffer.from(req.hex, 'hex')
    const parsed = decode.parsePacketBuffer(buf)
    if (parsed.metadata.size !== buf.length) return { ok: false, error: `read ${parsed.metadata.size} of ${buf.length} bytes` }
    if (parsed.data.name !== 'set_slot') return { ok: false, error: `parsed as ${parsed.data.name}` }
    const item = Item.fromNotch(parsed.data.params.item)
    if (!item) return { ok: true, item: null }
    return {
      ok: true,
      creative: creativeHex(encode, parsed.data.params.item),
      item: plain({
        name: item.name,
        count: item.count,
        damage: item.durabilityUsed,
        customName: asJsonText(item.customName),
        customLore: item.customLore && item.customLore.map(asJsonText),
        enchants: enchantsOf(item, registry),
        components: item.components
      })
    }
  } catch (e) {
    return { ok: false, error: String(e && e.stack ? e.stack : e) }
  }
}

let input = ''
process.stdin.setEncoding('utf8')
process.stdin.on('data', (c) => { input += c })
process.stdin.on('end', () => {
  const out = []
  for (const line of input.split('\n')) if (line.trim()) out.push(JSON.stringify(check(JSON.parse(line))))
  process.stdout.write(out.join('\n') + '\n')
})
