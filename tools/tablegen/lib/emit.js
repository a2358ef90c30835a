// The C++ text of every generated file.
'use strict'
const { EPOCHS } = require('./mcdata')
const cpp = require('./cpp')
const versions = require('../input/versions.json')
const packets = require('../input/packet_ids.json')
const reg = require('../input/registries.json')
const tagInput = require('../input/tags.json')
const components = require('../input/components.json')
const sounds = require('../input/sounds.json')
const metadata = require('../input/metadata.json')
const blockNames = require('../input/block_names.json')
const { CONNECTION_KINDS } = require('./blocks')

const byteOrder = (a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b)))
const sorted = (names) => [...names].sort(byteOrder)

function header (t) {
  const bounds = (name, list) =>
    `inline constexpr Bound ${name}[] = {\n` + list.map(([f, v]) => `    {${f === -2147483648 ? 'INT32_MIN' : f}, ${v}},`).join('\n') + '\n};'
  return cpp.banner('Declarations of the generated tables.') + `#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane::protocol::multiversion::generated {

inline constexpr int kEpochCount = ${EPOCHS};
// Epochs below this have tables from minecraft-data; the later ones have none.
inline constexpr int kDataEpochs = ${t.DATA_EPOCHS};
inline constexpr int kBlockStates = 3168;
inline constexpr int kItemKeys = ${t.itemFwd[0].keys.length};

// ---- versions ----
struct ProtocolName {
    std::int32_t protocol;
    std::string_view name;
};
inline constexpr ProtocolName kProtocolNames[] = {
${versions.names.map(([p, n]) => `    {${p}, ${cpp.cString(n)}},`).join('\n')}
};
inline constexpr std::string_view kUnlistedName = ${cpp.cString(versions.unlisted_below_780)};
inline constexpr std::string_view kFutureName = ${cpp.cString(versions.future)};

// A group number by the first protocol it starts at (ascending).
struct Bound {
    std::int32_t first;
    std::uint8_t value;
};
${bounds('kEraBounds', versions.eras)}
${bounds('kEpochBounds', versions.epochs)}
${bounds('kClientboundRowBounds', versions.clientbound_rows)}
${bounds('kServerboundRowBounds', versions.serverbound_rows)}

constexpr std::uint8_t bound_value(const Bound* bounds, std::size_t n, std::int32_t protocol) {
    std::uint8_t v = bounds[0].value;
    for (std::size_t i = 0; i < n; ++i)
        if (protocol >= bounds[i].first) v = bounds[i].value;
    return v;
}

// ---- packet ids ----
inline constexpr int kClientboundRows = ${packets.clientbound[0].ids.length};
inline constexpr int kClientboundSlots = ${packets.clientbound.length};
inline constexpr int kServerboundRows = ${packets.serverbound[0].ids.length};
inline constexpr int kServerboundSlots = ${packets.serverbound.length};
extern const std::int32_t kClientboundIds[kClientboundRows][kClientboundSlots];
extern const std::int32_t kServerboundIds[kServerboundRows][kServerboundSlots];

// ---- blocks ----
struct Span {
    std::uint32_t first;
    std::uint32_t count;
};
struct BlockPair {
    std::uint16_t wire;
    std::uint16_t legacy;
};
extern const std::uint16_t kBlocksFwd[kDataEpochs][kBlockStates];
extern const BlockPair kBlocksRev[];
extern const Span kBlocksRevIndex[kEpochCount];
extern const std::uint32_t kMaxBlockState[kEpochCount];
// Modern block names of every 1.8 state.
extern const std::uint16_t kBlockNameIndex[kBlockStates];
extern const std::string_view kBlockNames[];

// First states of the neighbour-dependent kinds (0 where an epoch has no data).
${Object.entries(CONNECTION_KINDS).map(([k, names]) => `extern const std::uint16_t k${camel(k)}Base[kEpochCount][${names.length}];`).join('\n')}

// ---- items ----
struct ItemRecord {
    std::uint16_t wire;
    std::int16_t id;
    std::uint16_t damage;
};
extern const std::uint32_t kItemKeyTable[kItemKeys];
extern const std::uint16_t kItemsFwd[kDataEpochs][kItemKeys];
extern const ItemRecord kItemsRev[];
extern const Span kItemsRevIndex[kEpochCount];

// ---- registries ----
// Name tables are in ascending byte order; id tables hold -1 where an epoch lacks the name.
extern const std::string_view kMenuNames[${reg.menus.length}];
extern const std::int32_t kMenuIds[kEpochCount][${reg.menus.length}];
extern const std::string_view kParticleNames[${reg.particles.length}];
extern const std::int32_t kParticleIds[kEpochCount][${reg.particles.length}];
extern const std::int32_t kLegacyParticleIds[kEpochCount][${reg.legacy_particles.length}];
struct NamedId {
    std::string_view name;
    std::int32_t id;
};
extern const NamedId kMobEffects[${reg.mob_effects.length}];
extern const std::string_view kEntityNames[${reg.entity_types.length}];
extern const std::int32_t kEntityIds[kEpochCount][${reg.entity_types.length}];
extern const NamedId kEntityAliases[${Object.keys(reg.entity_aliases).length}];
// 1.8 mob and object type numbers to a column of kEntityNames.
struct TypeColumn {
    std::uint8_t type;
    std::uint8_t column;
};
extern const TypeColumn kMobTypes[${reg.mob_types.length}];
extern const TypeColumn kObjectTypes[${reg.object_types.length}];
inline constexpr std::uint8_t kMobFallbackColumn = ${sorted(reg.entity_types).indexOf(reg.mob_type_fallback)};
inline constexpr std::uint8_t kObjectFallbackColumn = ${sorted(reg.entity_types).indexOf(reg.object_type_fallback)};
extern const std::int32_t kPlayerEntityIds[kEpochCount];
extern const std::string_view kAttributeNames[${reg.attributes.length}];
extern const std::int32_t kAttributeIds[kEpochCount][${reg.attributes.length}];
extern const std::string_view kPotionNames[${reg.potions.length}];
extern const std::int32_t kPotionIds[kEpochCount][${reg.potions.length}];
// Each epoch's potion list in wire order.
extern const std::string_view kPotionWireNames[];
extern const Span kPotionWireIndex[kEpochCount];
extern const NamedId kLegacyEnchantments[${reg.enchantments.length}];
extern const std::int32_t kEnchantmentIds[kEpochCount][${reg.enchantments.length}];
struct BlockEntityType {
    std::string_view name;
    std::int32_t from;   // first protocol that has it
    std::int32_t until;  // first protocol that no longer has it
};
extern const BlockEntityType kBlockEntityTypes[${reg.block_entity_types.length}];
extern const std::string_view kPottedPlantNames[${reg.potted_plants.length}];
extern const std::int32_t kPottedStates[kEpochCount][${reg.potted_plants.length}];

// ---- tags ----
extern const std::string_view kBlockTagNames[${tagInput.block_tags.length}];
extern const Span kBlockTags[kEpochCount][${tagInput.block_tags.length}];
extern const std::string_view kFluidTagNames[${tagInput.fluid_tags.length}];
extern const Span kFluidTags[kEpochCount][${tagInput.fluid_tags.length}];
extern const std::string_view kMiningTagNames[${tagInput.mining_tags.length}];
extern const Span kMiningTags[${EPOCHS - 6}][${tagInput.mining_tags.length}];
extern const std::uint32_t kTagIds[];

// ---- data components ----
// Each epoch's component names in id order, and sorted for lookups.
extern const std::string_view kComponentNames[];
extern const Span kComponentIndex[kEpochCount];
extern const NamedId kComponentsSorted[];

// ---- sounds ----
struct SoundName {
    std::string_view legacy;
    std::string_view before_393;
    std::string_view from_393;
};
extern const SoundName kSounds[${sounds.length}];

// ---- entity metadata ----
inline constexpr int kMetadataRanges = ${metadata.ranges.length};
inline constexpr std::int32_t kMetadataRangeFirst[kMetadataRanges] = {${metadata.ranges.map((r) => r.first).join(', ')}};
enum class MetaType : std::uint8_t { ${Object.keys(metadata.types).map(camel).join(', ')} };
enum class MetaIndex : std::uint8_t { ${Object.keys(metadata.indexes).map(camel).join(', ')} };
extern const std::int8_t kMetaTypeIds[${Object.keys(metadata.types).length}][kMetadataRanges];
extern const std::int8_t kMetaIndexes[${Object.keys(metadata.indexes).length}][kMetadataRanges];

}  // namespace orvane::protocol::multiversion::generated
`
}

