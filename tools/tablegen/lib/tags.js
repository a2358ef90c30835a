// Block, fluid and mining tags as lists of each epoch's block registry ids.
'use strict'
const { EPOCHS, EPOCH_PROTOCOLS, forEpoch } = require('./mcdata')
const input = require('../input/tags.json')

// Block names of the input that later versions renamed, with the first
// protocol of the new name; the input uses the oldest names.
const RENAMES = [['sign', 'oak_sign', 477], ['wall_sign', 'oak_wall_sign', 477],
  ['stone_slab', 'smooth_stone_slab', 477], ['grass', 'short_grass', 765]]

function members (tag, protocol) {
  const out = []
  for (const m of tag.members) {
    if (typeof m === 'string') out.push(m)
    else if (protocol >= m.from) out.push(m.name)
  }
  return out.map((n) => {
    for (const [from, to, at] of RENAMES) if (n === from && protocol >= at) return to
    return n
  })
}

function blockTagRow (epoch) {
  const d = forEpoch(epoch)
  if (!d) return null
  const protocol = EPOCH_PROTOCOLS[epoch]
  return input.block_tags.map((tag) => members(tag, protocol).map((n) => {
    const b = d.blocksByName[n]
    if (!b) throw new Error(`epoch ${epoch}: tag ${tag.name}: no block ${n}`)
    return b.id
  }))
}

// Mining tags from minecraft-data's block materials and harvest tools, for
// epochs of protocol 755 and later. A sword cuts the materials it is quick on.
const PICKAXES = { wooden: 0, stone: 1, copper: 1, iron: 2, diamond: 3, netherite: 4, golden: 0 }
const SWORD_MATERIALS = new Set(['plant', 'gourd', 'leaves', 'vine_or_glow_lichen'])
function miningTagRow (epoch) {
  const d = forEpoch(epoch)
  if (!d || EPOCH_PROTOCOLS[epoch] < 755) return null
  const itemName = new Map(d.itemsArray.map((i) => [i.id, i.name]))
  const lists = new Map(input.mining_tags.map((n) => [n, new Set()]))
  for (const b of d.blocksArray) {
    for (const m of String(b.material).split(';')) {
      if (lists.has(m)) lists.get(m).add(b.id)
      if (SWORD_MATERIALS.has(m)) lists.get('sword_efficient').add(b.id)
    }
    if (!b.harvestTools) continue
    const tiers = Object.keys(b.harvestTools).map((id) => itemName.get(Number(id)))
      .filter((n) => n && n.endsWith('_pickaxe')).map((n) => PICKAXES[n.replace('_pickaxe', '')])
    if (!tiers.length) continue
    // From 1.20.5 the material names the tier instead of the tool.
    lists.get('mineable/pickaxe').add(b.id)
    const need = Math.min(...tiers)
    if (need === 1) lists.get('needs_stone_tool').add(b.id)
    if (need === 2) lists.get('needs_iron_tool').add(b.id)
    if (need === 3) lists.get('needs_diamond_tool').add(b.id)
    if (need >= 1) lists.get('incorrect_for_wooden_tool').add(b.id)
    if (need >= 1) lists.get('incorrect_for_gold_tool').add(b.id)
    if (need >= 2) lists.get('incorrect_for_stone_tool').add(b.id)
    if (need >= 3) lists.get('incorrect_for_iron_tool').add(b.id)
  }
  // A golden tool mines what a wooden one mines.
  lists.set('incorrect_for_gold_tool', lists.get('incorrect_for_wooden_tool'))
  return input.mining_tags.map((n) => [...lists.get(n)].sort((a, b) => a - b))
}

// Blocks of a 1.8 world each mining tag must hold (true) or leave out (false).
const MINING_EXAMPLES = [['mineable/pickaxe', 'stone', true], ['mineable/pickaxe', 'obsidian', true],
  ['mineable/pickaxe', 'dirt', false], ['mineable/axe', 'oak_planks', true], ['mineable/axe', 'chest', true],
  ['mineable/shovel', 'dirt', true], ['mineable/shovel', 'gravel', true], ['mineable/hoe', 'hay_block', true],
  ['needs_stone_tool', 'iron_ore', true], ['needs_iron_tool', 'gold_block', true],
  ['needs_diamond_tool', 'obsidian', true], ['needs_diamond_tool', 'stone', false],
  ['incorrect_for_wooden_tool', 'iron_ore', true], ['incorrect_for_wooden_tool', 'stone', false],
  ['sword_efficient', 'oak_leaves', true], ['sword_efficient', 'stone', false]]

function check () {
  const diffs = []
  for (let e = 0; e < EPOCHS; e++) {
    const row = blockTagRow(e)
    if (!row) continue
    const protocol = EPOCH_PROTOCOLS[e]
    input.block_tags.forEach((tag, i) => {
      const want = typeof tag.count === 'number' ? tag.count : (protocol >= tag.count.from ? tag.count.then : tag.count.before)
      if (row[i].length !== want) diffs.push(`epoch ${e}: tag ${tag.name} has ${row[i].length} members, expected ${want}`)
    })
  }
  // Block-action packets name a block by its registry id, which the
  // translator derives from these tags: each derivation must give the block.
  const tagIndex = (n) => input.block_tags.findIndex((t) => t.name === n)
  const derived = [['note_block', 'beds', 0, -1], ['sticky_piston', 'rails', 2, 1], ['piston', 'wool', 0, -2],
    ['spawner', 'fire', 0, 1], ['chest', 'stairs', 0, 1], ['ender_chest', 'walls', 0, -9],
    ['beacon', 'walls', 0, -1], ['trapped_chest', 'anvil', 0, 3], ['end_gateway', 'portals', 2, 0]]
  for (let e = 0; e < EPOCHS; e++) {
    const row = blockTagRow(e)
    if (!row) continue
    const d = forEpoch(e)
    for (const [block, tag, at, add] of derived) {
      const extra = block === 'spawner' && EPOCH_PROTOCOLS[e] >= 735 ? 1 : 0
      const got = row[tagIndex(tag)][at] + add + extra
      if (got !== d.blocksByName[block].id) diffs.push(`epoch ${e}: ${block} derived as ${got}, is ${d.blocksByName[block].id}`)
    }
  }
  for (let e = 0; e < EPOCHS; e++) {
    const row = miningTagRow(e)
    if (!row) continue
    const d = forEpoch(e)
    for (const [tag, block, held] of MINING_EXAMPLES) {
      if (row[input.mining_tags.indexOf(tag)].includes(d.blocksByName[block].id) !== held) diffs.push(`epoch ${e}: ${tag} ${held ? 'lacks' : 'holds'} ${block}`)
    }
  }
  const beds = blockTagRow(0)[input.block_tags.findIndex((t) => t.name === 'beds')]
  if (beds.join() !== Array.from({ length: 16 }, (_, i) => 74 + i).join()) diffs.push(`epoch 0: beds ${beds}`)
  const air = blockTagRow(0)[0]
  if (air.join() !== '0,590,589') diffs.push(`epoch 0: air ${air}`)
  return diffs
}

module.exports = { blockTagRow, miningTagRow, check, input }
