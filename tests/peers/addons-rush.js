// Two mineflayer 1.8.9 bots play a rush arena of the DizEraz add-ons,
// "orvane_rush": two islands at x = -20 and x = +20 (y 64, z -4..4) joined
// by a bridge along z = 0, beds at x = ±24/±25, a base chest on each island
// at (±23, 65, 3) and a chest on the bridge on each side of the middle at
// (±1, 65, 1), near the other base. Arena bounds run from z -7 to z 20.
// Usage: node addons-rush.js <host> <port>
//   Both queue; at the start each reads the blocks round both beds. Once the
//   test has given Alpha wool of his colour and two stacks of iron, Alpha
//   turns fast bridging on and places a wool block sideways off his island
//   to the south (the bridge runs on) and to the north (the bounds end it);
//   then he deposits iron stacks into his base chest with left clicks until
//   it is full and the next stack stays with him, and tries that one on the
//   bridge chest near the enemy base. Last (Alpha is an operator by then),
//   a run on the bridge stops before Bravo, and a run whose first block is
//   broken at once lays nothing.
const kit = require('./live-kit');
const { Vec3 } = require('vec3');
const Item = require('prismarine-item')('1.8.9');

function watch(b) {
  b.lines = [];
  b.on('message', (m) => b.lines.push(m.toString()));
  return b;
}
const said = (b, pattern) => b.lines.some((l) => (typeof pattern === 'string' ? l === pattern : pattern.test(l)));
async function hear(b, pattern, ms, what) {
  await kit.until(() => said(b, pattern), ms, () => `${what} at ${b.username}; its chat: ${JSON.stringify(b.lines.slice(-8))}`);
}
function count(b, id) {
  return b.inventory.items().filter((i) => i.type === id).reduce((n, i) => n + i.count, 0);
}

// Walks in a straight line to (x, z), looking ahead; fails past `ms`.
async function walk(b, x, z, ms, what) {
  const near = () => Math.hypot(b.entity.position.x - x, b.entity.position.z - z) < 0.4;
  const deadline = Date.now() + ms;
  while (!near()) {
    if (Date.now() > deadline) kit.fail(`${b.username} did not reach ${what} (${x}, ${z}); at ${b.entity.position}`);
    if (b.entity.position.y < 62) kit.fail(`${b.username} fell on the way to ${what}; at ${b.entity.position}`);
    await b.lookAt(new Vec3(x, b.entity.position.y + 1.6, z), true);
    b.setControlState('forward', true);
    await kit.sleep(50);
  }
  b.clearControlStates();
  await kit.until(() => b.entity.velocity.x ** 2 + b.entity.velocity.z ** 2 < 0.01, 3000, `${b.username} standing still`);
}

// What a bed is walled with: the block ids within two blocks of either half.
function bedWalls(b, foot, head) {
  const seen = {};
  for (let dx = -2; dx <= 2; dx++) {
    for (let dy = 0; dy <= 2; dy++) {
      for (let dz = -2; dz <= 2; dz++) {
        const at = new Vec3(Math.min(foot.x, head.x) + dx, foot.y + dy, foot.z + dz);
        const block = b.blockAt(at);
        if (block && [5, 35, 95].includes(block.type)) seen[block.type] = (seen[block.type] || 0) + 1;
      }
    }
  }
  return seen;
}

// Places the held block against `ref` on `face` and records when each block
// of the row from `ref` along the face's direction (at ref's height) turns to
// wool, keyed by its coordinate along that direction, from the placement on;
// the record goes on filling until the end of the script.
async function bridgeFrom(a, ref, face, column) {
  const times = {};
  const t0 = Date.now();
  const along = face.x !== 0 ? 'x' : 'z';
  const across = along === 'x' ? 'z' : 'x';
  a.on('blockUpdate', (oldBlock, newBlock) => {
    const p = newBlock.position;
    const ahead = Math.sign(p[along] - ref[along]) === face[along];
    if (p[across] === ref[across] && p.y === ref.y && ahead && newBlock.type === 35 && times[p[along]] === undefined) times[p[along]] = Date.now() - t0;
  });
  // As the game's client does: the placement, then the swing. (mineflayer's
  // placeBlock swings first, which the server reads as a left click in the
  // air, and that switches fast bridging off.)
  await place(a, ref, face);
  await kit.until(() => column.every((k) => times[k] !== undefined), 5000, () => `the bridge at ${JSON.stringify(column)}; laid ${JSON.stringify(times)}`);
  return times;
}

