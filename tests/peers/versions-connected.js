// Bots of 1.13 and later beside one another, reading blocks whose state holds
// their connections: for every cell of a structure the test built, the state a
// bot holds where the structure crosses a column edge (built before the join)
// and where the test set it block by block after the join must equal the state
// of the same cell of a copy built whole inside one column. Each bot, in
// creative at its own stand, also places a fence, a pane, a wall and iron bars
// (hotbar slots 0 to 3) between two of a kind and breaks the one nearest to
// it, and sets a chest beside a chest; the pairs left must read as a copy
// built whole.
// Usage: node versions-connected.js <host> <port> <json layout> <version>...
// The layout: {"cells": [[dx, dy, dz], ...], "reference": [x, y, z], "seam": [x, y, z],
// "changed": [x, y, z], "own": {"cells": [...], "reference": [x, y, z],
// "stands": [[x, y, z] per bot], "rows": [[x, y, z] per bot]}}; the kinds lie in rows
// 2 apart along x from a bot's row origin, placed at dz 0 and broken at dz -1.
// "map": {"cells": [...], "reference": [x, y, z], "seam": [x, y, z]} is a built map's
// slab astride a seam, copied astride a column edge and inside one column.
// After the bots placed and broke theirs the script marks "seen"; the test sets
// the changed copy and sends the barrier "built"; the bots then report.
const kit = require('./live-kit');
const { Vec3 } = require('vec3');

const layout = JSON.parse(kit.args[0]);
const versions = kit.args.slice(1);
kit.limit(60000, `bots of ${versions.join(', ')} reading connected blocks`);

const at = (origin, c) => new Vec3(origin[0] + c[0], origin[1] + c[1], origin[2] + c[2]);
const name = (b, s) => (b.registry.blocksByStateId[s] ? b.registry.blocksByStateId[s].name : `state ${s}`);

// The cells of the copy at `origin` whose state differs from the reference's.
function compare(b, origin, { cells, reference } = layout) {
  const out = { cells: 0, mismatches: [] };
  for (const c of cells) {
    const want = b.world.getBlockStateId(at(reference, c));
    const got = b.world.getBlockStateId(at(origin, c));
    out.cells++;
    if (want !== got) out.mismatches.push(`${c.join(',')}: ${got} (${name(b, got)}) want ${want} (${name(b, want)})`);
  }
  return out;
}

const own = layout.own;
const kinds = [0, 2, 4, 6];
const chest = [4, 0, -4];

// The bot at its stand, in creative with the four kinds in hand, places the
// middle of each row on the ground and breaks the row's near end; then it
// sets a chest (slot 4) on the ground west of the one at dx 5, dz -4.
async function placeAndBreak(b, i) {
  const stand = new Vec3(...own.stands[i]);
  const row = own.rows[i];
  const ready = () => b.game.gameMode === 'creative' && b.entity.position.distanceTo(stand.offset(0.5, 0, 0.5)) < 0.5 &&
    [...kinds, chest].every((_, k) => b.inventory.slots[36 + k]);
  await kit.until(ready, 15000, () => `${b.username} in creative at its stand holding the blocks: mode ${b.game.gameMode}, ` +
    `at ${b.entity.position}, hotbar ${[...kinds, chest].map((_, k) => b.inventory.slots[36 + k] && b.inventory.slots[36 + k].name)}`);
  for (const [k, dx] of kinds.entries()) {
    b.setQuickBarSlot(k);
    await b.placeBlock(b.blockAt(at(row, [dx, -1, 0])), new Vec3(0, 1, 0));
  }
  b.setQuickBarSlot(kinds.length);
  await b.placeBlock(b.blockAt(at(row, [chest[0], -1, chest[2]])), new Vec3(0, 1, 0));
  for (const dx of kinds) {
    const far = at(row, [dx, 0, -1]);
    await b.dig(b.blockAt(far), true);
    await kit.until(() => b.blockAt(far).type === 0 || b.blockAt(far).name === 'air', 5000,
      () => `${b.username}'s break at ${far}`);
  }
}

async function main() {
  const bots = versions.map((v) => kit.bot(`Bot${v.replace(/\./g, '_')}`, { version: v }));
  await Promise.all(bots.map((b) => kit.joined(b)));
  const loaded = (b, origin) => b.world.getColumn(Math.floor(origin[0] / 16), Math.floor(origin[2] / 16));
  const columns = (b) => [layout.reference, layout.seam, layout.changed, layout.map.reference, layout.map.seam].every((o) => loaded(b, o) &&
    loaded(b, [o[0] - 2, o[1], o[2]]) && loaded(b, [o[0] + 1, o[1], o[2]])) && [own.reference, ...own.rows].every((o) => loaded(b, o) &&
    loaded(b, [o[0] + 6, o[1], o[2] - 1]) && loaded(b, [o[0], o[1], o[2] + 1]));
  await kit.until(() => bots.every(columns), 30000,
    () => `every bot holding the columns of the structures: ${bots.map((b) => `${b.username} ${columns(b)}`).join(', ')}`);
  await Promise.all(bots.map(placeAndBreak));
  kit.mark('seen');
  await Promise.all(bots.map((b) => kit.barrier(b, 'built')));
  const res = {};
  for (const [i, b] of bots.entries()) {
    res[b.username] = { seam: compare(b, layout.seam), changed: compare(b, layout.changed), own: compare(b, own.rows[i], own),
      map: compare(b, layout.map.seam, layout.map),
    };
  }
  kit.done(res);
}

main().catch((e) => kit.fail(e && e.stack ? e.stack : String(e)));
