// Items: the 623 keys of 1.8 items (id << 16 | damage), their wire item id
// per epoch and one canonical 1.8 item per wire id.
'use strict'
const { legacy, EPOCH_PROTOCOLS, forEpoch } = require('./mcdata')
const registries = require('../input/registries.json')

const EXTRA_DAMAGES = {
  1: [1, 6], 3: [1, 2], 5: [1, 5], 6: [1, 5], 12: [1, 1], 17: [1, 3], 18: [1, 3], 19: [1, 1], 24: [1, 2],
  31: [1, 2], 35: [1, 15], 38: [1, 8], 44: [1, 7], 95: [1, 15], 97: [1, 5], 98: [1, 3], 126: [1, 5],
  139: [1, 1], 145: [1, 2], 155: [1, 2], 159: [1, 15], 160: [1, 15], 161: [1, 1], 162: [1, 1],
  168: [1, 2], 171: [1, 15], 175: [1, 5], 179: [1, 2], 263: [1, 1], 322: [1, 1], 349: [1, 3],
  350: [1, 1], 351: [1, 15], 355: [1, 15], 397: [1, 5], 425: [1, 15]
}
const EGG_DAMAGES = [50, 51, 52, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 90, 91, 92,
  93, 94, 95, 96, 97, 98, 99, 100, 101, 120]

function keys () {
  const ids = []
  for (let i = 0; i <= 197; i++) ids.push(i)
  for (let i = 256; i <= 431; i++) ids.push(i)
  for (let i = 2256; i <= 2267; i++) ids.push(i)
  const out = []
  for (const id of ids) {
    out.push([id, 0])
    const e = EXTRA_DAMAGES[id]
    if (e) for (let d = e[0]; d <= e[1]; d++) out.push([id, d])
    if (id === 373) out.push([373, 16384])
    if (id === 383) for (const d of EGG_DAMAGES) out.push([383, d])
  }
  out.sort((a, b) => ((a[0] << 16) | a[1]) - ((b[0] << 16) | b[1]))
  return out
}

// Blocks of 1.8 that have no item of their own are given the item that
// places them or that they drop; fire and the portals, which have neither,
// the stone that stands for every unknown item.
const BLOCK_ITEMS = {
  8: 'water_bucket', 9: 'water_bucket', 10: 'lava_bucket', 11: 'lava_bucket', 26: 'red_bed',
  31: 'dead_bush', 34: 'piston', 36: 'piston', 51: 'stone', 55: 'redstone', 59: 'wheat_seeds',
  62: 'furnace', 63: 'sign', 64: 'oak_door', 68: 'sign', 71: 'iron_door', 74: 'redstone_ore',
  75: 'redstone_torch', 83: 'sugar_cane', 90: 'stone', 92: 'cake', 93: 'repeater', 94: 'repeater',
  104: 'pumpkin_seeds', 105: 'melon_seeds', 115: 'nether_wart', 117: 'brewing_stand', 118: 'cauldron',
  119: 'stone', 124: 'redstone_lamp', 125: 'oak_slab', 127: 'cocoa_beans', 132: 'string',
  140: 'flower_pot', 141: 'carrot', 142: 'potato', 144: 'skeleton_skull', 149: 'comparator',
  150: 'comparator', 176: 'white_banner', 177: 'white_banner', 178: 'daylight_detector',
  181: 'red_sandstone_slab', 193: 'spruce_door', 194: 'birch_door', 195: 'jungle_door',
  196: 'acacia_door', 197: 'dark_oak_door'
}

// Item names of minecraft-data's legacy map (1.13 names) that later versions renamed.
const RENAMES = [
  ['sign', 'oak_sign', 477], ['rose_red', 'red_dye', 477], ['cactus_green', 'green_dye', 477],
  ['dandelion_yellow', 'yellow_dye', 477], ['stone_slab', 'smooth_stone_slab', 477],
  ['grass', 'short_grass', 765], ['zombified_piglin_spawn_egg', 'zombie_pigman_spawn_egg', -735]
]
function rename (name, protocol) {
  for (const [from, to, at] of RENAMES) {
    if (at > 0 && name === from && protocol >= at) return to
    if (at < 0 && name === from && protocol < -at) return to
  }
  return name
}

const MOBS = new Map(registries.mob_types)

// The item name of a key for a protocol: { name, real } where real is false
// for a stand-in (a spawn egg without an egg of its own in that version).
function nameOf (id, damage, protocol, d) {
  if (id === 373 && damage === 16384) return { name: 'splash_potion', real: true }
  if (id === 44 && damage === 2) return { name: 'petrified_oak_slab', real: true }
  // The double stone slab: the block it shows is smooth stone.
  if (id === 43 && damage === 0) return { name: 'smooth_stone', real: true }
  if (id === 383) {
    // Damage 99 is the iron golem; the 1.8 writer sends it as the ghast's egg,
    // which it stays where the version has no iron-golem egg.
    const egg = (mob) => rename(`${mob}_spawn_egg`, protocol)
    if (damage === 99) {
      if (d.itemsByName[egg('iron_golem')]) return { name: egg('iron_golem'), real: true }
      return { name: egg('ghast'), real: false }
    }
    const mob = MOBS.get(damage)
    if (mob && damage !== 63 && damage !== 64 && d.itemsByName[egg(mob)]) return { name: egg(mob), real: true }
    return { name: egg(registries.mob_type_fallback), real: false }
  }
  const t = legacy.items[`${id}:${damage}`]
  if (t) return { name: rename(t.replace('minecraft:', ''), protocol), real: true }
  const b = BLOCK_ITEMS[id]
  if (b && damage === 0) return { name: rename(b, protocol), real: false }
  return null
}

function itemId (d, name) {
  if (name === 'air') return 0
  const it = d.itemsByName[name]
  return it ? it.id : undefined
}

// `over` ({ d, protocol }) reads another version's data than the epoch's.
function forward (epoch, over) {
  const d = over ? over.d : forEpoch(epoch)
  const protocol = over ? over.protocol : EPOCH_PROTOCOLS[epoch]
  const ks = keys()
  const wire = []
  const real = []
  for (const [id, damage] of ks) {
    const n = nameOf(id, damage, protocol, d)
    if (!n) throw new Error(`no item for 1.8 item ${id}:${damage}`)
    const w = itemId(d, n.name)
    if (w === undefined) throw new Error(`epoch ${epoch}: no item ${n.name} for 1.8 item ${id}:${damage}`)
    wire.push(w)
    real.push(n.real)
  }
  return { keys: ks, wire, real }
}

// (wire, id, damage) sorted by wire: a real item before a stand-in, then the lowest key.
function reverse (fwd) {
  const best = new Map()
  fwd.keys.forEach((k, i) => {
    const w = fwd.wire[i]
    const cur = best.get(w)
    if (cur === undefined || (!fwd.real[cur] && fwd.real[i])) best.set(w, i)
  })
  return [...best.entries()].sort((a, b) => a[0] - b[0]).map(([w, i]) => [w, fwd.keys[i][0], fwd.keys[i][1]])
}

module.exports = { keys, forward, reverse }