// The held block placed against `ref` on `face`, with the cursor on the
// clicked face's own plane, as the game's client reports it.
async function place(a, ref, face) {
  await a.lookAt(ref.offset(0.5 + face.x / 2, 0.5 + face.y / 2, 0.5 + face.z / 2), true);
  const onFace = (d) => (d > 0 ? 16 : d < 0 ? 0 : 8);
  a._client.write('block_place', {
    location: ref,
    direction: face.y > 0 ? 1 : face.z > 0 ? 3 : face.z < 0 ? 2 : face.x > 0 ? 5 : 4,
    heldItem: Item.toNotch(a.heldItem),
    cursorX: onFace(face.x), cursorY: onFace(face.y), cursorZ: onFace(face.z),
  });
  a._client.write('arm_animation', {});
}

// Resolves once the client has two more time updates, a second apart: by
// then every tick of the next second has run and its packets have come.
async function aSecondLater(a) {
  let updates = 0;
  const count = () => { updates += 1; };
  a._client.on('update_time', count);
  await kit.until(() => updates >= 2, 5000, 'two time updates');
  a._client.removeListener('update_time', count);
}

async function leftClick(a, at) {
  await a.lookAt(at.offset(0.5, 0.5, 0.5), true);
  a._client.write('block_dig', { status: 0, location: at, face: 1 });
  a._client.write('block_dig', { status: 1, location: at, face: 1 });
}