function camel (s) {
  return s.split(/[_/]/).map((w) => w[0].toUpperCase() + w.slice(1)).join('')
}

function rows2d (name, type, rows, perLine = 16) {
  return `const ${type} ${name} = {\n` + rows.map((r) => '    {\n' + cpp.numbers(r, perLine, 8) + '\n    },').join('\n') + '\n};\n'
}

function versionsFile () {
  const cb = packets.clientbound[0].ids.map((_, row) => packets.clientbound.map((s) => s.ids[row]))
  const sb = packets.serverbound[0].ids.map((_, row) => packets.serverbound.map((s) => s.ids[row]))
  return cpp.file('Packet ids of every clientbound and serverbound row.', ['"tables.hpp"'],
    '// Row after row; a slot of -1 is a packet the row\'s protocols do not have.\n' +
    rows2d('kClientboundIds[kClientboundRows][kClientboundSlots]', 'std::int32_t', cb, 27) + '\n' +
    rows2d('kServerboundIds[kServerboundRows][kServerboundSlots]', 'std::int32_t', sb, 37))
}

function blocksFile (t) {
  const pairs = []
  const index = []
  for (let e = 0; e < EPOCHS; e++) {
    if (e < t.DATA_EPOCHS) {
      index.push([pairs.length, t.rev[e].length])
      for (const [w, s] of t.rev[e]) pairs.push(`{${w}, ${s}}`)
    } else index.push([pairs.length, 0])
  }
  const lines = []
  for (let i = 0; i < pairs.length; i += 8) lines.push('    ' + pairs.slice(i, i + 8).join(', ') + ',')
  // names
  const names = []
  const nameIndex = []
  for (let s = 0; s < 3168; s++) {
    const entry = blockNames[s >> 4]
    const n = 'minecraft:' + (typeof entry === 'string' ? entry : entry[s & 15])
    let i = names.indexOf(n)
    if (i < 0) { i = names.length; names.push(n) }
    nameIndex.push(i)
  }
  return cpp.file('Block states: the 1.8 state of each epoch\'s wire states and back.', ['"tables.hpp"'],
    rows2d('kBlocksFwd[kDataEpochs][kBlockStates]', 'std::uint16_t', t.fwd, 16) + '\n' +
    '// Sorted by wire state within each epoch.\nconst BlockPair kBlocksRev[] = {\n' + lines.join('\n') + '\n};\n\n' +
    'const Span kBlocksRevIndex[kEpochCount] = {\n' + index.map(([f, c]) => `    {${f}, ${c}},`).join('\n') + '\n};\n\n' +
    'const std::uint32_t kMaxBlockState[kEpochCount] = {\n' + cpp.numbers(t.anchors.maxBlockState, 9) + '\n};\n\n' +
    'const std::uint16_t kBlockNameIndex[kBlockStates] = {\n' + cpp.numbers(nameIndex, 16) + '\n};\n\n' +
    'const std::string_view kBlockNames[] = {\n' + cpp.strings(names, 4) + '\n};\n')
}

