// Comparisons of the checked-in tables with minecraft-data, and the fixed
// figures the generated tables must reproduce. Each returns a list of
// differences; an empty list passes.
'use strict'
const { mcData, EPOCHS, EPOCH_PROTOCOLS, forEpoch, forVersion, versionForProtocol } = require('./mcdata')
const versions = require('../input/versions.json')
const packets = require('../input/packet_ids.json')
const components = require('../input/components.json')
const sounds = require('../input/sounds.json')
const metadata = require('../input/metadata.json')

function rowOf (bounds, protocol) {
  let r = 0
  for (const [first, v] of bounds) if (protocol >= first) r = v
  return r
}

// Packet names minecraft-data uses for a slot; several where it renamed the packet.
const PACKET_NAMES = {
  clientbound: {
    0: ['keep_alive'], 1: ['login'], 2: ['chat', 'system_chat'], 3: ['chat', 'system_chat'], 4: ['update_time'],
    5: ['entity_equipment'], 6: ['spawn_position'], 7: ['update_health'], 8: ['respawn'], 9: ['position'],
    10: ['held_item_slot'], 11: ['animation'], 12: ['named_entity_spawn', 'spawn_entity'], 13: ['collect'],
    14: ['spawn_entity'], 15: ['spawn_entity_living', 'spawn_entity'], 16: ['entity_velocity'],
    18: ['entity_destroy', 'destroy_entity'], 19: ['rel_entity_move'], 20: ['entity_look'],
    21: ['entity_move_look'], 22: ['entity_teleport'], 23: ['sync_entity_position'], 24: ['entity_head_rotation'],
    25: ['entity_metadata'], 26: ['entity_effect'], 27: ['remove_entity_effect'],
    28: ['update_attributes', 'entity_update_attributes'], 29: ['experience'], 30: ['map_chunk'],
    31: ['update_light'], 32: ['unload_chunk'], 33: ['update_view_position'], 34: ['update_view_distance'],
    35: ['chunk_batch_start'], 36: ['chunk_batch_finished'], 37: ['multi_block_change'],
    38: ['acknowledge_player_digging'], 39: ['tile_entity_data'], 40: ['block_action'], 41: ['block_change'],
    42: ['update_sign'], 43: ['explosion'], 44: ['named_sound_effect', 'sound_effect'], 45: ['world_particles'],
    46: ['game_state_change'], 47: ['open_window'], 48: ['close_window'], 49: ['set_slot'],
    50: ['set_cursor_item'], 51: ['set_player_inventory'], 52: ['window_items'], 53: ['transaction'],
    54: ['player_info'], 55: ['player_remove'], 56: ['abilities'], 57: ['tab_complete'],
    58: ['scoreboard_objective'], 59: ['set_passengers'], 60: ['scoreboard_score'], 61: ['reset_score'],
    62: ['scoreboard_display_objective'], 63: ['scoreboard_team', 'teams'], 64: ['custom_payload'],
    65: ['kick_disconnect'], 66: ['difficulty'], 67: ['title'], 68: ['set_title_text'], 69: ['set_title_subtitle'],
    70: ['action_bar'], 71: ['set_title_time'], 72: ['clear_titles'], 73: ['playerlist_header'],
    74: ['hurt_animation'], 75: ['attach_entity'], 76: ['ping'], 77: ['ping_response'], 78: ['entity_status'],
    79: ['tags']
  },
  serverbound: {
    0: ['teleport_confirm'], 1: ['keep_alive'], 2: ['chat', 'chat_message'], 3: ['chat_command'],
    4: ['chat_command_signed'], 5: ['message_acknowledgement'], 6: ['chat_session_update'], 7: ['use_entity'],
    8: ['attack'], 10: ['flying'], 11: ['position'], 12: ['look'], 13: ['position_look'], 14: ['block_dig'],
    15: ['block_place'], 16: ['use_item'], 17: ['held_item_slot'], 18: ['arm_animation'], 19: ['entity_action'],
    20: ['steer_vehicle', 'player_input'], 21: ['close_window'], 22: ['window_click'], 23: ['transaction'],
    24: ['set_creative_slot'], 25: ['abilities'], 26: ['tab_complete'], 27: ['settings'], 28: ['client_command'],
    29: ['custom_payload'], 30: ['spectate'], 31: ['resource_pack_receive'], 32: ['tick_end'],
    33: ['chunk_batch_received'], 34: ['player_loaded'], 35: ['ping_request'], 36: ['pong']
  }
}
// Where the checked-in ids hold against minecraft-data: 1.21.5's spectate,
// which minecraft-data numbers in its own 1.21.6 order (there it names id 0x3C
// test_instance_block_action).
const PACKET_ALLOWED = [{ direction: 'serverbound', slot: 30, protocol: 770 }]

