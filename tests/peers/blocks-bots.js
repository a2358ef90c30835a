// Real 1.8.9 clients breaking blocks on a live server, printing what each saw
// as JSON. Blocks sit around the spawn block S (floor of the spawn position):
//   stone S+(2,0,0), bedrock S+(0,0,-2), bed foot S+(-2,0,0) with its head at
//   S+(-2,0,1), chest S+(0,0,2), a second stone S+(2,0,2), a far stone S+(4,1,4).
// Usage: node blocks-bots.js <host> <port> dig
//   Digger and Watcher (mineflayer) wait for the barrier "placed". Digger, in
//   survival with a pickaxe, digs the stone, then tries the bedrock; Watcher's
//   raw client digs the far stone; Digger digs the bed's foot. Mark "survival".
//   After the barrier "modes" (Digger creative, Watcher adventure): Watcher
//   opens the chest, Digger breaks the bedrock and the chest with start packets,
//   Watcher tries the second stone. Report after the barrier "done".
// Usage: node blocks-bots.js <host> <port> items
//   Thrower and Catcher (mineflayer) wait for the barrier "ready" (Thrower holds
//   64 cobblestone, 64 dirt, a bow, bread and a golden apple in hotbar slots 0 to
//   4 and one arrow in slot 9). Thrower drops one cobblestone (Q), the rest (Ctrl+Q),
//   40 dirt one by one as fast as it can, tries to eat bread and a golden apple at
//   full food, draws the bow for a tick, then for a second, then once more without
//   arrows, and swaps hands; mark "survival". After the barrier "creative" it draws
//   once more. Catcher reports item and arrow spawns, the Thrower's using flag and
//   the bow sounds after the barrier "done".
// Usage: node blocks-bots.js <host> <port> place
//   Builder and Viewer (mineflayer) wait for the barrier "ready" (Builder holds
//   stairs, chest, trapdoor, birch log, 2 torches, 2 stone slabs, 2 cobblestone in
//   hotbar slots 0 to 6). Builder, looking south, places on the ground within a
//   hand's reach S+(0,0,2..4) stairs, chest and trapdoor, S+(1,0,3) a log and
//   S+(1,0,4) a torch, a slab at S+(1,0,2) and a
//   second slab onto it, cobblestone then a torch into its own feet, clicks the
//   door at S+(-2,0,0) and places cobblestone at S+(-2,0,3), each click and slot
//   change at the start of a tick before its move, as the 1.8.9 client sends them;
//   Viewer opens the chest and the ender chest at S+(2,0,0). Mark "placed"; report
//   after the barrier "done".
// Usage: node blocks-bots.js <host> <port> join X Y Z
//   Joiner (mineflayer) joins and reports the block it holds at X Y Z after
//   the barrier "done".
const kit = require('./live-kit');
const { Vec3 } = require('vec3');

const [mode] = kit.args;

function place(bot) {
  const p = bot.entity.position;
  const s = new Vec3(Math.floor(p.x), Math.floor(p.y), Math.floor(p.z));
  return {
    stone: s.offset(2, 0, 0), bedrock: s.offset(0, 0, -2), foot: s.offset(-2, 0, 0),
    head: s.offset(-2, 0, 1), chest: s.offset(0, 0, 2), stone2: s.offset(2, 0, 2), far: s.offset(4, 1, 4),
  };
}

const type = (bot, at) => { const b = bot.blockAt(at); return b ? b.type : null; };

// Block changes a client got for one position, in order.
function watchChanges(bot, res) {
  res.changes = [];
  bot._client.on('block_change', (p) => {
    res.changes.push([p.location.x, p.location.y, p.location.z, p.type]);
  });
}

function rawDig(bot, at, status) {
  bot._client.write('block_dig', { status, location: { x: at.x, y: at.y, z: at.z }, face: 1 });
}

