// Reads the files the C++ side wrote into the folder given and checks each
// against the sample document; prints one line per file, "<file> ok" or the
// reason, and exits non-zero on any mismatch.
const fs = require('fs')
const path = require('path')
const zlib = require('zlib')
const nbt = require('prismarine-nbt')
const { sample, same, norm } = require('./nbt-sample')

async function main () {
  const dir = process.argv[2]
  const want = sample()
  let failed = false
  const check = (file, got, name) => {
    const okName = name === undefined || got.name === name
    if (same(got, want) && okName) {
      console.log(`${file} ok`)
    } else {
      failed = true
      console.log(`${file} differs: name=${JSON.stringify(got.name)} ${JSON.stringify(norm(got))}`)
    }
  }
  const read = (f) => fs.readFileSync(path.join(dir, f))

  check('cpp.nbt', (await nbt.parse(read('cpp.nbt'), 'big')).parsed, 'sample')
  check('cpp.nbt.gz', (await nbt.parse(read('cpp.nbt.gz'), 'big')).parsed, 'sample')
  check('cpp.zlib', nbt.parseUncompressed(zlib.inflateSync(read('cpp.zlib')), 'big'), 'sample')
  const net = nbt.protos.big.parsePacketBuffer('anonymousNbt', read('cpp.net'))
  if (net.metadata.size !== read('cpp.net').length) {
    failed = true
    console.log('cpp.net has trailing bytes')
  }
  check('cpp.net', net.data)
  process.exit(failed ? 1 : 0)
}

main().catch((e) => {
  console.log('error ' + e.message)
  process.exit(2)
})
