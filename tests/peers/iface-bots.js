// Real 1.8.9 clients that record what the server sends them while the C++ side
// drives the plug-in interface, and report it once the end marker (a chat line
// "orvane-probe-end") has reached every bot that is still connected.
// Usage: node iface-bots.js <host> <port> <bot> [<bot>...] [blocks=x,y,z;x,y,z]
//   a bot is <kind>:<name>[:<signal>]; kind mf is a mineflayer bot (with
//   physics), mc a minecraft-protocol client that confirms every position; a
//   bot with a signal joins only once the test writes that line.
// Each bot's record: chat lines with their position, titles, kick reason,
// server positions, chunk loads and unloads, block changes, explosions, sounds,
// other players' spawns, teleports and equipment, windows, slots, game state,
// abilities, respawns, health, tab-list entries, metadata, head looks,
// attachments, effects, velocities, scoreboards and teams, mob and object
// spawns and moves; a mineflayer bot adds its deaths, its final position and
// ground state and the block types at the positions of the blocks= argument.
'use strict'
const kit = require('./live-kit')
const { Vec3 } = require('vec3')

const END = 'orvane-probe-end'
// A chat line "orvane-probe-sneak <name>" makes that raw client steer off its vehicle.
const SNEAK = 'orvane-probe-sneak '
const specs = kit.args.filter((a) => !a.startsWith('blocks='))
const blocksArg = kit.args.find((a) => a.startsWith('blocks='))
const watched = (blocksArg ? blocksArg.slice(7) : '').split(';').filter((s) => s)
  .map((s) => s.split(',').map(Number))

function plain (c) {
  if (c === null || c === undefined) return ''
  if (typeof c === 'string') return c
  let s = c.text || ''
  for (const e of c.extra || []) s += plain(e)
  return s
}
function parseText (t) {
  try { return plain(JSON.parse(t)) } catch (e) { return String(t) }
}
function item (i) {
  return i && i.blockId > 0 ? { id: i.blockId, count: i.itemCount, damage: i.itemDamage } : null
}

const records = {}
let finished = 0
const bots = []
function done (name) {
  if (records[name].finished) return
  records[name].finished = true
  finished += 1
  if (finished === specs.length) {
    for (const b of bots) b.stop()
    // Report once every connection has closed, so the server sees them leave.
    const closed = () => Object.values(records).every((r) => r.ended)
    // A crowd reports its first bot in full and only the joins of the others.
    const report = () => {
      if (!stagger) return records
      const out = {}
      specs.forEach((spec, i) => {
        const name = spec.split(':')[1]
        out[name] = i === 0 ? records[name] : { joined: records[name].joined }
      })
      return out
    }
    kit.within(closed, 5000).then(() => kit.done({ bots: report() }))
  }
}

