// The named protocol numbers: one constant per release protocol, named after
// the first release that speaks it, from minecraft-data's version list and the
// names of tools/tablegen/input/versions.json (which also lists protocols
// newer than the pinned data).
'use strict'
const { mcData } = require('./mcdata')
const cpp = require('./cpp')
const versions = require('../input/versions.json')

const RELEASE = /^\d+\.\d+(\.\d+)?$/

function order (a, b) {
  const x = a.split('.').map(Number)
  const y = b.split('.').map(Number)
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] || 0) - (y[i] || 0)
    if (d) return d
  }
  return 0
}

// [{ protocol, releases }] in ascending protocol order, from the native
// protocol (the first listed one) up.
function releases () {
  const first = versions.names[0][0]
  const byProtocol = new Map()
  const add = (p, v) => {
    if (!byProtocol.has(p)) byProtocol.set(p, new Set())
    byProtocol.get(p).add(v)
  }
  for (const v of mcData.versions.pc) {
    if (!v.usesNetty || !RELEASE.test(v.minecraftVersion) || v.version < first) continue
    if (v.releaseType && v.releaseType !== 'release') continue
    add(v.version, v.minecraftVersion)
  }
  for (const [p, n] of versions.names) add(p, n)
  return [...byProtocol.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([protocol, set]) => ({ protocol, releases: [...set].sort(order) }))
}

const constantName = (release) => 'v' + release.replace(/\./g, '_')

function check (list) {
  const diffs = []
  const seen = new Map()
  for (const { protocol, releases } of list) {
    const name = constantName(releases[0])
    if (seen.has(name)) diffs.push(`${name} names both ${seen.get(name)} and ${protocol}`)
    seen.set(name, protocol)
  }
  const known = new Set(list.map((r) => r.protocol))
  for (const [p] of versions.names) if (!known.has(p)) diffs.push(`listed protocol ${p} has no release`)
  return diffs
}

// The first protocol of the first epoch without tables, less one.
function newestTabled (dataEpochs) {
  const next = versions.epochs.find(([, e]) => e === dataEpochs)
  if (!next) throw new Error(`no epoch ${dataEpochs} in versions.json`)
  return next[0] - 1
}

function file (list, dataEpochs) {
  const name = new Map(list.map((r) => [r.protocol, constantName(r.releases[0])]))
  const named = (p, what) => {
    if (!name.has(p)) throw new Error(`${what} ${p} is no release protocol`)
    return name.get(p)
  }
  const lines = list.map(({ protocol, releases }) => {
    const note = releases.length > 1 ? `  // ${releases[0]} to ${releases[releases.length - 1]}` : ''
    return `inline constexpr std::int32_t ${constantName(releases[0])} = ${protocol};${note}`
  })
  const newestListed = versions.names[versions.names.length - 1][0]
  return cpp.banner('Protocol numbers by release.') + `#pragma once

#include <cstdint>

namespace orvane::types::versions {

// Each protocol is named after the first release that speaks it; where
// releases share a protocol, the comment names the last one.
${lines.join('\n')}

// The newest listed protocol; anything above it is a "future" protocol.
inline constexpr std::int32_t kNewestListedProtocol = ${named(newestListed, 'the newest listed protocol')};
// The newest protocol whose block, item, entity and tag tables exist.
inline constexpr std::int32_t kNewestTabledProtocol = ${named(newestTabled(dataEpochs), 'the newest tabled protocol')};

}  // namespace orvane::types::versions
`
}

module.exports = { releases, check, file }
