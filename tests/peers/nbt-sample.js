// The sample document both sides build: the C++ NBT tests build the same
// values and compare files written by either side.
const nbt = require('prismarine-nbt')

// prismarine-nbt keeps 64-bit integers as [high, low] signed 32-bit halves.
function long (v) {
  v = BigInt.asIntN(64, BigInt(v))
  return [Number(BigInt.asIntN(32, v >> 32n)), Number(BigInt.asIntN(32, v))]
}

function sample () {
  return nbt.comp({
    byte: nbt.byte(-7),
    short: nbt.short(300),
    int: nbt.int(-123456),
    long: nbt.long(long(1234567890123n)),
    longNeg: nbt.long(long(-5)),
    float: nbt.float(1.5),
    double: nbt.double(3.141592653589793),
    bytes: nbt.byteArray([0, 127, -128, -1]),
    ints: nbt.intArray([1, -2, 2147483647]),
    longs: nbt.longArray([long(1), long(-1), long(-9007199254740993n)]),
    text: nbt.string('h\u00e9llo \u4e2d\u6587'),
    empty: nbt.string(''),
    'spaced key': nbt.int(1),
    list: nbt.list(nbt.int([1, 2, 3])),
    emptyList: nbt.list(),
    compounds: nbt.list(nbt.comp([{ a: nbt.byte(1) }, {}])),
    nested: nbt.comp({
      inner: nbt.comp({ deep: nbt.string('x') }),
      strs: nbt.list(nbt.string(['a', 'b']))
    }),
    lists: nbt.list({ type: 'list', value: [{ type: 'short', value: [1] }, { type: 'end', value: [] }] })
  }, 'sample')
}

// A comparable form: compound keys sorted, 64-bit values as decimal text.
function norm (tag) {
  const { type, value } = tag
  const toBig = (hl) => BigInt.asIntN(64, (BigInt(hl[0]) << 32n) | BigInt(hl[1] >>> 0)).toString()
  switch (type) {
    case 'compound': {
      const out = {}
      for (const k of Object.keys(value).sort()) out[k] = norm(value[k])
      return { compound: out }
    }
    case 'list':
      return { list: value.value.map((v) => norm({ type: value.type, value: v })) }
    case 'long': return { long: toBig(value) }
    case 'longArray': return { longArray: value.map(toBig) }
    default: return { [type]: value }
  }
}

function same (a, b) {
  return JSON.stringify(norm(a)) === JSON.stringify(norm(b))
}

module.exports = { sample, norm, same, long }