async function dig() {
  kit.limit(90000, 'the digging round');
  const digger = kit.bot('Digger');
  const watcher = kit.bot('Watcher');
  const d = { windows: [], closes: [] };
  const w = { windows: [], closes: [] };
  watchChanges(digger, d);
  watchChanges(watcher, w);
  watcher._client.on('open_window', (p) => w.windows.push(kit.text(p.windowTitle)));
  watcher._client.on('close_window', (p) => w.closes.push(p.windowId));
  await Promise.all([kit.joined(digger), kit.joined(watcher)]);
  await Promise.all([kit.barrier(digger, 'placed'), kit.barrier(watcher, 'placed')]);
  const at = place(digger);

  await digger.dig(digger.blockAt(at.stone), true);
  await kit.until(() => type(watcher, at.stone) === 0, 10000, 'the Watcher seeing the stone gone');
  d.stone_after = type(digger, at.stone);
  w.stone_after = type(watcher, at.stone);

  // A survival start and finish on bedrock: the server keeps it.
  rawDig(digger, at.bedrock, 0);
  rawDig(digger, at.bedrock, 2);
  // The far stone's centre lies 5.66 from the Watcher's eyes.
  const before = w.changes.length;
  rawDig(watcher, at.far, 0);
  rawDig(watcher, at.far, 2);
  await kit.until(() => w.changes.slice(before).some((c) => c[0] === at.far.x && c[1] === at.far.y && c[2] === at.far.z),
    10000, 'the far stone re-sent to the Watcher');
  w.far_resent = w.changes.slice(before).filter((c) => c[0] === at.far.x && c[1] === at.far.y && c[2] === at.far.z).map((c) => c[3]);

  await digger.dig(digger.blockAt(at.foot), true);
  await kit.until(() => type(watcher, at.head) === 0 && type(digger, at.head) === 0, 10000, 'both seeing the bed head gone');
  d.head_after = type(digger, at.head);
  w.head_after = type(watcher, at.head);
  kit.mark('survival');

  await Promise.all([kit.barrier(digger, 'modes'), kit.barrier(watcher, 'modes')]);
  d.bedrock_before_creative = type(digger, at.bedrock);
  await watcher.activateBlock(watcher.blockAt(at.chest));
  await kit.until(() => w.windows.length > 0, 10000, 'the chest window at the Watcher');
  rawDig(digger, at.bedrock, 0);
  rawDig(digger, at.chest, 0);
  await kit.until(() => w.closes.length > 0, 10000, 'the chest window closed at the Watcher');
  await kit.until(() => type(watcher, at.bedrock) === 0, 10000, 'the Watcher seeing the bedrock gone');
  const before2 = w.changes.length;
  rawDig(watcher, at.stone2, 0);
  rawDig(watcher, at.stone2, 2);
  kit.mark('tried');
  await Promise.all([kit.barrier(digger, 'done'), kit.barrier(watcher, 'done')]);
  w.stone2_after = type(watcher, at.stone2);
  w.stone2_resent = w.changes.slice(before2).filter((c) => c[0] === at.stone2.x && c[2] === at.stone2.z).map((c) => c[3]);
  d.chest_after = type(digger, at.chest);
  kit.done({ digger: d, watcher: w });
}

// The cursor as the game sends it: the top of a full block's top face.
function rawPlace(bot, at, face, cursorY = 16) {
  bot._client.write('block_place', {
    location: { x: at.x, y: at.y, z: at.z }, direction: face, heldItem: { blockId: -1 },
    cursorX: 8, cursorY, cursorZ: 8,
  });
}

// The Builder clicks as the 1.8.9 client does: it turns to the face first, and
// the click and its swing go out at the start of a later tick, before its move.
async function placeInTick(bot, ref, face) {
  await bot.lookAt(ref.position.offset(0.5 + face.x * 0.5, 0.5 + face.y * 0.5, 0.5 + face.z * 0.5));
  return kit.inTick(bot, () => bot._placeBlockWithOptions(ref, face, { swingArm: 'right', forceLook: 'ignore' }));
}

async function rawPlaceInTick(bot, at, face, cursorY = 16) {
  await bot.lookAt(at.offset(0.5, cursorY / 16, 0.5));
  await kit.inTick(bot, () => { rawPlace(bot, at, face, cursorY); bot.swingArm(); });
}

const slotInTick = (bot, slot) => kit.inTick(bot, () => bot.setQuickBarSlot(slot));

const seen = (bot, at) => { const b = bot.blockAt(at); return b ? [b.type, b.metadata] : null; };