function checkPackets () {
  const diffs = []
  const protocols = versions.names.map(([p]) => p)
  for (const direction of ['clientbound', 'serverbound']) {
    const key = direction === 'clientbound' ? 'toClient' : 'toServer'
    const bounds = versions[direction + '_rows']
    for (const slot of packets[direction]) {
      for (const p of protocols) {
        const id = slot.ids[rowOf(bounds, p)]
        if (id < 0) continue
        const v = versionForProtocol(p)
        if (!v) continue
        const map = forVersion(v).protocol.play[key].types.packet[1][0].type[1].mappings
        const name = map['0x' + id.toString(16).padStart(2, '0')]
        const want = PACKET_NAMES[direction][slot.slot] || []
        if (want.includes(name)) continue
        if (PACKET_ALLOWED.some((a) => a.direction === direction && a.slot === slot.slot && a.protocol === p)) continue
        diffs.push(`${direction} slot ${slot.slot} (${slot.kind}) at ${p}: id 0x${id.toString(16)} is ${name}`)
      }
    }
  }
  return diffs
}

function checkComponents () {
  const diffs = []
  for (let e = 14; e < EPOCHS; e++) {
    const d = forEpoch(e)
    if (!d) continue
    const t = d.protocol.types.SlotComponentType
    const names = Object.values(t[1].mappings)
    if (JSON.stringify(names) !== JSON.stringify(components[String(e)])) diffs.push(`epoch ${e}: data components differ`)
  }
  return diffs
}

function checkSounds () {
  const diffs = []
  for (const v of mcData.supportedVersions.pc) {
    const d = forVersion(v)
    if (!d || !d.soundsArray || d.version.version < 107) continue
    const names = new Set(d.soundsArray.map((s) => s.name))
    const later = d.version.version >= 393
    for (const [old, before, after] of sounds) {
      const name = later ? after : before
      if (!names.has(name)) diffs.push(`${v}: sound ${name} (from ${old}) unknown`)
    }
  }
  return diffs
}

// minecraft-data's metadata key for each entry of the index table.
const METADATA_KEYS = {
  flags: ['player', 'shared_flags'], air: ['player', 'air_supply'], custom_name: ['player', 'custom_name'],
  name_visible: ['player', 'custom_name_visible'], silent: ['player', 'silent'], no_gravity: ['player', 'no_gravity'],
  pose: ['player', 'pose'], item: ['item', 'item'], hand_state: ['player', 'living_entity_flags'],
  health: ['player', 'health'], potion_color: ['player', 'effect_color'], potion_ambient: ['player', 'effect_ambience'],
  arrows: ['player', 'arrow_count'], skin_parts: ['player', 'player_mode_customisation'],
  absorption: ['player', 'player_absorption'], score: ['player', 'score'],
  armor_stand_flags: ['armor_stand', 'client_flags'], mob_flags: ['zombie', 'mob_flags'], baby: ['zombie', 'baby'],
  villager: ['villager', 'villager_data'], creeper_fuse: ['creeper', 'swell_dir'],
  creeper_powered: ['creeper', 'is_powered'], slime_size: ['slime', 'size'], sheep: ['sheep', 'wool'],
  tnt_fuse: ['tnt', 'fuse'], arrow_critical: ['arrow', 'flags']
}
function checkMetadata () {
  const diffs = []
  for (const [p, v] of [[764, '1.20.2'], [765, '1.20.4'], [766, '1.20.5'], [767, '1.21.1'], [768, '1.21.3'],
    [769, '1.21.4'], [770, '1.21.5'], [771, '1.21.6'], [772, '1.21.8'], [773, '1.21.9'], [774, '1.21.11'],
    [775, '26.1']]) {
    const d = forVersion(v)
    const range = metadata.ranges.reduce((r, x, i) => (p >= x.first ? i : r), 0)
    for (const [entry, [entity, key]] of Object.entries(METADATA_KEYS)) {
      const keys = d.entitiesByName[entity] && d.entitiesByName[entity].metadataKeys
      if (!keys) continue
      const want = metadata.indexes[entry][range]
      const got = keys.indexOf(key)
      if (want !== got) diffs.push(`${v}: metadata ${entry} at ${want}, minecraft-data ${got}`)
    }
    const head = d.entitiesByName.armor_stand.metadataKeys.indexOf('head_pose')
    if (head !== 11 + metadata.indexes.armor_stand_rotation_shift[range]) diffs.push(`${v}: armor stand head at ${head}`)
  }
  return diffs
}

module.exports = { rowOf, checkPackets, checkComponents, checkSounds, checkMetadata, EPOCH_PROTOCOLS, PACKET_NAMES }