function watch (client, name, res) {
  let seq = 0
  const next = () => ++seq
  client.on('login', (p) => { res.entity_id = p.entityId; res.game_mode = p.gameMode })
  client.on('chat', (p) => {
    const text = parseText(p.message)
    if (text === END) { res.end_seq = next(); return res.onEnd() }
    if (text === SNEAK + name && client.write) {
      res.sneak_seq = next()
      return client.write('steer_vehicle', { sideways: 0, forward: 0, jump: 2 })
    }
    // Colour codes stay in the text of an action bar line: drop them here.
    res.chat.push({ text: text.replace(/§./g, ''), position: p.position, seq: next() })
  })
  client.on('title', (p) => {
    const t = { action: p.action, seq: next() }
    if (p.text !== undefined) t.text = parseText(p.text)
    if (p.action === 2) { t.fade_in = p.fadeIn; t.stay = p.stay; t.fade_out = p.fadeOut }
    res.titles.push(t)
  })
  client.on('kick_disconnect', (p) => { res.kicked = parseText(p.reason) })
  client.on('position', (p) => { res.positions.push({ x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch, seq: next() }) })
  client.on('map_chunk', (p) => {
    if (p.groundUp && p.bitMap === 0) res.unloads.push([p.x, p.z, next()])
    else res.chunks.push([p.x, p.z, next()])
  })
  client.on('map_chunk_bulk', (p) => { for (const m of p.meta || []) res.chunks.push([m.x, m.z, next()]) })
  client.on('block_change', (p) => {
    res.block_changes.push([p.location.x, p.location.y, p.location.z, p.type, next()])
  })
  client.on('multi_block_change', (p) => {
    res.multi_block_changes.push({ chunk: [p.chunkX, p.chunkZ], count: p.records.length, first: p.records[0], seq: next() })
  })
  client.on('explosion', (p) => {
    res.explosions.push({ x: p.x, y: p.y, z: p.z, radius: p.radius, records: p.affectedBlockOffsets.length, motion: [p.playerMotionX, p.playerMotionY, p.playerMotionZ], seq: next() })
  })
  client.on('named_sound_effect', (p) => { res.sounds.push({ name: p.soundName, x: p.x / 8, y: p.y / 8, z: p.z / 8, seq: next() }) })
  client.on('named_entity_spawn', (p) => { res.spawns.push({ entity_id: p.entityId, uuid: p.playerUUID, x: p.x / 32, y: p.y / 32, z: p.z / 32, seq: next() }) })
  client.on('entity_teleport', (p) => { res.teleports.push({ entity_id: p.entityId, x: p.x / 32, y: p.y / 32, z: p.z / 32, seq: next() }) })
  client.on('entity_destroy', (p) => { res.destroys.push({ ids: p.entityIds, seq: next() }) })
  client.on('entity_equipment', (p) => { res.equipment.push({ entity_id: p.entityId, slot: p.slot, item: item(p.item), seq: next() }) })
  client.on('open_window', (p) => { res.open_windows.push({ window_id: p.windowId, type: p.inventoryType, title: parseText(p.windowTitle), slots: p.slotCount, seq: next() }) })
  client.on('window_items', (p) => {
    const items = []
    p.items.forEach((i, slot) => { const v = item(i); if (v) items.push(Object.assign({ slot }, v)) })
    res.window_items.push({ window_id: p.windowId, count: p.items.length, items, seq: next() })
  })
  client.on('close_window', (p) => { res.close_windows.push({ window_id: p.windowId, seq: next() }) })
  client.on('set_slot', (p) => { res.set_slots.push({ window_id: p.windowId, slot: p.slot, item: item(p.item), seq: next() }) })
  client.on('game_state_change', (p) => { res.game_state.push({ reason: p.reason, value: p.gameMode, seq: next() }) })
  client.on('abilities', (p) => { res.abilities.push({ flags: p.flags, seq: next() }) })
  client.on('respawn', (p) => { res.respawns.push({ dimension: p.dimension, seq: next() }) })
  client.on('update_health', (p) => { res.healths.push({ health: p.health, seq: next() }) })
  client.on('custom_payload', (p) => { res.plugin_messages.push({ channel: p.channel, data: Array.from(p.data || []), seq: next() }) })
  client.on('player_info', (p) => {
    const action = typeof p.action === 'string' ? ['add_player', 'update_game_mode', 'update_latency', 'update_display_name', 'remove_player'].indexOf(p.action) : p.action
    for (const d of p.data || []) {
      const uuid = d.UUID || d.uuid
      if (action === 1) res.game_mode_updates.push({ uuid, mode: d.gamemode, seq: next() })
      if (action === 0) {
        const t = (d.properties || []).find((q) => q.name === 'textures')
        res.tab_adds.push({ uuid, name: d.name, textures: t ? t.value : null, seq: next() })
      }
      if (action === 4) res.tab_removes.push({ uuid, seq: next() })
    }
  })
  client.on('entity_metadata', (p) => {
    const m = { entity_id: p.entityId, seq: next() }
    for (const e of p.metadata || []) {
      if (e.key === 0) m.flags = e.value
      if (e.key === 7) m.color = e.value
      if (e.key === 17) m.absorption = e.value
      if (e.key === 2) m.name = e.value
    }
    res.metadata.push(m)
  })
  client.on('entity_head_rotation', (p) => { res.head_looks.push({ entity_id: p.entityId, seq: next() }) })
  client.on('attach_entity', (p) => { res.attaches.push({ entity_id: p.entityId, vehicle_id: p.vehicleId, seq: next() }) })
  client.on('entity_effect', (p) => { res.effects.push({ entity_id: p.entityId, effect: p.effectId, amplifier: p.amplifier, duration: p.duration, seq: next() }) })
  client.on('remove_entity_effect', (p) => { res.effect_removals.push({ entity_id: p.entityId, effect: p.effectId, seq: next() }) })
  client.on('entity_velocity', (p) => {
    const v = p.velocity || { x: p.velocityX, y: p.velocityY, z: p.velocityZ }
    res.velocities.push({ entity_id: p.entityId, x: v.x, y: v.y, z: v.z, seq: next() })
  })
  client.on('scoreboard_objective', (p) => { res.objectives.push({ name: p.name, action: p.action, text: p.displayText, seq: next() }) })
  client.on('scoreboard_display_objective', (p) => { res.displays.push({ position: p.position, name: p.name, seq: next() }) })
  client.on('scoreboard_score', (p) => { res.scores.push({ name: p.itemName, action: p.action, value: p.value, seq: next() }) })
  client.on('scoreboard_team', (p) => {
    res.teams.push({ team: p.team, mode: p.mode, name_tags: p.nameTagVisibility, players: p.players, friendly: p.friendlyFire, seq: next() })
  })
  client.on('playerlist_header', (p) => { res.header_footers.push({ header: parseText(p.header), footer: parseText(p.footer), seq: next() }) })
  client.on('spawn_entity_living', (p) => { res.mob_spawns.push({ entity_id: p.entityId, type: p.type, x: p.x / 32, y: p.y / 32, z: p.z / 32, seq: next() }) })
  client.on('spawn_entity', (p) => { res.object_spawns.push({ entity_id: p.entityId, type: p.type, seq: next() }) })
  client.on('rel_entity_move', (p) => { res.moves.push({ kind: 'rel', entity_id: p.entityId, dx: p.dX, seq: next() }) })
  client.on('entity_move_look', (p) => { res.moves.push({ kind: 'rel_look', entity_id: p.entityId, dx: p.dX, seq: next() }) })
  client.on('entity_look', (p) => { res.moves.push({ kind: 'look', entity_id: p.entityId, seq: next() }) })
  client.on('entity_teleport', (p) => { res.moves.push({ kind: 'teleport', entity_id: p.entityId, seq: next() }) })
}

