// prismarine-block's dig times at 1.8 for a grid the test gives on standard
// input: {"blocks":[id..],"tools":[item id, 0 = the hand],"efficiency":[lvl..],
// "effects":[[haste, fatigue]..] (levels, 0 = none),
// "situations":[[onGround, inWater, aquaAffinity]..]}.
// Prints one JSON array of milliseconds (null where the block never breaks),
// blocks outermost, then tools, efficiency levels, effects, situations.
'use strict';

const registry = require('prismarine-registry')('1.8.9');
const Block = require('prismarine-block')(registry);

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (c) => { input += c; });
process.stdin.on('end', () => {
  const grid = JSON.parse(input);
  const haste = registry.effectsByName.Haste.id;
  const fatigue = registry.effectsByName.MiningFatigue.id;
  const out = [];
  for (const id of grid.blocks) {
    const block = new Block(id, 0, 0);
    for (const tool of grid.tools) {
      for (const eff of grid.efficiency) {
        for (const [h, f] of grid.effects) {
          const effects = {};
          if (h > 0) effects[haste] = { amplifier: h - 1 };
          if (f > 0) effects[fatigue] = { amplifier: f - 1 };
          for (const [onGround, inWater, aqua] of grid.situations) {
            const enchantments = [];
            if (eff > 0) enchantments.push({ name: 'efficiency', lvl: eff });
            if (aqua) enchantments.push({ name: 'aqua_affinity', lvl: 1 });
            const ms = block.digTime(tool === 0 ? null : tool, false, inWater, !onGround, enchantments, effects);
            out.push(Number.isFinite(ms) ? ms : null);
          }
        }
      }
    }
  }
  process.stdout.write(JSON.stringify(out));
});
