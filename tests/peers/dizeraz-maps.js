// mineflayer 1.8.9 bots play the start of a DizEraz match on one arena of a
// real map: they join it, wait on its waiting platform, the first bot (made
// an operator by the test) force-starts it, and each reports where it stands.
// Usage: node dizeraz-maps.js <host> <port> <plan as JSON>
// The plan: {"arena": id, "bots": [names], "waiting": {x, y, z},
//            "teams": [{"rgb": leather colour, "foot": {x, y, z}, "head": {x, y, z}}],
//            "list": true to read the hub and /dz list first,
//            "rush": true to read the blocks above each bed}
// The test answers the mark "waiting" with "start" once the first bot is an operator.
const kit = require('./live-kit');
const nbt = require('prismarine-nbt');
const { Vec3 } = require('vec3');

const plan = JSON.parse(kit.args[0]);
const at = (p) => new Vec3(p.x, p.y, p.z);

function watch(b) {
  b.lines = [];
  b.titles = [];
  b.on('message', (m) => b.lines.push(m.toString()));
  b._client.on('title', (p) => {
    if (p.action === 0 || p.action === 1) b.titles.push(kit.text(p.text));
  });
  return b;
}

async function hear(b, pattern, ms, what) {
  await kit.until(() => b.lines.some((l) => pattern.test(l)), ms,
    () => `${what} at ${b.username}; its chat: ${JSON.stringify(b.lines.slice(-8))}`);
}

const name = (block) => (block ? block.name : null);

// The block under the bot's feet.
function below(b) {
  const block = b.blockAt(b.entity.position.offset(0, -0.5, 0).floored());
  return { name: name(block), solid: !!block && block.boundingBox === 'block' };
}

// What the floor under the bot is made of, block names counted over a square
// of 2 * half + 1 blocks centred under it.
function floor(b, half) {
  const under = b.entity.position.offset(0, -0.5, 0).floored();
  const counts = {};
  for (let dx = -half; dx <= half; dx++) {
    for (let dz = -half; dz <= half; dz++) {
      const n = name(b.blockAt(under.offset(dx, 0, dz)));
      counts[n] = (counts[n] || 0) + 1;
    }
  }
  return counts;
}

// Resolves once the bot has stood still on the ground for half a second below `maxY`.
async function settled(b, maxY, ms, what) {
  let last = null;
  let still = 0;
  await kit.until(() => {
    const p = b.entity.position;
    if (last && p.distanceTo(last) < 0.01 && b.entity.onGround && p.y < maxY) still += 1;
    else still = 0;
    last = p.clone();
    return still >= 25;
  }, ms, () => `${b.username} standing still ${what}; at ${b.entity.position}`);
}

function chestplateColour(b) {
  const item = b.inventory.slots[6];
  if (!item || !item.nbt) return null;
  const tag = nbt.simplify(item.nbt);
  return tag.display ? tag.display.color : null;
}

(async () => {
  kit.limit(170000, `the DizEraz start on ${plan.arena}`);
  const bots = plan.bots.map((n) => watch(kit.bot(n)));
  for (const b of bots) await kit.joined(b);
  const result = { arena: plan.arena, waiting: {}, started: {} };

  if (plan.list) {
    const first = bots[0];
    await settled(first, 256, 15000, 'in the hub');
    result.hub = { position: first.entity.position.clone(), below: below(first) };
    first.chat('/dz list');
    await hear(first, /^DizEraz Arenas \(\d+ total/, 10000, 'the arena list');
    result.list = first.lines.filter((l) => /^DizEraz Arenas|^• /.test(l));
  }

  const joined = new RegExp(`^Joined .*\\(${plan.arena}\\)!$`);
  for (const b of bots) {
    b.chat(`/dz join ${plan.arena}`);
    await hear(b, joined, 10000, 'the join reply');
  }
  const waiting = at(plan.waiting);
  for (const b of bots) {
    await kit.until(() => b.entity.position.distanceTo(waiting) < 6, 15000,
      () => `${b.username} at the waiting point ${waiting}; at ${b.entity.position}`);
    await settled(b, 256, 15000, 'on the waiting platform');
    result.waiting[b.username] = { position: b.entity.position.clone(), below: below(b), floor: floor(b, 10) };
  }

  kit.mark('waiting');
  await kit.signal('start');
  const op = bots[0];
  op.chat('/dz forcestart');
  await hear(op, /^Force-started arena/, 10000, 'the forced start');
  for (const b of bots) {
    await kit.until(() => b.titles.includes('GAME STARTED!'), 15000, `the start title at ${b.username}`);
  }
  for (const b of bots) {
    await kit.until(() => chestplateColour(b) !== null, 10000, `${b.username}'s kit`);
    await settled(b, waiting.y - 10, 15000, 'at its spawn');
    const rgb = chestplateColour(b);
    const team = plan.teams.find((t) => t.rgb === rgb);
    const seen = { rgb, position: b.entity.position.clone(), below: below(b) };
    if (team) {
      await kit.until(() => b.blockAt(at(team.foot)) && b.blockAt(at(team.head)), 10000,
        `the chunks of ${b.username}'s bed`);
      seen.bed = { foot: name(b.blockAt(at(team.foot))), head: name(b.blockAt(at(team.head))) };
      if (plan.rush) {
        const above = () => [1, 2, 3].map((dy) => name(b.blockAt(at(team.foot).offset(0, dy, 0))));
        await kit.within(() => !above().includes('air'), 5000);
        seen.above = above();
      }
    }
    result.started[b.username] = seen;
  }
  if (plan.rush) {
    result.rushLine = await kit.within(() => bots.every((b) => b.lines.some((l) => l.includes('[Rush Mode]'))), 5000);
  }
  kit.done(result);
})();