function connectionsFile (t) {
  let body = ''
  for (const [k, names] of Object.entries(CONNECTION_KINDS)) {
    const rows = []
    for (let e = 0; e < EPOCHS; e++) rows.push(e < t.DATA_EPOCHS ? t.bases[e][k] : names.map(() => 0))
    body += `// ${names.join(', ')}\n` + rows2d(`k${camel(k)}Base[kEpochCount][${names.length}]`, 'std::uint16_t', rows, 25) + '\n'
  }
  return cpp.file('First states of the blocks whose wire state depends on neighbours.', ['"tables.hpp"'], body)
}

function itemsFile (t) {
  const keys = t.itemFwd[0].keys.map(([id, d]) => (id << 16) | d)
  const recs = []
  const index = []
  for (let e = 0; e < EPOCHS; e++) {
    if (e < t.DATA_EPOCHS) {
      index.push([recs.length, t.itemRev[e].length])
      for (const [w, id, d] of t.itemRev[e]) recs.push(`{${w}, ${id}, ${d}}`)
    } else index.push([recs.length, 0])
  }
  const lines = []
  for (let i = 0; i < recs.length; i += 8) lines.push('    ' + recs.slice(i, i + 8).join(', ') + ',')
  return cpp.file('Items: wire item ids of every 1.8 item key and back.', ['"tables.hpp"'],
    '// 1.8 item id << 16 | damage, ascending.\nconst std::uint32_t kItemKeyTable[kItemKeys] = {\n' + cpp.numbers(keys, 10) + '\n};\n\n' +
    rows2d('kItemsFwd[kDataEpochs][kItemKeys]', 'std::uint16_t', t.itemFwd.map((f) => f.wire), 16) + '\n' +
    '// Sorted by wire id within each epoch.\nconst ItemRecord kItemsRev[] = {\n' + lines.join('\n') + '\n};\n\n' +
    'const Span kItemsRevIndex[kEpochCount] = {\n' + index.map(([f, c]) => `    {${f}, ${c}},`).join('\n') + '\n};\n')
}

