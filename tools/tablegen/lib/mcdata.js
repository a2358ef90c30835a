// Access to the pinned minecraft-data package of tests/peers and the table
// epochs: which game version's data stands for each epoch.
'use strict'
const path = require('path')
const fs = require('fs')

const ROOT = path.resolve(__dirname, '..', '..', '..')
const PKG = path.join(ROOT, 'tests', 'peers', 'node_modules', 'minecraft-data')
const PINNED = '3.119.0'

function load () {
  if (!fs.existsSync(path.join(PKG, 'package.json'))) {
    throw new Error(`minecraft-data is not installed in tests/peers (run scripts/peers.sh)`)
  }
  const version = require(path.join(PKG, 'package.json')).version
  if (version !== PINNED) throw new Error(`minecraft-data ${version} found, ${PINNED} pinned`)
  return require(PKG)
}

const mcData = load()

// The game version whose data each epoch uses: the newest version of the
// epoch that minecraft-data describes. Epochs 24 to 26 have no public data.
const EPOCH_VERSIONS = [
  '1.13', '1.13.2', '1.14.4', '1.15.2', '1.16.1', '1.16.2', '1.17', '1.18', '1.19.2', '1.19.3',
  '1.19.4', '1.20', '1.20.2', '1.20.4', '1.20.5', '1.21.1', '1.21.3', '1.21.4', '1.21.5',
  '1.21.6', '1.21.8', '1.21.9', '1.21.11', '26.1', null, null, null
]
const EPOCHS = EPOCH_VERSIONS.length
// A protocol number that falls into each epoch (the table rows are chosen by it).
const EPOCH_PROTOCOLS = [
  393, 404, 498, 578, 736, 754, 756, 758, 760, 761, 762, 763, 764, 765, 766, 767, 768, 769, 770,
  771, 772, 773, 774, 775, 776, 777, 778
]

const cache = new Map()
function forEpoch (epoch) {
  const v = EPOCH_VERSIONS[epoch]
  if (!v) return null
  if (!cache.has(v)) cache.set(v, mcData(v))
  return cache.get(v)
}
function forVersion (v) {
  if (!cache.has(v)) cache.set(v, mcData(v))
  return cache.get(v)
}

// The minecraft-data version that carries the protocol tables of a protocol
// number, or null when there is none (1.14.2 and everything after 26.1).
let byProtocol = null
function versionForProtocol (protocol) {
  if (!byProtocol) {
    byProtocol = new Map()
    for (const v of mcData.supportedVersions.pc) {
      const d = forVersion(v)
      if (d && d.protocol && !byProtocol.has(d.version.version)) byProtocol.set(d.version.version, v)
    }
  }
  return byProtocol.get(protocol) || null
}

module.exports = {
  ROOT, PINNED, mcData, EPOCHS, EPOCH_VERSIONS, EPOCH_PROTOCOLS, forEpoch, forVersion,
  versionForProtocol, legacy: require(path.join(PKG, 'minecraft-data', 'data', 'pc', 'common', 'legacy.json'))
}
