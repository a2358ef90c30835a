// A raw 1.8.9 client setting creative inventory slots with items built by
// prismarine-nbt, printing the slot answers it got as JSON.
// Usage: node creative-bots.js <host> <port> creative
//   Maker waits for the barrier "ready" (creative mode), then sets slot 36 to
//   100 stone, 37 to a stone named with 128 bytes, 38 with 129 bytes, 39 to a
//   book of 30 pages with 21 more in a nested compound, 40 to a stone whose
//   root compound is named "DizEraz", the helmet slot 5 to stone and last
//   slot 44 to dirt; mark "set". After the barrier "survival" it sets slot 41
//   to stone and holds hotbar slot 3; mark "tried"; report after the barrier
//   "done".
const kit = require('./live-kit');
const nbt = require('prismarine-nbt');

const [mode] = kit.args;

const named = (text, root = '') =>
  nbt.comp({ display: nbt.comp({ Name: nbt.string(text) }) }, root);

function book() {
  const pages = (n) => nbt.list(nbt.string(Array.from({ length: n }, (_, i) => `page ${i}`)));
  return nbt.comp({
    pages: pages(30),
    tag: { type: 'list', value: { type: 'compound', value: [{ pages: pages(21) }] } },
  });
}

async function creative() {
  kit.limit(60000, 'the creative round');
  const c = kit.client('Maker');
  await kit.joined(c);
  const answers = [];
  c.on('set_slot', (p) => {
    if (p.windowId !== 0) return;
    const i = p.item && p.item.blockId > 0 ? p.item : null;
    answers.push({
      slot: p.slot,
      id: i ? i.blockId : null,
      count: i ? i.itemCount : null,
      nbt: !!(i && i.nbtData),
      root: i && i.nbtData ? i.nbtData.name : null,
    });
  });
  const set = (slot, item) => c.write('set_creative_slot', { slot, item });
  const stone = (count, nbtData) => ({ blockId: 1, itemCount: count, itemDamage: 0, nbtData });
  await kit.barrier(c, 'ready');
  set(36, stone(100));
  set(37, stone(1, named('n'.repeat(128))));
  set(38, stone(1, named('n'.repeat(129))));
  set(39, { blockId: 387, itemCount: 1, itemDamage: 0, nbtData: book() });
  set(40, stone(1, named('Orvane', 'DizEraz')));
  set(5, stone(1));
  set(44, { blockId: 3, itemCount: 1, itemDamage: 0 });
  kit.mark('set');
  await kit.barrier(c, 'survival');
  set(41, stone(1));
  c.write('held_item_slot', { slotId: 3 });
  kit.mark('tried');
  await kit.barrier(c, 'done');
  kit.done({ answers });
}

if (mode === 'creative') creative();
else kit.fail(`unknown mode ${mode}`);
