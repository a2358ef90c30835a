// Shims that make mineflayer 4.39 act as the 1.8.9 client where its
// libraries differ from the game; check() proves each one took.
//  - Block shapes: prismarine-block gives a block without per-metadata
//    variations the shape of its metadata 0 for every metadata (every stair
//    faces east); the game's shape follows the metadata, as minecraft-data's
//    blockCollisionShapes lists it.
'use strict';

function apply(version) {
  const mcData = require('minecraft-data')(version);
  const shapes = mcData.blockCollisionShapes;
  for (const b of Object.values(mcData.blocks)) {
    const ids = shapes && shapes.blocks[b.name];
    if (!Array.isArray(ids) || b.variations || b.states || new Set(ids).size < 2) continue;
    b.variations = ids.map((_, metadata) => ({ metadata, displayName: b.displayName }));
  }
}

// Throws unless a west-facing oak stair has its upper step on the west half.
function check(version) {
  const Block = require('prismarine-block')(require('prismarine-registry')(version));
  const stair = new Block(53, 0, 1);
  const upper = stair.shapes.find((s) => s[1] === 0.5);
  if (!upper || upper[0] !== 0 || upper[3] !== 0.5) {
    throw new Error(`the block shape shim did not take: ${JSON.stringify(stair.shapes)}`);
  }
}

module.exports = { apply, check };