function nameIds (names, rowLists) {
  // rowLists[e] is the wire order of epoch e; position = id.
  const s = sorted(names)
  return { names: s, rows: rowLists.map((list) => s.map((n) => list.indexOf(n))) }
}

function registriesFile (t) {
  const menus = nameIds(reg.menus, reg.menu_rows)
  const attrs = nameIds(reg.attributes, reg.attribute_rows)
  const potions = nameIds(reg.potions, reg.potion_rows)
  const pNames = sorted(reg.particles)
  const particleRows = t.particles.map((row) => pNames.map((n) => row[reg.particles.indexOf(n)]))
  const eNames = sorted(reg.entity_types)
  const entityRows = t.entities.map((row) => (row ? eNames.map((n) => row[reg.entity_types.indexOf(n)]) : eNames.map(() => -1)))
  const potionWire = []
  const potionIndex = []
  for (const row of reg.potion_rows) {
    potionIndex.push([potionWire.length, row.length])
    potionWire.push(...row)
  }
  const effects = [...reg.mob_effects].sort((a, b) => byteOrder(a[0], b[0]))
  const aliases = Object.entries(reg.entity_aliases).sort((a, b) => byteOrder(a[0], b[0]))
  const col = (n) => eNames.indexOf(n)
  const potted = t.potted.map((r) => r || reg.potted_plants.map(() => -1))
  return cpp.file('Registries: names and wire ids of menus, particles, effects, entities, attributes,\n// potions, enchantments, block entities and potted plants.', ['"tables.hpp"'],
    'const std::string_view kMenuNames[' + menus.names.length + '] = {\n' + cpp.strings(menus.names) + '\n};\n' +
    rows2d(`kMenuIds[kEpochCount][${menus.names.length}]`, 'std::int32_t', menus.rows, 27) + '\n' +
    'const std::string_view kParticleNames[' + pNames.length + '] = {\n' + cpp.strings(pNames) + '\n};\n' +
    rows2d(`kParticleIds[kEpochCount][${pNames.length}]`, 'std::int32_t', particleRows, 15) + '\n' +
    '// By 1.8 particle number.\n' + rows2d(`kLegacyParticleIds[kEpochCount][${reg.legacy_particles.length}]`, 'std::int32_t', t.legacyParticles, 14) + '\n' +
    'const NamedId kMobEffects[' + effects.length + '] = {\n' + effects.map(([n, id]) => `    {${cpp.cString(n)}, ${id}},`).join('\n') + '\n};\n\n' +
    'const std::string_view kEntityNames[' + eNames.length + '] = {\n' + cpp.strings(eNames) + '\n};\n' +
    rows2d(`kEntityIds[kEpochCount][${eNames.length}]`, 'std::int32_t', entityRows, 18) + '\n' +
    'const NamedId kEntityAliases[' + aliases.length + '] = {\n' + aliases.map(([a, n]) => `    {${cpp.cString(a)}, ${col(n)}},`).join('\n') + '\n};\n\n' +
    'const TypeColumn kMobTypes[' + reg.mob_types.length + '] = {\n' + reg.mob_types.map(([ty, n]) => `    {${ty}, ${col(n)}},`).join('\n') + '\n};\n\n' +
    'const TypeColumn kObjectTypes[' + reg.object_types.length + '] = {\n' + reg.object_types.map(([ty, n]) => `    {${ty}, ${col(n)}},`).join('\n') + '\n};\n\n' +
    'const std::int32_t kPlayerEntityIds[kEpochCount] = {\n' + cpp.numbers(reg.player_entity_ids, 14) + '\n};\n\n' +
    'const std::string_view kAttributeNames[' + attrs.names.length + '] = {\n' + cpp.strings(attrs.names) + '\n};\n' +
    rows2d(`kAttributeIds[kEpochCount][${attrs.names.length}]`, 'std::int32_t', attrs.rows, 21) + '\n' +
    'const std::string_view kPotionNames[' + potions.names.length + '] = {\n' + cpp.strings(potions.names) + '\n};\n' +
    rows2d(`kPotionIds[kEpochCount][${potions.names.length}]`, 'std::int32_t', potions.rows, 24) + '\n' +
    'const std::string_view kPotionWireNames[] = {\n' + cpp.strings(potionWire) + '\n};\n' +
    'const Span kPotionWireIndex[kEpochCount] = {\n' + potionIndex.map(([f, c]) => `    {${f}, ${c}},`).join('\n') + '\n};\n\n' +
    '// In 1.8 order; the column of kEnchantmentIds.\nconst NamedId kLegacyEnchantments[' + reg.enchantments.length + '] = {\n' + reg.enchantments.map(([id, n]) => `    {${cpp.cString(n)}, ${id}},`).join('\n') + '\n};\n' +
    rows2d(`kEnchantmentIds[kEpochCount][${reg.enchantments.length}]`, 'std::int32_t', reg.enchantment_rows, 25) + '\n' +
    'const BlockEntityType kBlockEntityTypes[' + reg.block_entity_types.length + '] = {\n' +
    reg.block_entity_types.map(([n, from, until]) => `    {${cpp.cString(n)}, ${from || 'INT32_MIN'}, ${until || 'INT32_MAX'}},`).join('\n') + '\n};\n\n' +
    'const std::string_view kPottedPlantNames[' + reg.potted_plants.length + '] = {\n' + cpp.strings(reg.potted_plants) + '\n};\n' +
    rows2d(`kPottedStates[kEpochCount][${reg.potted_plants.length}]`, 'std::int32_t', potted, 21))
}