async function build() {
  kit.limit(90000, 'the building round');
  const builder = kit.bot('Builder');
  const viewer = kit.bot('Viewer');
  const b = { windows: [] };
  const v = { windows: [] };
  watchChanges(builder, b);
  watchChanges(viewer, v);
  viewer._client.on('open_window', (p) => v.windows.push(kit.text(p.windowTitle)));
  await Promise.all([kit.joined(builder), kit.joined(viewer)]);
  await Promise.all([kit.barrier(builder, 'ready'), kit.barrier(viewer, 'ready')]);
  const p = builder.entity.position;
  const s = new Vec3(Math.floor(p.x), Math.floor(p.y), Math.floor(p.z));
  const ground = (dx, dz) => s.offset(dx, -1, dz);
  const up = new Vec3(0, 1, 0);
  const names = ['stairs', 'chest', 'trapdoor', 'log', 'torch'];
  // Every spot within the 4.5 blocks a client reaches from its eye.
  const spots = [[0, 2], [0, 3], [0, 4], [1, 3], [1, 4]];
  v.placed = {};
  for (let i = 0; i < names.length; ++i) {
    await slotInTick(builder, i);
    const [dx, dz] = spots[i];
    const at = s.offset(dx, 0, dz);
    await placeInTick(builder, builder.blockAt(ground(dx, dz)), up);
    await kit.until(() => type(viewer, at) !== 0, 10000, `the Viewer seeing the ${names[i]}`);
    v.placed[names[i]] = seen(viewer, at);
  }
  await slotInTick(builder, 5);
  const slab = s.offset(1, 0, 2);
  await placeInTick(builder, builder.blockAt(ground(1, 2)), up);
  await kit.until(() => type(viewer, slab) === 44, 10000, 'the Viewer seeing the slab');
  await rawPlaceInTick(builder, slab, 1, 8); // a bottom slab's top lies at half height
  await kit.until(() => type(viewer, slab) === 43, 10000, 'the Viewer seeing the double slab');
  v.placed.slabs = seen(viewer, slab);
  v.above_slab = type(viewer, slab.offset(0, 1, 0));

  await slotInTick(builder, 6);
  const feetChanges = b.changes.length;
  await rawPlaceInTick(builder, ground(0, 0), 1);
  await kit.until(() => b.changes.slice(feetChanges).some((c) => c[0] === s.x && c[1] === s.y && c[2] === s.z),
    10000, 'the refused cobblestone put back at the Builder');
  b.feet_refused = b.changes.slice(feetChanges).filter((c) => c[0] === s.x && c[1] === s.y && c[2] === s.z).map((c) => c[3]);
  await slotInTick(builder, 4);
  await rawPlaceInTick(builder, ground(0, 0), 1);
  await kit.until(() => type(viewer, s) === 50, 10000, 'the Viewer seeing the torch at the Builder\'s feet');
  await kit.until(() => builder.inventory.slots[40] === null, 10000, 'the Builder\'s torch slot empty');
  b.torch_slot = builder.inventory.slots[40];

  await slotInTick(builder, 7);
  const door = s.offset(-2, 0, 0);
  const doorChanges = b.changes.length;
  await rawPlaceInTick(builder, door, 1, 8); // what activateBlock sends, in the tick
  const atDoor = (c, dy) => c[0] === door.x && c[1] === door.y + dy && c[2] === door.z;
  await kit.until(() => b.changes.slice(doorChanges).some((c) => atDoor(c, 0)) &&
    b.changes.slice(doorChanges).some((c) => atDoor(c, 1)), 10000, 'both door halves re-sent');
  b.door_resent = b.changes.slice(doorChanges).filter((c) => atDoor(c, 0) || atDoor(c, 1)).map((c) => c[3]);

  await viewer.activateBlock(viewer.blockAt(s.offset(0, 0, 3)));
  await kit.until(() => v.windows.length === 1, 10000, 'the chest window at the Viewer');
  viewer.closeWindow(viewer.currentWindow);
  await viewer.activateBlock(viewer.blockAt(s.offset(2, 0, 0)));
  await kit.until(() => v.windows.length === 2, 10000, 'the ender chest window at the Viewer');

  await slotInTick(builder, 6);
  await rawPlaceInTick(builder, ground(-2, 3), 1);
  kit.mark('placed');
  await Promise.all([kit.barrier(builder, 'done'), kit.barrier(viewer, 'done')]);
  b.cobble = builder.inventory.slots[42] ? builder.inventory.slots[42].count : 0;
  b.vetoed = type(builder, s.offset(-2, 0, 3));
  b.slots = [36, 37, 38, 39, 41].map((i) => builder.inventory.slots[i] ? builder.inventory.slots[i].count : 0);
  kit.done({ builder: b, viewer: v });
}

function rawDig0(bot, status) {
  bot._client.write('block_dig', { status, location: { x: 0, y: 0, z: 0 }, face: 0 });
}

