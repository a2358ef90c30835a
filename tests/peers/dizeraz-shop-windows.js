// A mineflayer 1.8.9 bot that records every chest window the server opens for
// it: window id, title, size and each filled slot's item, name and lore.
// Usage: node dizeraz-shop-windows.js <host> <port> <name> <windows>
// The test writes "opened" once it has opened the windows; the script waits
// until it holds that many windows with their contents, then reports them.
const kit = require('./live-kit');

const [name, countText] = kit.args;
const wanted = Number(countText);
kit.limit(90000, 'the DizEraz shop windows');

const windows = [];
const b = kit.bot(name);
b.on('windowOpen', (w) => windows.push(w));

function describe(w) {
  const slots = [];
  for (let i = 0; i < w.inventoryStart; i++) {
    const item = w.slots[i];
    if (!item) continue;
    slots.push({
      slot: i,
      type: item.type,
      count: item.count,
      metadata: item.metadata,
      name: item.customName,
      lore: item.customLore || []
    });
  }
  return { id: w.id, title: kit.text(w.title), size: w.inventoryStart, slots };
}

(async () => {
  await kit.joined(b);
  await kit.signal('opened');
  await kit.until(() => windows.length >= wanted && windows.every((w) => w.slots.some((s) => s)),
    30000, `${wanted} windows with their items`);
  kit.done(windows.map(describe));
})();
