// Reads and writes map worlds with prismarine-provider-anvil (1.8) and
// prismarine-nbt, for the map tool tests.
//   node maps-world.js blocks <region dir> [chunks decoded]
//       -> {"chunks": n, "blocks": [[x, y, z, id, meta], ...], "decoded": k, "mismatches": m}
//       over every stored chunk, read from its sections; the first k chunks
//       (all unless given) are also decoded by prismarine-chunk, and m counts
//       the positions where the two readings differ
//   node maps-world.js tiles <region dir>
//       -> [block entity, ...] of every stored chunk, as prismarine-nbt simplifies them
//   node maps-world.js write <region dir>   (stdin: {"blocks": [[x, y, z, id, meta], ...]})
//       writes the chunks that hold the blocks, every other position air
'use strict'
const fs = require('fs')
const path = require('path')
const { Vec3 } = require(path.join(__dirname, 'node_modules', 'vec3'))
const nbt = require('prismarine-nbt')
const Chunk = require('prismarine-chunk')('1.8')
const Anvil = require('prismarine-provider-anvil').Anvil('1.8')

// Every stored chunk position of the region folder, region by region.
async function storedChunks (anvil, dir) {
  const out = []
  for (const name of fs.readdirSync(dir).sort()) {
    const m = /^r\.(-?\d+)\.(-?\d+)\.mca$/.exec(name)
    if (!m) continue
    const rx = Number(m[1]); const rz = Number(m[2])
    const region = await anvil.getRegion(rx * 32, rz * 32)
    for (let x = 0; x < 32; x++) {
      for (let z = 0; z < 32; z++) {
        if (region.hasChunk(x, z)) out.push([rx * 32 + x, rz * 32 + z])
      }
    }
  }
  return out
}

function nibble (arr, i) {
  const b = arr[i >> 1] & 0xFF
  return (i & 1) ? (b >> 4) : (b & 15)
}

async function blocks (dir, decodeLimit) {
  const anvil = new Anvil(dir)
  const list = []
  let chunks = 0; let decoded = 0; let mismatches = 0
  const p = new Vec3(0, 0, 0)
  for (const [cx, cz] of await storedChunks(anvil, dir)) {
    const raw = await anvil.loadRaw(cx, cz)
    if (raw == null) continue
    ++chunks
    const states = new Map()
    for (const sec of nbt.simplify(raw).Level.Sections || []) {
      const base = sec.Y * 16
      for (let i = 0; i < 4096; i++) {
        let id = sec.Blocks[i] & 0xFF
        if (sec.Add) id |= nibble(sec.Add, i) << 8
        if (id === 0) continue
        const x = i & 15; const z = (i >> 4) & 15; const y = base + (i >> 8)
        const meta = nibble(sec.Data, i)
        list.push([cx * 16 + x, y, cz * 16 + z, id, meta])
        states.set((y << 8) | (z << 4) | x, (id << 4) | meta)
      }
    }
    if (decodeLimit !== undefined && decoded >= decodeLimit) continue
    ++decoded
    const chunk = await anvil.load(cx, cz)
    for (let y = 0; y < 256; y++) {
      for (let z = 0; z < 16; z++) {
        for (let x = 0; x < 16; x++) {
          p.x = x; p.y = y; p.z = z
          const want = states.get((y << 8) | (z << 4) | x) || 0
          const got = (chunk.getBlockType(p) << 4) | chunk.getBlockData(p)
          if ((got >> 4) === 0 ? want !== 0 : got !== want) ++mismatches
        }
      }
    }
  }
  await anvil.close()
  return { chunks, blocks: list, decoded, mismatches }
}

async function tiles (dir) {
  const anvil = new Anvil(dir)
  const out = []
  for (const [cx, cz] of await storedChunks(anvil, dir)) {
    const raw = await anvil.loadRaw(cx, cz)
    if (raw == null) continue
    const level = nbt.simplify(raw).Level
    for (const t of level.TileEntities || []) out.push(t)
  }
  await anvil.close()
  return out
}

async function write (dir, layout) {
  fs.mkdirSync(dir, { recursive: true })
  const anvil = new Anvil(dir)
  const chunks = new Map()
  for (const [x, y, z, id, meta] of layout.blocks) {
    const cx = Math.floor(x / 16); const cz = Math.floor(z / 16)
    const key = cx + ',' + cz
    if (!chunks.has(key)) chunks.set(key, { cx, cz, chunk: new Chunk() })
    const p = new Vec3(x - cx * 16, y, z - cz * 16)
    const c = chunks.get(key).chunk
    c.setBlockType(p, id)
    c.setBlockData(p, meta)
  }
  for (const { cx, cz, chunk } of chunks.values()) await anvil.save(cx, cz, chunk)
  await anvil.close()
  return { chunks: chunks.size }
}

async function main () {
  const [mode, dir, limit] = process.argv.slice(2)
  let result
  if (mode === 'blocks') result = await blocks(dir, limit === undefined ? undefined : Number(limit))
  else if (mode === 'tiles') result = await tiles(dir)
  else if (mode === 'write') result = await write(dir, JSON.parse(fs.readFileSync(0, 'utf8')))
  else throw new Error('unknown mode ' + mode)
  process.stdout.write(JSON.stringify(result))
}

main().catch((e) => { console.error(e && e.stack ? e.stack : e); process.exit(1) })
