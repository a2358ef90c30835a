// 1.13.1 (protocol 401) shares table epoch 1 with 1.13.2 but numbers block
// states, block ids and items lower from a few blocks on. Its row is written
// as runs over 1.13.2's numbers: from `first` on, add `delta`. The runs are
// derived by name and properties from both versions' data and checked against
// 1.13.1's own forward tables.
'use strict'
const { forVersion } = require('./mcdata')
const blocks = require('./blocks')
const items = require('./items')
const cpp = require('./cpp')

const EPOCH = 1
const PROTOCOL = 401

// Runs of a map given as an array (index -> value or null); nulls keep the run.
function runs (map) {
  const out = []
  let last = null
  map.forEach((v, i) => {
    if (v === null) return
    const d = v - i
    if (d !== last) out.push([i, d])
    last = d
  })
  return out
}

function apply (rs, v) {
  let d = 0
  for (const [first, delta] of rs) if (first <= v) d = delta
  return v + d
}

// The state of a block with these property values, waterlogged included; a
// property the block lacks is ignored, one it has but `props` lacks takes its default.
function exactState (block, props) {
  const def = blocks.decompose(block, block.defaultState)
  let id = block.minStateId
  let stride = 1
  const states = block.states || []
  for (let i = states.length - 1; i >= 0; i--) {
    const p = states[i]
    const vals = p.type === 'bool' ? ['true', 'false'] : p.values.map(String)
    let idx = vals.indexOf(String(props[p.name]))
    if (idx < 0) idx = vals.indexOf(def[p.name])
    id += idx * stride
    stride *= vals.length
  }
  return id
}

// Each state of `from` as the state of the same block and properties in `to`.
function stateMap (from, to) {
  const max = Math.max(...from.blocksArray.map((b) => b.maxStateId))
  const out = new Array(max + 1).fill(null)
  for (const b of from.blocksArray) {
    const t = to.blocksByName[b.name]
    if (!t) continue
    for (let s = b.minStateId; s <= b.maxStateId; s++) out[s] = exactState(t, blocks.decompose(b, s))
  }
  return out
}

function byName (from, to) {
  const max = Math.max(...from.map((x) => x.id))
  const out = new Array(max + 1).fill(null)
  const ids = new Map(to.map((x) => [x.name, x.id]))
  for (const x of from) if (ids.has(x.name)) out[x.id] = ids.get(x.name)
  return out
}

function build () {
  const newer = blocks.prepare(forVersion('1.13.2'))
  const older = blocks.prepare(forVersion('1.13.1'))
  const t = {
    states: runs(stateMap(newer, older)),
    statesBack: runs(stateMap(older, newer)),
    blocks: runs(byName(newer.blocksArray, older.blocksArray)),
    items: runs(byName(newer.itemsArray, older.itemsArray)),
    itemsBack: runs(byName(older.itemsArray, newer.itemsArray))
  }
  // The runs must give 1.13.1's own tables.
  const diffs = []
  const over = { d: older, protocol: PROTOCOL }
  const want = blocks.forward(EPOCH, over).states
  const fwd = blocks.forward(EPOCH).states
  // A state 1.13.1 lacks (unstable TNT) reads back as the one it shares.
  const shared = new Map()
  fwd.forEach((w) => { const o = apply(t.states, w); shared.set(o, (shared.get(o) || new Set()).add(w)) })
  fwd.forEach((w, s) => {
    if (apply(t.states, w) !== want[s]) diffs.push(`401: state of 1.8 ${s >> 4}:${s & 15} is ${apply(t.states, w)}, expected ${want[s]}`)
    if (shared.get(want[s]).size === 1 && apply(t.statesBack, want[s]) !== w) diffs.push(`401: state ${want[s]} reads back as ${apply(t.statesBack, want[s])}, expected ${w}`)
  })
  const bases = blocks.connectionBases(EPOCH)
  const own = blocks.connectionBases(EPOCH, over)
  for (const [kind, list] of Object.entries(bases)) {
    list.forEach((b, i) => { if (apply(t.states, b) !== own[kind][i]) diffs.push(`401: first ${kind} state ${apply(t.states, b)}, expected ${own[kind][i]}`) })
  }
  const wantItems = items.forward(EPOCH, over).wire
  items.forward(EPOCH).wire.forEach((w, i) => {
    if (apply(t.items, w) !== wantItems[i]) diffs.push(`401: item ${i} is ${apply(t.items, w)}, expected ${wantItems[i]}`)
    if (apply(t.itemsBack, wantItems[i]) !== w) diffs.push(`401: item ${wantItems[i]} reads back as ${apply(t.itemsBack, wantItems[i])}, expected ${w}`)
  })
  for (const name of ['stone', 'bookshelf', 'chest', 'beacon', 'void_air']) {
    if (apply(t.blocks, newer.blocksByName[name].id) !== older.blocksByName[name].id) diffs.push(`401: block ${name}`)
  }
  return { runs: t, diffs }
}

function file (t) {
  const list = (name, rs) => `inline constexpr Shift ${name}[] = {\n` + rs.map(([f, d]) => `    {${f}, ${d}},`).join('\n') + '\n};\n'
  return cpp.banner('The numbers of 1.13.1 (protocol 401) as runs over those of 1.13.2.') + `#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::protocol::multiversion::generated {

// From \`first\` on, a 1.13.2 number plus \`delta\` is the 1.13.1 number.
struct Shift {
    std::uint32_t first;
    std::int32_t delta;
};

inline constexpr std::int32_t kShiftedProtocol = ${PROTOCOL};
` + list('kShiftedStates', t.states) + list('kShiftedStatesBack', t.statesBack) +
    list('kShiftedBlocks', t.blocks) + list('kShiftedItems', t.items) + list('kShiftedItemsBack', t.itemsBack) + `
// A number shifted by the last run that starts at or below it.
template <std::size_t N>
constexpr std::uint32_t shift_by_runs(const Shift (&runs)[N], std::uint32_t value) {
    std::int32_t delta = 0;
    for (const Shift& r : runs) {
        if (r.first > value) break;
        delta = r.delta;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value) + delta);
}

}  // namespace orvane::protocol::multiversion::generated
`
}

module.exports = { build, file }
