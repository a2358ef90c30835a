// Cross-checks chunk payloads and region files against prismarine-chunk (1.8)
// and prismarine-provider-anvil.
//   node world-chunk.js payload <file> <mask> <sky 0|1>   -> dump of the decoded chunk
//   node world-chunk.js anvil-read <region dir> <x> <z>   -> dump of the stored chunk, or null
//   node world-chunk.js anvil-write <region dir> <x> <z>  (stdin: {blocks:[[x,y,z,id,meta,bl,sl]], biome})
'use strict'
const fs = require('fs')
const path = require('path')
const { Vec3 } = require(path.join(__dirname, 'node_modules', 'vec3'))
const Chunk = require('prismarine-chunk')('1.8')
const Anvil = require('prismarine-provider-anvil').Anvil('1.8')

function dump (chunk) {
  const states = []; const block = []; const sky = []; const biomes = []
  const p = new Vec3(0, 0, 0)
  for (let y = 0; y < 256; y++) {
    for (let z = 0; z < 16; z++) {
      for (let x = 0; x < 16; x++) {
        p.x = x; p.y = y; p.z = z
        states.push(chunk.getBlockStateId(p))
        block.push(chunk.getBlockLight(p))
        sky.push(chunk.getSkyLight(p))
      }
    }
  }
  for (let z = 0; z < 16; z++) {
    for (let x = 0; x < 16; x++) biomes.push(chunk.getBiome(new Vec3(x, 0, z)))
  }
  return { states, block, sky, biomes }
}

async function main () {
  const [mode, a, b, c] = process.argv.slice(2)
  if (mode === 'payload') {
    const chunk = new Chunk()
    chunk.load(fs.readFileSync(a), Number(b), c === '1', true)
    process.stdout.write(JSON.stringify(dump(chunk)))
  } else if (mode === 'anvil-read') {
    const chunk = await new Anvil(a).load(Number(b), Number(c))
    process.stdout.write(chunk == null ? 'null' : JSON.stringify(dump(chunk)))
  } else if (mode === 'anvil-write') {
    const layout = JSON.parse(fs.readFileSync(0, 'utf8'))
    const chunk = new Chunk()
    for (const [x, y, z, id, meta, bl, sl] of layout.blocks) {
      const p = new Vec3(x, y, z)
      chunk.setBlockType(p, id)
      chunk.setBlockData(p, meta)
      chunk.setBlockLight(p, bl)
      chunk.setSkyLight(p, sl)
    }
    for (let z = 0; z < 16; z++) {
      for (let x = 0; x < 16; x++) chunk.setBiome(new Vec3(x, 0, z), (layout.biome + x + z) & 0xFF)
    }
    await new Anvil(a).save(Number(b), Number(c), chunk)
  } else {
    throw new Error('unknown mode ' + mode)
  }
}

main().catch((e) => { console.error(e && e.stack ? e.stack : e); process.exit(1) })
