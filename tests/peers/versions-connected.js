// Bots of 1.13 and later beside one another, reading blocks whose state holds
// their connections: for every cell of a structure the test built, the state a
// bot holds where the structure crosses a column edge (built before the join)
// and where the test set it block by block after the join must equal the state
// of the same cell of a copy built whole inside one column.
// Usage: node versions-connected.js <host> <port> <json layout> <version>...
// The layout: {"cells": [[dx, dy, dz], ...], "reference": [x, y, z], "seam": [x, y, z],
// "changed": [x, y, z]}. After the mark "seen" the test sets the changed copy and
// sends the barrier "built"; the bots then report.
const kit = require('./live-kit');
const { Vec3 } = require('vec3');

const layout = JSON.parse(kit.args[0]);
const versions = kit.args.slice(1);
kit.limit(60000, `bots of ${versions.join(', ')} reading connected blocks`);

const at = (origin, c) => new Vec3(origin[0] + c[0], origin[1] + c[1], origin[2] + c[2]);
const name = (b, s) => (b.registry.blocksByStateId[s] ? b.registry.blocksByStateId[s].name : `state ${s}`);

// The cells of `copy` whose state differs from the reference's.
function compare(b, copy) {
  const out = { cells: 0, mismatches: [] };
  for (const c of layout.cells) {
    const want = b.world.getBlockStateId(at(layout.reference, c));
    const got = b.world.getBlockStateId(at(layout[copy], c));
    out.cells++;
    if (want !== got) out.mismatches.push(`${c.join(',')}: ${got} (${name(b, got)}) want ${want} (${name(b, want)})`);
  }
  return out;
}

async function main() {
  const bots = versions.map((v) => kit.bot(`Bot${v.replace(/\./g, '_')}`, { version: v }));
  await Promise.all(bots.map((b) => kit.joined(b)));
  const loaded = (b, origin) => b.world.getColumn(Math.floor(origin[0] / 16), Math.floor(origin[2] / 16));
  const columns = (b) => [layout.reference, layout.seam, layout.changed].every((o) => loaded(b, o) &&
    loaded(b, [o[0] + 1, o[1], o[2]]));
  await kit.until(() => bots.every(columns), 30000,
    () => `every bot holding the columns of the structures: ${bots.map((b) => `${b.username} ${columns(b)}`).join(', ')}`);
  kit.mark('seen');
  await Promise.all(bots.map((b) => kit.barrier(b, 'built')));
  const res = {};
  for (const b of bots) res[b.username] = { seam: compare(b, 'seam'), changed: compare(b, 'changed') };
  kit.done(res);
}

main().catch((e) => kit.fail(e && e.stack ? e.stack : String(e)));