function tagsFile (t) {
  const pool = []
  const span = (list) => {
    const s = [pool.length, list.length]
    pool.push(...list)
    return `{${s[0]}, ${s[1]}}`
  }
  const block = []
  for (let e = 0; e < EPOCHS; e++) {
    const row = t.tagRows[e]
    block.push('    {' + tagInput.block_tags.map((_, i) => span(row ? row[i] : [])).join(', ') + '},')
  }
  const fluid = tagInput.fluid_tag_rows.map((row) => '    {' + row.map(span).join(', ') + '},')
  // Rows from 755; epochs without data stay empty.
  const mining = Array.from({ length: EPOCHS - 6 }, (_, r) => {
    const row = t.miningRows[r + 6]
    return '    {' + tagInput.mining_tags.map((_, i) => span(row ? row[i] : [])).join(', ') + '},'
  })
  return cpp.file('Block, fluid and mining tags: registry ids per epoch.', ['"tables.hpp"'],
    'const std::string_view kBlockTagNames[' + tagInput.block_tags.length + '] = {\n' + cpp.strings(tagInput.block_tags.map((x) => x.name)) + '\n};\n\n' +
    'const std::string_view kFluidTagNames[' + tagInput.fluid_tags.length + '] = {\n' + cpp.strings(tagInput.fluid_tags) + '\n};\n\n' +
    'const std::string_view kMiningTagNames[' + tagInput.mining_tags.length + '] = {\n' + cpp.strings(tagInput.mining_tags, 3) + '\n};\n\n' +
    `const Span kBlockTags[kEpochCount][${tagInput.block_tags.length}] = {\n` + block.join('\n') + '\n};\n\n' +
    `const Span kFluidTags[kEpochCount][${tagInput.fluid_tags.length}] = {\n` + fluid.join('\n') + '\n};\n\n' +
    `const Span kMiningTags[${EPOCHS - 6}][${tagInput.mining_tags.length}] = {\n` + mining.join('\n') + '\n};\n\n' +
    'const std::uint32_t kTagIds[] = {\n' + cpp.numbers(pool.length ? pool : [0], 16) + '\n};\n')
}

