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

if (mode === 'dig') dig();
else kit.fail(`unknown mode ${mode}`);