async function items() {
  kit.limit(90000, 'the item round');
  const thrower = kit.bot('Thrower');
  const catcher = kit.bot('Catcher');
  const t = { held_slots: [] };
  const c = { items: 0, arrows: [], sounds: [], using: [], crit: {} };
  thrower._client.on('set_slot', (p) => {
    if (p.windowId === 0) t.held_slots.push([p.slot, p.item && p.item.blockId > 0 ? p.item.itemCount : 0]);
  });
  catcher._client.on('spawn_entity', (p) => {
    if (p.type === 2) c.items++;
    if (p.type === 60) c.arrows.push(p.entityId);
  });
  catcher._client.on('named_sound_effect', (p) => c.sounds.push(p.soundName));
  catcher._client.on('entity_metadata', (p) => {
    for (const m of p.metadata) {
      if (p.entityId === thrower.entity.id && m.key === 0) c.using.push((m.value & 0x10) !== 0);
      if (c.arrows.includes(p.entityId) && m.key === 16) c.crit[p.entityId] = m.value;
    }
  });
  await Promise.all([kit.joined(thrower), kit.joined(catcher)]);
  await Promise.all([kit.barrier(thrower, 'ready'), kit.barrier(catcher, 'ready')]);
  const count = (i) => (thrower.inventory.slots[i] ? thrower.inventory.slots[i].count : 0);

  thrower.setQuickBarSlot(0);
  rawDig0(thrower, 4);
  await kit.until(() => c.items === 1 && count(36) === 63, 10000, 'one cobblestone thrown');
  rawDig0(thrower, 3);
  await kit.until(() => c.items === 2 && count(36) === 0, 10000, 'the cobblestone stack thrown');
  t.after_stack = count(36);
  thrower.setQuickBarSlot(1);
  const answers = t.held_slots.length;
  for (let i = 0; i < 40; ++i) rawDig0(thrower, 4);
  await kit.until(() => t.held_slots.length - answers >= 40, 10000, 'an answer to every dirt drop');
  t.dirt_left = count(37);
  // The Catcher's spawns come on its own connection, after the Thrower's answers.
  await kit.until(() => c.items - 2 >= 64 - t.dirt_left, 10000, 'the Catcher seeing every thrown dirt');
  t.dirt_items = c.items - 2;

  thrower.setQuickBarSlot(3);
  thrower.activateItem();
  thrower.deactivateItem();
  thrower.setQuickBarSlot(4);
  thrower.activateItem();
  await kit.until(() => c.using.includes(true), 10000, 'the Thrower seen eating');
  thrower.deactivateItem();

  thrower.setQuickBarSlot(2);
  thrower.activateItem();
  thrower.deactivateItem();
  thrower.activateItem();
  await kit.sleep(1100);  // the full draw: twenty ticks and a little more
  thrower.deactivateItem();
  await kit.until(() => c.arrows.length === 1 && c.sounds.includes('random.bow'), 10000, 'the arrow and its sound');
  await kit.until(() => count(9) === 0, 10000, 'the arrow taken from the inventory');
  thrower.activateItem();
  await kit.sleep(1100);
  thrower.deactivateItem();
  const swaps = t.held_slots.length;
  rawDig0(thrower, 6);
  await kit.until(() => t.held_slots.slice(swaps).some((s) => s[0] === 38), 10000, 'the held slot re-sent on a swap');
  kit.mark('survival');
  await kit.barrier(thrower, 'creative');
  thrower.activateItem();
  await kit.sleep(1100);
  thrower.deactivateItem();
  await kit.until(() => c.arrows.length === 2, 10000, 'the creative arrow');
  kit.mark('shot');
  await Promise.all([kit.barrier(thrower, 'done'), kit.barrier(catcher, 'done')]);
  c.arrow_count = c.arrows.length;
  c.crit_first = c.crit[c.arrows[0]] ?? null;
  kit.done({ thrower: t, catcher: c });
}

async function join() {
  kit.limit(60000, 'the join');
  const at = new Vec3(...kit.args.slice(1, 4).map(Number));
  const joiner = kit.bot('Joiner');
  await kit.joined(joiner);
  await kit.barrier(joiner, 'done');
  kit.done({ type: type(joiner, at) });
}

if (mode === 'dig') dig();
else if (mode === 'join') join();
else if (mode === 'items') items();
else if (mode === 'place') build();
else kit.fail(`unknown mode ${mode}`);
