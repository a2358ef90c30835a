#!/usr/bin/env node
// Writes the generated tables of the multi-version layer
// (orvane-protocol/src/multiversion/generated/) from minecraft-data and the
// checked-in tables of tools/tablegen/input, after checking both.
//
//   node tools/tablegen/generate.js           write the files
//   node tools/tablegen/generate.js --check   fail when a file differs from what would be written
'use strict'
const fs = require('fs')
const path = require('path')
const { ROOT, EPOCHS } = require('./lib/mcdata')
const checks = require('./lib/checks')
const blocks = require('./lib/blocks')
const items = require('./lib/items')
const registries = require('./lib/registries')
const tags = require('./lib/tags')
const emit = require('./lib/emit')
const shifts = require('./lib/shifts')
const protocols = require('./lib/protocols')

const OUT = path.join(ROOT, 'orvane-protocol', 'src', 'multiversion', 'generated')
// The protocol names every component compares against.
const PUBLIC_OUT = path.join(ROOT, 'orvane-types', 'include', 'orvane', 'types', 'generated')
const DATA_EPOCHS = 24 // epochs 24 to 26 (protocols 776 and later) have no public data

// Figures the tables must reproduce.
const ANCHORS = {
  maxBlockState: [8581, 8598, 11270, 11336, 17103, 17111, 20341, 20341, 21447, 23231, 23724, 24134, 24275,
    26643, 26683, 26683, 27317, 27865, 27913, 27945, 27945, 29670, 29670, 29872, 32365, 35722, 37839],
  blockPairs: (e) => (e === 0 ? 1319 : 1320),
  itemRecords: (e) => (e <= 8 ? 570 : 572),
  // First states of the neighbour-dependent kinds in epochs 0 and 4.
  bases: {
    0: { horizontal: 3462, wall: 5139, door: 3107, chest: 1729, stair: 1649, fence_gate: 4300, bed: 748, vine: 4268, fire: 1135, redstone_wire: 1752, tripwire: 4755, mycelium: 4492, trapped_chest: 5580 },
    4: { horizontal: 3968, wall: 5660, door: 3573, chest: 2035, stair: 1955, fence_gate: 4820, bed: 1049, vine: 4788, fire: 1440, redstone_wire: 2058, tripwire: 5275, mycelium: 5012 }
  }
}

// Where minecraft-data, not the checked-in table, is wrong: its enchantments
// of 1.16.1 and 1.16.2 are the 1.13.2 file, from before soul speed moved
// sharpness and every later enchantment up by one.
const ENCHANTMENT_DATA_STALE = new Set([4, 5])

function fail (what, diffs) {
  if (!diffs.length) return
  console.error(`tablegen: ${what}:`)
  for (const d of diffs.slice(0, 40)) console.error('  ' + d)
  if (diffs.length > 40) console.error(`  ... and ${diffs.length - 40} more`)
  process.exit(1)
}

