// Reads a DER SubjectPublicKeyInfo (base64, first argument), reports its RSA
// details and encrypts each further argument (hex) with PKCS#1 v1.5, as a
// Minecraft client's library does for the login secret.
'use strict';
const crypto = require('crypto');
const der = Buffer.from(process.argv[2], 'base64');
const key = crypto.createPublicKey({ key: der, format: 'der', type: 'spki' });
const d = key.asymmetricKeyDetails;
const out = {
  type: key.asymmetricKeyType,
  modulusLength: d.modulusLength,
  publicExponent: d.publicExponent.toString(),
  ciphertexts: process.argv.slice(3).map((hex) =>
    crypto.publicEncrypt({ key, padding: crypto.constants.RSA_PKCS1_PADDING }, Buffer.from(hex, 'hex')).toString('hex')),
};
process.stdout.write(JSON.stringify(out));
