// Bots of several versions get the same inventory from the server; each
// reports what it holds in its hotbar as its own client library reads it.
// Usage: node versions-items.js <host> <port> <version>...
// The test gives the items once each bot has spawned; after the mark "held" it
// makes the newer bots creative, and each sets hotbar slots 8 and 7 to the
// items it holds in slots 0 and 1, then marks "placed" and waits for "checked"
// and for each bot's barrier "checked".
const kit = require('./live-kit');

const versions = kit.args;
kit.limit(90000, `bots of ${['1.8.9', ...versions].join(', ')} reading their inventories`);

const plain = (t) => (t == null ? null : kit.text(typeof t === 'object' && t.type === 'compound' ? require('prismarine-nbt').simplify(t) : t).replace(/\u00a7./g, ''));

function held(bot, count) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const it = bot.inventory.slots[36 + i];
    if (!it) { out.push(null); continue; }
    let ench = it.enchants;
    // From 1.20.5 enchantments arrive as components, by registry id.
    if (it.name === 'enchanted_book' && it.componentMap && it.componentMap.has('stored_enchantments')) ench = it.componentMap.get('stored_enchantments').data;
    if (ench && !Array.isArray(ench)) ench = Array.isArray(ench.enchantments) ? ench.enchantments.map((x) => ({ name: bot.registry.enchantments[x.id].name, lvl: x.level })) : [];
    out.push({
      name: it.name,
      count: it.count,
      damage: it.durabilityUsed ?? null,
      customName: plain(it.customName),
      lore: (it.customLore || []).map(plain),
      enchants: (ench || []).map((e) => `${e.name}:${e.lvl}`)
    });
  }
  return out;
}

// From 1.21.5 a creative slot carries each component behind its length.
function untrusted(bot, item) {
  const proto = bot._client.serializer.proto;
  if (!item || !Array.isArray(item.components) || !bot.registry.protocol.types.UntrustedSlotComponent) return item;
  const varintLen = (b) => { let i = 0; while (b[i] & 0x80) i++; return i + 1; };
  return {
    ...item,
    components: item.components.map((c) => {
      const whole = proto.createPacketBuffer('SlotComponent', c);
      return { type: c.type, data: whole.subarray(varintLen(whole)) };
    })
  };
}

(async () => {
  const count = 6;
  const bots = [kit.bot('Bot189'), ...versions.map((v) => kit.bot(`Bot${v.replace(/\./g, '_')}`, { version: v }))];
  for (const b of bots) await kit.joined(b);
  await kit.until(() => bots.every((b) => held(b, count).every((x) => x)), 60000, 'every bot holding the given items');
  const res = {};
  for (const b of bots) res[b.username] = held(b, count);
  kit.mark('held');
  const newer = bots.slice(1);
  await kit.until(() => newer.every((b) => b.game.gameMode === 'creative'), 30000, 'creative mode for the newer bots');
  // Written as the client library writes them; the server sends no copy back.
  for (const b of newer) {
    const Item = require('prismarine-item')(b.registry);
    for (const [to, from] of [[44, 36], [43, 37]]) {
      b._client.write('set_creative_slot', { slot: to, item: untrusted(b, Item.toNotch(b.inventory.slots[from])) });
    }
  }
  kit.mark('placed');
  await kit.signal('checked', 30000);
  // The test's barrier reaches every bot, whatever its version names channels.
  for (const b of bots) await kit.barrier(b, 'checked');
  kit.done(res);
})().catch((e) => kit.fail(e && e.stack ? e.stack : String(e)));
