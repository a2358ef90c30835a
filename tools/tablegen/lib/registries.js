// Registries of names and wire ids: particles, entity types and potted
// plants from minecraft-data; menus, potions, attributes, enchantments, mob
// effects and block-entity types from the checked-in input, compared with
// minecraft-data where it has them.
'use strict'
const { EPOCHS, EPOCH_PROTOCOLS, forEpoch } = require('./mcdata')
const reg = require('../input/registries.json')

// Names minecraft-data uses for an entity type of the input's vocabulary.
const ENTITY_DATA_NAMES = {
  zombie_pigman: 'zombified_piglin',
  commandblock_minecart: 'command_block_minecart',
  'iron_golem}': 'iron_golem',
  fireworks_rocket: 'firework_rocket',
  oak_boat: 'boat',
  splash_potion: 'potion'
}

function particleRow (epoch) {
  const d = forEpoch(epoch)
  if (!d) return reg.particles.map(() => -1)
  const byName = new Map(d.particlesArray.map((p) => [p.name, p.id]))
  return reg.particles.map((n) => (byName.has(n) ? byName.get(n) : -1))
}

// The wire id of each 1.8 particle number 0..41 (-1 where the epoch has none).
function legacyParticleRow (epoch) {
  const d = forEpoch(epoch)
  if (!d) return reg.legacy_particles.map(() => -1)
  const byName = new Map(d.particlesArray.map((p) => [p.name, p.id]))
  return reg.legacy_particles.map((n, i) => {
    if (epoch === 26 && reg.legacy_particles_row26[String(i)]) n = reg.legacy_particles_row26[String(i)]
    return n && byName.has(n) ? byName.get(n) : -1
  })
}

function entityRow (epoch) {
  const d = forEpoch(epoch)
  if (!d) return reg.entity_types.map(() => -1)
  const byName = new Map()
  const mobsOnly = d.entitiesArray.some((e) => e.type === 'object')
  for (const e of d.entitiesArray) {
    if (mobsOnly && e.type !== 'mob') continue
    const name = ENTITY_DATA_NAMES[e.name] || e.name
    if (!byName.has(name)) byName.set(name, e.id)
  }
  return reg.entity_types.map((n) => {
    if (!byName.has(n)) throw new Error(`epoch ${epoch}: no entity type ${n}`)
    return byName.get(n)
  })
}

function pottedRow (epoch) {
  const d = forEpoch(epoch)
  if (!d) return reg.potted_plants.map(() => -1)
  return reg.potted_plants.map((n) => {
    const b = d.blocksByName[`potted_${n}`]
    if (!b) throw new Error(`epoch ${epoch}: no potted ${n}`)
    return b.defaultState
  })
}

// Checks of the input tables against minecraft-data; returns the differences.
function check () {
  const diffs = []
  for (let e = 0; e < EPOCHS; e++) {
    const d = forEpoch(e)
    if (!d) continue
    const p = EPOCH_PROTOCOLS[e]
    // Player entity ids.
    const player = d.entitiesArray.find((x) => x.name === 'player' && (x.type === 'player' || x.type === 'mob' || !x.type))
    if (!player || player.id !== reg.player_entity_ids[e]) {
      diffs.push(`epoch ${e}: player entity id ${player && player.id}, input ${reg.player_entity_ids[e]}`)
    }
    // Enchantment ids by name.
    if (d.enchantmentsArray && d.enchantmentsArray.length) {
      const byName = new Map(d.enchantmentsArray.map((x) => [x.name, x.id]))
      reg.enchantments.forEach(([, name], col) => {
        const want = reg.enchantment_rows[e][col]
        if (byName.get(name) !== want) diffs.push(`epoch ${e}: enchantment ${name} is ${byName.get(name)}, input ${want}`)
      })
    }
    // Mob effect ids: the 1.8 id below 764, one less from 764.
    if (d.effectsArray && d.effectsArray.length) {
      const first = Math.min(...d.effectsArray.map((x) => x.id))
      const want = p < 764 ? 1 : 0
      if (first !== want) diffs.push(`epoch ${e}: first mob effect id ${first}, expected ${want}`)
    }
  }
  return diffs
}

module.exports = { particleRow, legacyParticleRow, entityRow, pottedRow, check, reg }
