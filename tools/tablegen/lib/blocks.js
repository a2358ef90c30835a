// Block states: each 1.8 state (id << 4 | meta, ids 0 to 197) becomes the
// flattened state of every epoch, found by the state's modern name and the
// properties minecraft-data's legacy map gives it; plus the first states of
// the blocks whose modern form depends on neighbours.
'use strict'
const { legacy, EPOCHS, EPOCH_PROTOCOLS, forEpoch } = require('./mcdata')
const blockNames = require('../input/block_names.json')

const STATES = 3168

// The modern name of a 1.8 state for a client protocol.
function modernName (state, protocol) {
  const id = state >> 4
  const meta = state & 15
  if (state >= STATES) return 'stone'
  const entry = blockNames[id]
  let name = typeof entry === 'string' ? entry : entry[meta]
  if (protocol < 477 && id >= 43 && id <= 68) {
    if (id === 43 && (meta === 8 || meta === 9 || meta === 15)) {
      // the double slabs of smooth stone, sandstone and quartz keep their names
    } else if ((id === 43 || id === 44) && (meta & 7) === 0) name = 'stone_slab'
    else if (id === 63) name = 'sign'
    else if (id === 68) name = 'wall_sign'
  }
  if (protocol < 755 && id === 118) name = 'cauldron'
  if (protocol < 765 && state === 497) name = 'grass'
  return name
}

function parseLegacy (text) {
  const m = /^minecraft:([a-z0-9_]+)(?:\[(.*)\])?$/.exec(text)
  if (!m) throw new Error(`unreadable legacy block ${text}`)
  const props = {}
  if (m[2]) {
    for (const kv of m[2].split(',')) {
      const [k, v] = kv.split('=')
      props[k] = v
    }
  }
  return { name: m[1], props }
}

// The properties of a 1.8 state from minecraft-data's legacy map, with two
// corrections: stairs are straight (the map gives oak stairs an outer shape)
// and the floor skull of metadata 1 faces rotation 0, the floor base the skull
// translation adds rotations to. A metadata the map does not know is not a
// 1.8 state: it takes the named block's default state.
function legacyEntryFor (state) {
  const id = state >> 4
  const meta = state & 15
  const own = legacy.blocks[`${id}:${meta}`]
  if (!own) return { entry: null, valid: false }
  const entry = parseLegacy(own)
  if (entry.name.endsWith('_stairs') && entry.props.shape) entry.props.shape = 'straight'
  if (id === 144 && meta === 1) entry.props.rotation = '0'
  return { entry, valid: true }
}

function valuesOf (prop) {
  if (prop.type === 'bool') return ['true', 'false']
  if (prop.type === 'int') {
    if (prop.values) return prop.values.map(String)
    throw new Error(`int property ${prop.name} without values`)
  }
  return prop.values
}

// The state id of a block with the given property values; unknown values take
// the block's default, waterlogged is always false.
function stateId (block, props) {
  const def = decompose(block, block.defaultState)
  let id = block.minStateId
  let stride = 1
  const states = block.states || []
  for (let i = states.length - 1; i >= 0; i--) {
    const p = states[i]
    const vals = valuesOf(p)
    let want = p.name === 'waterlogged' ? 'false' : props[p.name]
    let idx = want === undefined ? -1 : vals.indexOf(String(want))
    if (idx < 0) idx = vals.indexOf(def[p.name])
    id += idx * stride
    stride *= vals.length
  }
  return id
}

function decompose (block, state) {
  const out = {}
  let rest = state - block.minStateId
  const states = block.states || []
  for (let i = states.length - 1; i >= 0; i--) {
    const vals = valuesOf(states[i])
    out[states[i].name] = vals[rest % vals.length]
    rest = Math.floor(rest / vals.length)
  }
  return out
}

function intValues (blocks) {
  // minecraft-data gives int properties as counts; their values start at the
  // block's lowest value, which only the legacy map and the defaults tell.
  for (const b of blocks) {
    for (const p of b.states || []) {
      if (p.type === 'int' && !p.values) {
        let lo = INT_BASE[p.name] !== undefined ? INT_BASE[p.name] : 0
        if (p.name === 'distance' && b.name.endsWith('_leaves')) lo = 1
        p.values = Array.from({ length: p.num_values }, (_, i) => String(i + lo))
      }
    }
  }
}
// Integer properties whose lowest value is not 0.
const INT_BASE = { delay: 1, layers: 1, eggs: 1, pickles: 1, candles: 1, flower_amount: 1, segment_amount: 1 }

