// The client's end of the newest login's key exchange, from node's own crypto
// (X25519, HKDF, HMAC), to cross-check the server's session keys.
//
// node session-keys.js   reads JSON lines {private, server_spki, salt, suffix, protocol,
//   authenticated, server_name, client_name}: hex private scalar of the client, the
//   server's 44-byte public key (hex), the salt as a decimal text (signed 64-bit), the
//   24-byte salt suffix (hex). Prints {client_spki, stream_a_to_b, stream_b_to_a,
//   auth_signature, integrity_signature, integrity_digest, a_to_b_iv, b_to_a_iv,
//   auth_code} (hex, the code as text), or {error}.
'use strict'
const crypto = require('crypto')
const readline = require('readline')

const PKCS8_PREFIX = Buffer.from('302e020100300506032b656e04220420', 'hex')

function expand (prk, label, context, size) {
  // One HKDF block: HMAC(prk, info || 0x01).
  const block = crypto.createHmac('sha256', prk).update(Buffer.concat([Buffer.from(label + context, 'utf8'), Buffer.from([1])])).digest()
  return block.subarray(0, size)
}

// java.util.Random seeded with Arrays.hashCode of the bytes; eight nextInt draws.
function ivs (digest) {
  let h = 1
  for (const b of digest) h = (Math.imul(31, h) + (b << 24 >> 24)) | 0
  const mult = 0x5DEECE66Dn
  const mask = (1n << 48n) - 1n
  let state = (BigInt.asUintN(64, BigInt(h)) ^ mult) & mask
  const out = Buffer.alloc(32)
  for (let i = 0; i < 8; i++) {
    state = (state * mult + 0xBn) & mask
    out.writeInt32LE(Number(BigInt.asIntN(32, state >> 16n)), i * 4)
  }
  return [out.subarray(0, 16), out.subarray(16)]
}

function base32hex (bytes) {
  const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUV'
  let out = ''
  for (let g = 0; g < 5; g++) {
    let v = 0n
    for (let i = 0; i < 5; i++) v = (v << 8n) | BigInt(bytes[g * 5 + i])
    for (let c = 7; c >= 0; c--) out += alphabet[Number((v >> BigInt(5 * c)) & 31n)]
  }
  return out
}

function answer (req) {
  const privateKey = crypto.createPrivateKey({ key: Buffer.concat([PKCS8_PREFIX, Buffer.from(req.private, 'hex')]), format: 'der', type: 'pkcs8' })
  const clientSpki = crypto.createPublicKey(privateKey).export({ type: 'spki', format: 'der' })
  const serverSpki = Buffer.from(req.server_spki, 'hex')
  const serverKey = crypto.createPublicKey({ key: serverSpki, format: 'der', type: 'spki' })
  const shared = crypto.diffieHellman({ privateKey, publicKey: serverKey })
  const salt = Buffer.alloc(8)
  salt.writeBigInt64BE(BigInt(req.salt))
  const hkdfSalt = Buffer.concat([salt, Buffer.from(req.suffix, 'hex')])
  const prk = crypto.createHmac('sha256', hkdfSalt).update(shared).digest()
  const a = req.server_name
  const b = req.client_name
  const streamContext = `a=${a};b=${b};protocol=${req.protocol}`
  const authContext = `a=${a};b=${b}`
  const aToB = expand(prk, 'a_to_b;', streamContext, 16)
  const bToA = expand(prk, 'b_to_a;', streamContext, 16)
  const authSig = expand(prk, 'authenticate;', authContext, 32)
  const integritySig = expand(prk, 'verify;', authContext, 32)
  const plus = Buffer.from('+')
  const proto = Buffer.alloc(4)
  proto.writeInt32BE(req.protocol)
  const transcript = Buffer.concat([proto, plus, salt, plus, Buffer.from([req.authenticated ? 1 : 2]), plus,
    Buffer.from(a, 'utf8'), plus, serverSpki, plus, Buffer.from(b, 'utf8'), plus, clientSpki])
  const digest = crypto.createHmac('sha256', integritySig).update(transcript).digest()
  const [ivA, ivB] = ivs(digest)
  const code = base32hex(crypto.createHmac('sha256', authSig).update(Buffer.concat([serverSpki, plus, clientSpki])).digest())
  const hex = (x) => Buffer.from(x).toString('hex')
  return {
    client_spki: hex(clientSpki),
    stream_a_to_b: hex(aToB),
    stream_b_to_a: hex(bToA),
    auth_signature: hex(authSig),
    integrity_signature: hex(integritySig),
    integrity_digest: hex(digest),
    a_to_b_iv: hex(ivA),
    b_to_a_iv: hex(ivB),
    auth_code: code
  }
}

const rl = readline.createInterface({ input: process.stdin })
rl.on('line', (line) => {
  if (!line.trim()) return
  let out
  try { out = answer(JSON.parse(line)) } catch (e) { out = { error: String(e && e.message ? e.message : e) } }
  process.stdout.write(JSON.stringify(out) + '\n')
})