function componentsFile () {
  const names = []
  const sortedList = []
  const index = []
  for (let e = 0; e < EPOCHS; e++) {
    const row = components[String(e)] || []
    index.push([names.length, row.length])
    names.push(...row)
    const s = row.map((n, id) => [n, id]).sort((a, b) => byteOrder(a[0], b[0]))
    sortedList.push(...s)
  }
  return cpp.file('Item data-component ids per epoch.', ['"tables.hpp"'],
    'const std::string_view kComponentNames[] = {\n' + cpp.strings(names, 3) + '\n};\n\n' +
    'const Span kComponentIndex[kEpochCount] = {\n' + index.map(([f, c]) => `    {${f}, ${c}},`).join('\n') + '\n};\n\n' +
    '// The same spans, each sorted by name.\nconst NamedId kComponentsSorted[] = {\n' + sortedList.map(([n, id]) => `    {${cpp.cString(n)}, ${id}},`).join('\n') + '\n};\n')
}

function soundsFile () {
  const s = [...sounds].sort((a, b) => byteOrder(a[0], b[0]))
  return cpp.file('1.8 sound names and their modern names.', ['"tables.hpp"'],
    'const SoundName kSounds[' + s.length + '] = {\n' + s.map(([a, b, c]) => `    {${cpp.cString(a)}, ${cpp.cString(b)}, ${cpp.cString(c)}},`).join('\n') + '\n};\n')
}

function metadataFile () {
  const t = Object.values(metadata.types)
  const i = Object.values(metadata.indexes)
  return cpp.file('Entity metadata type ids and indexes per protocol range.', ['"tables.hpp"'],
    '// -1: the range has no such type.\nconst std::int8_t kMetaTypeIds[' + t.length + '][kMetadataRanges] = {\n' +
    Object.entries(metadata.types).map(([k, v]) => `    {${v.join(', ')}},  // ${k}`).join('\n') + '\n};\n\n' +
    '// -1: the range has no such entry.\nconst std::int8_t kMetaIndexes[' + i.length + '][kMetadataRanges] = {\n' +
    Object.entries(metadata.indexes).map(([k, v]) => `    {${v.join(', ')}},  // ${k}`).join('\n') + '\n};\n')
}

function files (t) {
  return {
    'tables.hpp': header(t),
    'packet_ids.cpp': versionsFile(),
    'blocks_data.cpp': blocksFile(t),
    'block_connections.cpp': connectionsFile(t),
    'items_data.cpp': itemsFile(t),
    'registries.cpp': registriesFile(t),
    'update_tags.cpp': tagsFile(t),
    'data_components.cpp': componentsFile(),
    'sounds_data.cpp': soundsFile(),
    'metadata_tables.cpp': metadataFile()
  }
}

module.exports = { files }