// Level starts at 1 for water cauldrons; handled by name.
function fixCauldron (block) {
  if (block.name === 'water_cauldron' || block.name === 'powder_snow_cauldron') {
    for (const p of block.states || []) if (p.name === 'level' && p.type === 'int') p.values = p.values.map((_, i) => String(i + 1))
  }
}

const prepared = new Set()
function prepare (d) {
  if (d && !prepared.has(d)) {
    intValues(d.blocksArray)
    for (const b of d.blocksArray) fixCauldron(b)
    prepared.add(d)
  }
  return d
}
function blocksOf (epoch) {
  return prepare(forEpoch(epoch))
}

// `over` ({ d, protocol }) reads another version's data than the epoch's.
function forward (epoch, over) {
  const d = over ? prepare(over.d) : blocksOf(epoch)
  const protocol = over ? over.protocol : EPOCH_PROTOCOLS[epoch]
  const out = new Array(STATES)
  const valid = new Array(STATES)
  for (let s = 0; s < STATES; s++) {
    const { entry, valid: v } = legacyEntryFor(s)
    const name = modernName(s, protocol)
    const block = d.blocksByName[name]
    if (!block) throw new Error(`epoch ${epoch}: no block ${name} for 1.8 state ${s >> 4}:${s & 15}`)
    out[s] = entry ? stateId(block, entry.props) : block.defaultState
    valid[s] = v
  }
  return { states: out, valid }
}

// One canonical 1.8 state per wire state: a valid state before an unused
// metadata, then the lowest.
function reverse (fwd) {
  const best = new Map()
  for (let s = 0; s < STATES; s++) {
    const w = fwd.states[s]
    const cur = best.get(w)
    if (cur === undefined || (!fwd.valid[cur] && fwd.valid[s])) best.set(w, s)
  }
  return [...best.entries()].sort((a, b) => a[0] - b[0])
}

function maxState (epoch) {
  const d = blocksOf(epoch)
  return Math.max(...d.blocksArray.map((b) => b.maxStateId))
}

// First states of the neighbour-dependent kinds, moved to waterlogged false.
const COLORS = ['white', 'orange', 'magenta', 'light_blue', 'yellow', 'lime', 'pink', 'gray',
  'light_gray', 'cyan', 'purple', 'blue', 'brown', 'green', 'red', 'black']
const WOODS6 = ['spruce', 'birch', 'jungle', 'dark_oak', 'acacia']
const CONNECTION_KINDS = {
  horizontal: ['oak_fence', 'nether_brick_fence', ...WOODS6.map((w) => `${w}_fence`), 'iron_bars', 'glass_pane',
    ...COLORS.map((c) => `${c}_stained_glass_pane`)],
  wall: ['cobblestone_wall', 'mossy_cobblestone_wall'],
  door: ['oak_door', 'iron_door', 'spruce_door', 'birch_door', 'jungle_door', 'acacia_door', 'dark_oak_door'],
  chest: ['chest', 'trapped_chest'],
  stair: ['oak_stairs', 'cobblestone_stairs', 'brick_stairs', 'stone_brick_stairs', 'nether_brick_stairs',
    'sandstone_stairs', 'spruce_stairs', 'birch_stairs', 'jungle_stairs', 'quartz_stairs', 'acacia_stairs',
    'dark_oak_stairs', 'red_sandstone_stairs'],
  fence_gate: ['oak_fence_gate', 'spruce_fence_gate', 'birch_fence_gate', 'jungle_fence_gate',
    'dark_oak_fence_gate', 'acacia_fence_gate'],
  snowy: ['grass_block', 'podzol', 'mycelium'],
  bed: COLORS.map((c) => `${c}_bed`),
  vine: ['vine'],
  fire: ['fire'],
  redstone_wire: ['redstone_wire'],
  tripwire: ['tripwire']
}
// Properties set to their first value for the base, except these.
function baseState (block) {
  return stateId(block, Object.fromEntries((block.states || []).map((p) => [p.name, valuesOf(p)[0]])))
}

function connectionBases (epoch, over) {
  const d = over ? prepare(over.d) : blocksOf(epoch)
  const out = {}
  for (const [kind, names] of Object.entries(CONNECTION_KINDS)) {
    out[kind] = names.map((n) => {
      const b = d.blocksByName[n]
      if (!b) throw new Error(`epoch ${epoch}: no block ${n}`)
      return baseState(b)
    })
  }
  return out
}

// The registry id of a block by modern name (for tags), or undefined.
function blockId (epoch, name) {
  const d = blocksOf(epoch)
  const b = d.blocksByName[name]
  return b ? b.id : undefined
}

module.exports = {
  STATES, modernName, forward, reverse, maxState, connectionBases, CONNECTION_KINDS, blockId, blocksOf,
  prepare, stateId, decompose, EPOCHS
}