function build () {
  fail('packet ids against minecraft-data', checks.checkPackets())
  fail('data components against minecraft-data', checks.checkComponents())
  fail('sounds against minecraft-data', checks.checkSounds())
  fail('entity metadata against minecraft-data', checks.checkMetadata())
  fail('registries against minecraft-data',
    registries.check().filter((d) => !ENCHANTMENT_DATA_STALE.has(Number(/^epoch (\d+): enchantment/.exec(d)?.[1]))))
  fail('tags', tags.check())

  const fwd = []
  const rev = []
  const bases = []
  const itemFwd = []
  const itemRev = []
  const diffs = []
  for (let e = 0; e < DATA_EPOCHS; e++) {
    const f = blocks.forward(e)
    fwd.push(f.states)
    const r = blocks.reverse(f)
    rev.push(r)
    if (r.length !== ANCHORS.blockPairs(e)) diffs.push(`epoch ${e}: ${r.length} block pairs, expected ${ANCHORS.blockPairs(e)}`)
    const max = blocks.maxState(e)
    if (max !== ANCHORS.maxBlockState[e]) diffs.push(`epoch ${e}: largest state ${max}, expected ${ANCHORS.maxBlockState[e]}`)
    for (const s of f.states) if (s > max) diffs.push(`epoch ${e}: state ${s} above ${max}`)
    const b = blocks.connectionBases(e)
    bases.push(b)
    const want = ANCHORS.bases[e]
    if (want) {
      const got = { horizontal: b.horizontal[0], wall: b.wall[0], door: b.door[0], chest: b.chest[0], stair: b.stair[0], fence_gate: b.fence_gate[0], bed: b.bed[0], vine: b.vine[0], fire: b.fire[0], redstone_wire: b.redstone_wire[0], tripwire: b.tripwire[0], mycelium: b.snowy[2], trapped_chest: b.chest[1] }
      for (const [k, v] of Object.entries(want)) if (got[k] !== v) diffs.push(`epoch ${e}: first ${k} state ${got[k]}, expected ${v}`)
    }
    const fi = items.forward(e)
    itemFwd.push(fi)
    const ri = items.reverse(fi)
    itemRev.push(ri)
    if (ri.length !== ANCHORS.itemRecords(e)) diffs.push(`epoch ${e}: ${ri.length} item records, expected ${ANCHORS.itemRecords(e)}`)
  }
  fail('generated tables against their fixed figures', diffs)

  const tagRows = []
  for (let e = 0; e < EPOCHS; e++) tagRows.push(e < DATA_EPOCHS ? tags.blockTagRow(e) : null)
  const miningRows = Array.from({ length: EPOCHS }, (_, e) => (e < DATA_EPOCHS ? tags.miningTagRow(e) : null))
  return {
    DATA_EPOCHS, anchors: ANCHORS, fwd, rev, bases, itemFwd, itemRev, tagRows, miningRows,
    particles: Array.from({ length: EPOCHS }, (_, e) => registries.particleRow(e)),
    legacyParticles: Array.from({ length: EPOCHS }, (_, e) => registries.legacyParticleRow(e)),
    entities: Array.from({ length: EPOCHS }, (_, e) => (e < DATA_EPOCHS ? registries.entityRow(e) : null)),
    potted: Array.from({ length: EPOCHS }, (_, e) => (e < DATA_EPOCHS ? registries.pottedRow(e) : null))
  }
}

function main () {
  const check = process.argv.includes('--check')
  const files = emit.files(build())
  const shifted = shifts.build()
  fail('the 1.13.1 runs against its own tables', shifted.diffs)
  files['shifts_1_13_1.hpp'] = shifts.file(shifted.runs)
  const releases = protocols.releases()
  fail('protocol names', protocols.check(releases))
  const outputs = [[OUT, files], [PUBLIC_OUT, { 'protocol_versions.hpp': protocols.file(releases, DATA_EPOCHS) }]]
  const stale = []
  const extra = []
  let count = 0
  for (const [dir, written] of outputs) {
    if (!check) fs.mkdirSync(dir, { recursive: true })
    for (const [name, text] of Object.entries(written)) {
      const file = path.join(dir, name)
      const old = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null
      count++
      if (old === text) continue
      if (check) stale.push(path.relative(ROOT, file))
      else fs.writeFileSync(file, text)
    }
    if (check && fs.existsSync(dir)) {
      for (const f of fs.readdirSync(dir)) if (!(f in written)) extra.push(path.relative(ROOT, path.join(dir, f)))
    }
  }
  if (check) {
    if (stale.length || extra.length) {
      console.error('tablegen: the generated tables differ from what the generator writes:')
      for (const f of stale) console.error('  changed: ' + f)
      for (const f of extra) console.error('  not written by the generator: ' + f)
      console.error('tablegen: run `node tools/tablegen/generate.js` and commit the result')
      process.exit(1)
    }
    console.log(`tablegen: ${count} generated files are up to date`)
  } else {
    console.log(`tablegen: wrote ${count} files to ${outputs.map(([d]) => path.relative(ROOT, d)).join(' and ')}`)
  }
}

main()