async function main() {
  kit.limit(150000, 'the rush round');
  const alpha = watch(kit.bot('Alpha'));
  const bravo = watch(kit.bot('Bravo'));
  await Promise.all([kit.joined(alpha), kit.joined(bravo)]);
  alpha.chat('/dz join orvane_rush');
  bravo.chat('/dz join orvane_rush');
  const onIsland = (b) => b.entity && Math.abs(Math.abs(b.entity.position.x) - 20) < 1.5 && b.entity.position.y < 70;
  await kit.until(() => onIsland(alpha) && onIsland(bravo), 60000, 'both bots at their islands');
  const r = { side: alpha.entity.position.x < 0 ? -1 : 1 };
  const side = r.side;
  await hear(alpha, /^\[Rush Mode\] 3-layer bed defense/, 10000, 'the rush notice');
  // Each bot reads its own bed, once the glass, the last layer, has reached it.
  const own = () => bedWalls(alpha, new Vec3(side * 24, 65, 0), new Vec3(side * 25, 65, 0));
  const other = () => bedWalls(bravo, new Vec3(-side * 24, 65, 0), new Vec3(-side * 25, 65, 0));
  await kit.until(() => own()[95], 10000, "the glass round Alpha's bed");
  await kit.until(() => other()[95], 10000, "the glass round Bravo's bed");
  r.walls = { own: own(), other: other() };
  kit.mark('started');
  await kit.until(() => count(alpha, 35) >= 64 && count(alpha, 265) >= 28 * 64, 10000, () => `the given wool and iron; wool ${count(alpha, 35)} iron ${count(alpha, 265)}`);

  alpha.chat('/fb on');
  await hear(alpha, 'Fast Bridge: ENABLED', 10000, 'the fast bridge switch');
  await alpha.equip(alpha.inventory.items().find((i) => i.type === 35), 'hand');
  // To the south the bridge runs its five blocks.
  await walk(alpha, side * 19.5, 3.3, 10000, 'the south edge');
  const x = side > 0 ? 19 : -20;
  r.south = await bridgeFrom(alpha, new Vec3(x, 64, 4), new Vec3(0, 0, 1), [5, 6, 7, 8, 9, 10]);
  r.woolAfterSouth = count(alpha, 35);
  // To the north the bounds end it after two.
  await walk(alpha, side * 19.5, -3.3, 10000, 'the north edge');
  r.north = await bridgeFrom(alpha, new Vec3(x, 64, -4), new Vec3(0, 0, -1), [-5, -6, -7]);
  r.woolAfterNorth = count(alpha, 35);

  // Stacks into the own base chest until its 27 slots are full; the next
  // stack comes back.
  await walk(alpha, side * 21.5, 1.5, 10000, 'the base chest');
  const deposits = () => alpha.lines.filter((l) => l === 'Deposited 64 Iron into Chest.').length;
  for (let n = 1; n <= 27; n++) {
    await alpha.equip(alpha.inventory.items().find((i) => i.type === 265), 'hand');
    await leftClick(alpha, new Vec3(side * 23, 65, 3));
    await kit.until(() => deposits() === n && count(alpha, 265) === (28 - n) * 64, 10000,
      () => `deposit ${n}; ${deposits()} so far, iron ${count(alpha, 265)}`);
  }
  r.ironAfterDeposit = count(alpha, 265);
  await alpha.equip(alpha.inventory.items().find((i) => i.type === 265), 'hand');
  await leftClick(alpha, new Vec3(side * 23, 65, 3));
  await hear(alpha, 'That chest is full!', 10000, 'the full chest');
  r.depositsBeforeFull = deposits();
  // The chest on the bridge beyond the middle is near the enemy base.
  await alpha.equip(alpha.inventory.items().find((i) => i.type === 265), 'hand');
  await walk(alpha, side * 14.5, 0.5, 10000, 'the bridge head');
  await walk(alpha, side * 3.5, 0.5, 15000, 'the middle of the bridge');
  await leftClick(alpha, new Vec3(-side, 65, 1));
  await hear(alpha, "You can only quick-deposit into your own team's base chest!", 10000, 'the refusal');
  // A command's answer comes after everything the server sent before it:
  // a late block past either bridge's end or a taken stack would be in.
  alpha.chat('/fb status');
  await kit.until(() => alpha.lines.filter((l) => l.startsWith('Fast Bridge: ENABLED')).length >= 3, 10000, 'the /fb status answer');
  r.ironAfterRefusal = count(alpha, 265);
  r.depositsAtEnd = deposits();
  r.southBeyond = alpha.blockAt(new Vec3(x, 64, 11)).type;
  r.northBeyond = alpha.blockAt(new Vec3(x, 64, -8)).type;

  // A run at feet height stops before a player in its way: Bravo stands in
  // the middle of the bridge's fourth block past the middle on his side;
  // Alpha puts a block on the bridge two blocks from the middle on his and
  // lays a run from its side towards Bravo. Its fifth block would be Bravo's.
  const bravoX = -side * 4;
  alpha.chat(`/tp Bravo ${bravoX + 0.5} 65 0.5`);
  await kit.until(() => Math.abs(bravo.entity.position.x - (bravoX + 0.5)) < 0.01 && Math.abs(bravo.entity.position.y - 65) < 0.01,
    10000, () => `Bravo on the bridge; at ${bravo.entity.position}`);
  await alpha.equip(alpha.inventory.items().find((i) => i.type === 35), 'hand');
  const post = new Vec3(side * 2, 65, 0);
  await place(alpha, new Vec3(side * 2, 64, 0), new Vec3(0, 1, 0));
  await kit.until(() => alpha.blockAt(post).type === 35, 5000, 'the block on the bridge');
  const toBravo = [0, 1, 2, 3].map((k) => -side * k);
  r.towardsBravo = await bridgeFrom(alpha, post, new Vec3(-side, 0, 0), toBravo);
  await aSecondLater(alpha);
  r.atBravo = alpha.blockAt(new Vec3(bravoX, 65, 0)).type;
  r.bravoX = bravoX;

  // A run ends once the block it would lay from is gone: Alpha in creative
  // places a block against the post's south side and breaks it at once; the
  // run's first block would lie beyond it.
  alpha.chat('/gamemode creative');
  await kit.until(() => alpha.game.gameMode === 'creative', 10000, 'creative mode at Alpha');
  const start = post.offset(0, 0, 1);
  await place(alpha, post, new Vec3(0, 0, 1));
  alpha._client.write('block_dig', { status: 0, location: start, face: 1 });
  await aSecondLater(alpha);
  r.afterBreak = [1, 2, 3].map((dz) => alpha.blockAt(post.offset(0, 0, dz)).type);
  r.lines = alpha.lines;
  kit.done(r);
}

main();
