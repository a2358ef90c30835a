// Reads TOML on stdin with smol-toml and prints it as typed JSON:
// integers as {"i": "<decimal>"}, floats as {"f": number} ("nan", "inf" and
// "-inf" as strings), strings, booleans, arrays and tables as they are.
// A parse error exits with status 2 and the parser's message on stderr.
const { parse } = require('smol-toml');

function typed(v) {
  if (typeof v === 'bigint') return { i: v.toString() };
  if (typeof v === 'number') {
    if (Number.isNaN(v)) return { f: 'nan' };
    if (v === Infinity) return { f: 'inf' };
    if (v === -Infinity) return { f: '-inf' };
    return { f: v };
  }
  if (typeof v === 'string' || typeof v === 'boolean') return v;
  if (Array.isArray(v)) return v.map(typed);
  if (v instanceof Date) return { date: v.toISOString() };
  if (v && typeof v === 'object') {
    const out = {};
    for (const k of Object.keys(v)) out[k] = typed(v[k]);
    return out;
  }
  return { other: typeof v };
}

const chunks = [];
process.stdin.on('data', (c) => chunks.push(c));
process.stdin.on('end', () => {
  const text = Buffer.concat(chunks).toString('utf8');
  try {
    const doc = parse(text, { integersAsBigInt: true });
    process.stdout.write(JSON.stringify(typed(doc)));
  } catch (e) {
    process.stderr.write(String(e && e.message ? e.message : e));
    process.exit(2);
  }
});