function fresh () {
  return {
    joined: false, finished: false, entity_id: null, chat: [], titles: [], kicked: null, positions: [],
    chunks: [], unloads: [], block_changes: [], multi_block_changes: [], explosions: [], sounds: [],
    spawns: [], teleports: [], destroys: [], equipment: [], open_windows: [], window_items: [],
    close_windows: [], set_slots: [], game_state: [], abilities: [], respawns: [], healths: [],
    plugin_messages: [], game_mode_updates: [], tab_adds: [], tab_removes: [], metadata: [],
    head_looks: [], attaches: [], effects: [], effect_removals: [], velocities: [], objectives: [],
    displays: [], scores: [], teams: [], header_footers: [], mob_spawns: [], object_spawns: [],
    moves: [], deaths: 0
  }
}

function startMineflayer (name, res) {
  const bot = kit.bot(name)
  watch(bot._client, name, res)
  bot.once('spawn', () => { res.joined = true })
  bot.on('death', () => { res.deaths += 1 })
  bot.on('kicked', (r) => { if (!res.kicked) res.kicked = parseText(r) })
  bot.on('end', () => { res.ended = true; done(name) })
  let ticks = 0
  bot.on('physicsTick', () => { ticks += 1 })
  res.onEnd = () => {
    // The final position is the one physics comes to rest on: on the ground
    // after a tick past the end marker. A bot left falling is reported as it is.
    const from = ticks
    const landed = () => ticks > from && bot.entity && bot.entity.onGround
    kit.within(landed, 3000).then(() => {
      if (bot.entity) {
        const p = bot.entity.position
        res.final = { x: p.x, y: p.y, z: p.z, on_ground: bot.entity.onGround }
      }
      res.blocks = watched.map(([x, y, z]) => {
        const b = bot.blockAt(new Vec3(x, y, z))
        return b ? b.type : null
      })
      done(name)
    })
  }
  return { stop: () => { try { bot.quit() } catch (e) {} } }
}

function startRaw (name, res) {
  const c = kit.client(name)
  watch(c, name, res)
  c.on('position', (p) => {
    c.write('position_look', { x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch, onGround: true })
    res.joined = true
  })
  c.on('end', () => { res.ended = true; done(name) })
  res.onEnd = () => done(name)
  return { stop: () => { try { c.end() } catch (e) {} } }
}

kit.limit(90000, 'the end marker')
// A crowd joins as a stream rather than one burst.
const stagger = specs.length > 8 ? 120 : 0
specs.forEach((spec, i) => {
  const [kind, name, after] = spec.split(':')
  const res = fresh()
  records[name] = res
  const start = () => bots.push(kind === 'mf' ? startMineflayer(name, res) : startRaw(name, res))
  if (after) kit.signal(after).then(start)
  else if (stagger) setTimeout(start, i * stagger)
  else start()
})
