// Real 1.8.9 clients using inventory windows on a live server, printing what
// each saw as JSON. The chest stands at S+(0,0,2), S the Keeper's spawn block.
// Usage: node windows-bots.js <host> <port> windows
//   Keeper and Looker (mineflayer) wait for the barrier "ready" (Keeper holds a
//   diamond chestplate in hotbar slot 0, 64 stone in slot 1 and a diamond helmet
//   in slot 2; the chest holds 64 dirt in its first slot). Keeper puts the
//   chestplate on by two clicks, the helmet by a shift-click and moves the stone
//   to inventory slot 20; mark "inventory" and wait for "checked". Both open the
//   chest; Keeper shift-clicks the dirt out and the stone in, each seen by
//   Looker; Keeper sends a middle click the server refuses, its own view of the
//   first chest slot spoilt beforehand (after mark "stocked" and the test's "refuse");
//   mark "chest"; report after the barrier "done".
const kit = require('./live-kit');
const { Vec3 } = require('vec3');

const [mode] = kit.args;

const brief = (i) => (i ? [i.type, i.count] : null);

async function windows() {
  kit.limit(90000, 'the windows round');
  const keeper = kit.bot('Keeper');
  const looker = kit.bot('Looker');
  await kit.joined(keeper);
  await kit.joined(looker);
  const p = keeper.entity.position;
  const chestAt = new Vec3(Math.floor(p.x), Math.floor(p.y), Math.floor(p.z)).offset(0, 0, 2);
  const r = { keeper: {}, looker: { equipment: [] } };
  looker._client.on('entity_equipment', (e) => {
    if (e.entityId === keeper.entity.id) r.looker.equipment.push([e.slot, e.item && e.item.blockId]);
  });
  // Keeper's window packets in order from the refused click on.
  const trail = [];
  let tracing = false;
  keeper._client.on('transaction', (t) => { if (tracing && t.action === 1000) trail.push(['confirm', t.windowId, t.accepted]); });
  keeper._client.on('window_items', (w) => { if (tracing) trail.push(['items', w.windowId]); });
  keeper._client.on('set_slot', (s) => { if (tracing) trail.push(['slot', s.windowId, s.slot]); });

  await kit.barrier(keeper, 'ready');
  await kit.barrier(looker, 'ready');
  await kit.until(() => keeper.inventory.slots[36] && keeper.inventory.slots[38], 10000,
    'the Keeper\'s items');

  await keeper.equip(keeper.inventory.slots[36], 'torso');
  await keeper.clickWindow(38, 0, 1);
  await keeper.moveSlotItem(37, 20);
  await kit.until(() => r.looker.equipment.some((e) => e[0] === 3 && e[1] === 311) &&
    r.looker.equipment.some((e) => e[0] === 4 && e[1] === 310), 10000,
    () => `the armour at the Looker (${JSON.stringify(r.looker.equipment)})`);
  r.keeper.armour = [brief(keeper.inventory.slots[5]), brief(keeper.inventory.slots[6])];
  kit.mark('inventory');
  await kit.signal('checked');

  const kw = await keeper.openContainer(keeper.blockAt(chestAt));
  const lw = await looker.openContainer(looker.blockAt(chestAt));
  r.looker.first = brief(lw.slots[0]);
  await keeper.clickWindow(0, 0, 1);
  await kit.until(() => !lw.slots[0], 10000, 'the dirt gone at the Looker');
  await keeper.clickWindow(20 + 18, 0, 1);
  await kit.until(() => lw.slots[0] && lw.slots[0].type === 1, 10000, 'the stone at the Looker');
  r.looker.after = brief(lw.slots[0]);
  r.keeper.hotbar = brief(keeper.inventory.slots[36]);

  // Once the server's refreshes of the chest are out, a prediction it will not share.
  kit.mark('stocked');
  await kit.signal('refuse');
  kw.updateSlot(0, null);
  tracing = true;
  keeper._client.write('window_click', {
    windowId: kw.id, slot: 0, mouseButton: 2, action: 1000, mode: 3, item: { blockId: -1 },
  });
  await kit.until(() => trail.some((t) => t[0] === 'slot' && t[1] === -1), 10000,
    () => `the resync (${JSON.stringify(trail)})`);
  tracing = false;
  r.keeper.trail = trail;
  r.keeper.first_after = brief(kw.slots[0]);
  r.keeper.window = kw.id;
  kit.mark('chest');
  await kit.barrier(keeper, 'done');
  await kit.barrier(looker, 'done');
  kit.done(r);
}

if (mode === 'windows') windows();
else kit.fail(`unknown mode ${mode}`);
