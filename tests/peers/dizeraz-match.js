// Two mineflayer 1.8.9 bots play a whole DizEraz match on the test arena
// "test_duel": two islands at x = -20 and x = +20 joined by a bridge along
// z = 0 at y = 64 with a one-block gap at x = 0, beds at x = ±24/±25, team
// forges at (±21.5, 65, -2.5) and item shops at (±17.5, 65, 2.5).
// Usage: node dizeraz-match.js <host> <port> match [Alpha's version]
//        node dizeraz-match.js <host> <port> stats <name> <expected text>
//        node dizeraz-match.js <host> <port> crash
//        node dizeraz-match.js <host> <port> titles
//        node dizeraz-match.js - 0 summary < dizeraz_stats.json
// "match": Charlie's join is turned away by the probe plug-in; Alpha joins by
// mode, Bravo by arena id; Bravo shouts twice, Charlie spectates and chats,
// Bravo quits and rejoins; Alpha buys wool, bridges the gap, breaks Bravo's
// bed and kills him; then Alpha joins again and looks at the map. The result
// holds what each bot read and saw, and the titles Bravo got from his rejoin
// until he was back in play. Alpha plays at 1.8.9 unless a version is given.
// "titles": the kill titles. Charlie stays in the lobby world and chats;
// Alpha and Bravo play, Alpha kills Bravo once (his bed still stands) and
// marks "rankup" once he reads the rank-up line; the test then stops the
// match. The result holds each bot's kill-title team packets and chat lines
// in the order they came, and each one's final view of the teams.
const kit = require('./live-kit');
const nbt = require('prismarine-nbt');
const { Vec3 } = require('vec3');

const [phase, ...rest] = kit.args;

function watch(b) {
  b.lines = [];
  b.titles = [];
  b.sounds = [];
  b.on('message', (m) => b.lines.push(m.toString()));
  b._client.on('title', (p) => {
    if (p.action === 0 || p.action === 1) b.titles.push(kit.text(p.text));
  });
  b._client.on('named_sound_effect', (p) => b.sounds.push(p.soundName));
  return b;
}

const said = (b, pattern) => b.lines.some((l) => (typeof pattern === 'string' ? l === pattern : pattern.test(l)));
const titled = (b, text) => b.titles.includes(text);
const name = (b) => b.username;

async function hear(b, pattern, ms, what) {
  await kit.until(() => said(b, pattern), ms, () => `${what} at ${name(b)}; its chat: ${JSON.stringify(b.lines.slice(-8))}`);
}

async function title(b, text, ms) {
  await kit.until(() => titled(b, text), ms, () => `the title "${text}" at ${name(b)}; titles: ${JSON.stringify(b.titles)}`);
}

function held(b, id, what) {
  const item = b.inventory.items().find((i) => i.type === id);
  if (!item) kit.fail(`no ${what} at ${name(b)}; it holds ${JSON.stringify(b.inventory.slots.map((i, n) => i && [n, i.type, i.count]).filter(Boolean))}`);
  return item;
}

function count(b, id) {
  return b.inventory.items().filter((i) => i.type === id).reduce((n, i) => n + i.count, 0);
}

// Walks in a straight line to (x, z), looking ahead; fails past `ms`.
async function walk(b, x, z, ms, what) {
  const target = () => new Vec3(x, b.entity.position.y + 1.6, z);
  const near = () => {
    const p = b.entity.position;
    return Math.hypot(p.x - x, p.z - z) < 0.4;
  };
  const deadline = Date.now() + ms;
  while (!near()) {
    if (Date.now() > deadline) kit.fail(`${name(b)} did not reach ${what} (${x}, ${z}); at ${b.entity.position}`);
    if (b.entity.position.y < 62) kit.fail(`${name(b)} fell on the way to ${what}; at ${b.entity.position}`);
    await b.lookAt(target(), true);
    b.setControlState('forward', true);
    await kit.sleep(50);
  }
  b.clearControlStates();
  await kit.until(() => b.entity.velocity.x ** 2 + b.entity.velocity.z ** 2 < 0.01, 3000, `${name(b)} standing still`);
}

function entityNear(b, pos, maxDistance) {
  let best = null;
  for (const e of Object.values(b.entities)) {
    if (e === b.entity) continue;
    const d = e.position.distanceTo(pos);
    if (d <= maxDistance && (!best || d < best.d)) best = { e, d };
  }
  return best && best.e;
}

function armourColours(b) {
  const out = {};
  for (const [slot, piece] of [[5, 'helmet'], [6, 'chestplate'], [7, 'leggings'], [8, 'boots']]) {
    const item = b.inventory.slots[slot];
    if (!item) continue;
    const tag = item.nbt ? nbt.simplify(item.nbt) : {};
    out[piece] = { type: item.type, color: tag.display ? tag.display.color : null };
  }
  return out;
}

// Iron from the bot's own forge pays for wool bought at its item shop; one
// wool fills the gap at x = 0 from the bridge block on its side.
async function bridge(a, side) {
  await walk(a, side * 21.5, -2.5, 10000, 'its forge');
  await kit.until(() => count(a, 265) >= 4, 20000, () => `4 iron at ${name(a)}; has ${count(a, 265)}`);
  await walk(a, side * 18.5, 1.5, 10000, 'its item shop');
  const shopAt = new Vec3(side * 17.5, 65, 2.5);
  const npc = entityNear(a, shopAt, 1.5);
  if (!npc) kit.fail(`no shop NPC near ${shopAt}; entities: ${Object.values(a.entities).map((e) => `${e.name}@${e.position}`).join(', ')}`);
  const opened = new Promise((resolve) => a.once('windowOpen', resolve));
  await a.lookAt(npc.position.offset(0, 1.6, 0), true);
  a.activateEntity(npc);
  const shop = await opened;
  const woolSlot = shop.slots.findIndex((s, i) => i < shop.inventoryStart && s && s.type === 35);
  if (woolSlot < 0) kit.fail(`no wool in the shop window "${kit.text(shop.title)}"`);
  // The shop refuses the click itself (the item stays in the window) and delivers the wool.
  await a.clickWindow(woolSlot, 0, 0).catch(() => {});
  await kit.until(() => count(a, 35) >= 16, 5000, () => `16 wool at ${name(a)}; has ${count(a, 35)}, iron ${count(a, 265)}`);
  // The server sends a chest window's own slots only, so mineflayer's
  // closeWindow would copy an empty player part over the inventory it tracks.
  a._client.write('close_window', { windowId: shop.id });
  a.currentWindow = null;
  kit.mark('bought');

  // The gap at x = 0, from the bridge block on this side.
  await walk(a, side * 14.5, 0.5, 10000, 'the bridge head');
  await walk(a, side * 1.7, 0.5, 20000, 'the gap');
  await a.equip(held(a, 35, 'wool'), 'hand');
  const against = a.blockAt(new Vec3(side, 64, 0));
  await a.lookAt(new Vec3(0, 64.5, 0.5), true);
  await a.placeBlock(against, new Vec3(-side, 0, 0));
  await kit.until(() => a.blockAt(new Vec3(0, 64, 0)).type === 35, 5000, 'the wool in the gap');
  kit.mark('bridged');
}

// Alpha hits Bravo, who stands still, until Alpha's chat holds `pattern`;
// one hit every 550 ms, the game's full-strength pace.
async function hitUntil(a, side, pattern, what) {
  await a.equip(held(a, 268, 'wooden sword'), 'hand');
  const deadline = Date.now() + 40000;
  while (!said(a, pattern)) {
    if (Date.now() > deadline) kit.fail(`no ${what}; Alpha's chat: ${JSON.stringify(a.lines.slice(-8))}`);
    const target = a.players.Bravo && a.players.Bravo.entity;
    if (target) {
      if (target.position.distanceTo(a.entity.position) > 2.5) {
        await walk(a, target.position.x - side * 1.5, target.position.z, 5000, 'Bravo');
      }
      await a.lookAt(target.position.offset(0, 1.6, 0), true);
      a.attack(target);
    }
    await kit.sleep(550);
  }
}

async function match() {
  const a = watch(kit.bot('Alpha', { version: rest[0] || kit.version }));
  let b = watch(kit.bot('Bravo'));
  const c = watch(kit.bot('Charlie'));
  await kit.joined(a);
  await kit.joined(b);
  await kit.joined(c);

  // The probe plug-in turns Charlie's join away: he stays where he was.
  const charlieAt = c.entity.position.clone();
  c.chat('/dz join test_duel');
  await hear(c, /Join request was cancelled by a plugin\./, 10000, 'the cancelled join');
  const charlieStayed = c.entity.position.distanceTo(charlieAt) < 1;

  a.chat('/dz join solo');
  await hear(a, /^Joined Solo arena \(test_duel\)!$/, 10000, 'the join-by-mode reply');
  b.chat('/dz join test_duel');
  await hear(b, /^Joined arena .+ \(test_duel\)!$/, 10000, 'the join-by-id reply');
  kit.mark('joined');

  for (const p of [a, b]) {
    await hear(p, /^The game starts in \d+ seconds?!$/, 15000, 'the countdown');
    // 1.9 and later clients know the sound by its newer name.
    await kit.until(() => p.sounds.some((s) => /note\.pling$/.test(s)), 5000, `the countdown pling at ${name(p)}`);
  }
  for (const p of [a, b]) await title(p, 'GAME STARTED!', 15000);
  for (const p of [a, b]) {
    await kit.until(() => Math.abs(p.entity.position.x) > 14 && Math.abs(p.entity.position.y - 65) < 1.5,
      10000, () => `${name(p)} on an island; at ${p.entity.position}`);
    await kit.until(() => p.inventory.slots[6], 5000, `${name(p)}'s kit`);
  }
  const side = Math.sign(a.entity.position.x);
  const kits = { Alpha: armourColours(a), Bravo: armourColours(b) };
  const swords = { Alpha: count(a, 268), Bravo: count(b, 268) };
  kit.mark('started');

  // A shout reaches the whole match; a second one at once meets the cooldown.
  b.chat('/dz shout Orvane needs iron');
  await hear(a, /Orvane needs iron/, 5000, "Bravo's shout");
  b.chat('/dz shout once more');
  await hear(b, /Shout is on cooldown/, 5000, 'the shout cooldown');

  // Charlie watches; what he says stays among the spectators.
  c.chat('/dz spectate test_duel');
  await hear(c, /^Now spectating .+ \(test_duel\)!$/, 10000, 'the spectate reply');
  c.chat('only spectators read this');
  await hear(c, /\[SPECTATOR\] Charlie: only spectators read this/, 5000, "Charlie's spectator chat");

  // Bravo drops out and comes back within the grace.
  const gone = new Promise((resolve) => b.once('end', resolve));
  b.quit();
  await gone;
  b = watch(kit.bot('Bravo'));
  // The titles he has when he plays again after waiting as a spectator.
  let waited = false;
  let rejoinTitles = null;
  const rejoined = b;
  rejoined.on('game', () => {
    if (rejoined.game.gameMode === 'spectator') waited = true;
    if (rejoined.game.gameMode === 'survival' && waited && !rejoinTitles) rejoinTitles = rejoined.titles.slice();
  });
  await kit.joined(b);
  b.chat('/dz rejoin');
  await title(b, 'RECONNECTED!', 10000);
  await hear(b, 'Rejoined ongoing match test_duel!', 5000, 'the rejoin reply');
  await kit.until(() => Math.abs(b.entity.position.x) > 14, 10000, () => `Bravo back on his island; at ${b.entity.position}`);
  kit.mark('rejoined');

  await bridge(a, side);
  await kit.until(() => rejoinTitles, 10000, () => `Bravo back in play; ${waited ? '' : 'never a spectator, '}now ${rejoined.game.gameMode}`);

  // Across to Bravo's bed.
  await walk(a, -side * 12.5, 0.5, 30000, 'the far end of the bridge');
  await walk(a, -side * 21.5, 0.5, 15000, "Bravo's bed");
  const bed = a.blockAt(new Vec3(-side * 24, 65, 0));
  if (!bed || bed.name !== 'bed') kit.fail(`no bed at ${-side * 24} 65 0: ${bed && bed.name}`);
  await a.dig(bed, true);
  for (const p of [a, b]) await hear(p, /^BED DESTRUCTION > /, 5000, 'the bed announcement');
  await title(b, 'BED DESTROYED!', 5000);
  kit.mark('bed');

  // Bravo stands still; Alpha hits him until the final kill.
  await hitUntil(a, side, /FINAL KILL!/, 'final kill');
  await title(a, 'VICTORY!', 15000);
  kit.mark('won');

  // The reset sends both back to the lobby world's spawn.
  for (const p of [a, b, c]) {
    await kit.until(() => Math.abs(p.entity.position.x) < 4 && Math.abs(p.entity.position.z) < 4 &&
      p.entity.position.y < 90, 30000, () => `${name(p)} back in the lobby; at ${p.entity.position}`);
  }
  kit.mark('reset');

  // A second visit: the bed stands again and the wool is gone.
  a.chat('/dz join test_duel');
  await hear(a, /^Joined arena .+ \(test_duel\)!$/, 10000, 'the second join');
  await kit.until(() => a.entity.position.y > 95, 10000, 'Alpha on the waiting platform');
  await kit.until(() => a.blockAt(new Vec3(-side * 24, 65, 0)) && a.blockAt(new Vec3(0, 64, 0)), 10000, 'the map chunks');
  const after = {
    bed: a.blockAt(new Vec3(-side * 24, 65, 0)).name,
    gap: a.blockAt(new Vec3(0, 64, 0)).name,
  };
  a.chat('/dz leave');
  await hear(a, 'Left the arena and returned to the DizEraz Lobby.', 10000, 'the leave reply');

  // The command's own words, from a player without the admin node.
  const completions = await a.tabComplete('/dz sp');
  a.chat('/dz forcestart test_duel');
  await hear(a, /^You don't have permission to run this command/, 5000, 'the admin refusal');
  a.chat('/dz list 2');
  await hear(a, /^DizEraz Arenas \(1 total, \d+ playing\) - Page 1\/1$/, 5000, 'the arena list');

  const overheard = [a, b].filter((p) => said(p, /only spectators read this/)).map(name);
  kit.done({
    side,
    charlieStayed,
    overheard,
    kits,
    swords,
    after,
    completions,
    lines: { Alpha: a.lines, Bravo: b.lines },
    titles: { Alpha: a.titles, Bravo: b.titles },
    rejoinTitles,
  });
}

// A second match that the test ends with SIGKILL once Alpha has bridged the
// gap: the bots only wait for their connections to end.
async function crash() {
  const a = watch(kit.bot('Alpha'));
  const b = watch(kit.bot('Bravo'));
  await kit.joined(a);
  await kit.joined(b);
  a.chat('/dz join test_duel');
  b.chat('/dz join test_duel');
  for (const p of [a, b]) await title(p, 'GAME STARTED!', 20000);
  await kit.until(() => Math.abs(a.entity.position.x) > 14, 10000, 'Alpha on an island');
  await bridge(a, Math.sign(a.entity.position.x));
  const ended = [a, b].map((p) => new Promise((resolve) => p.once('end', resolve)));
  kit.mark('bridged');
  await Promise.all(ended);
  kit.done({ ended: true });
}

// Every kill-title team packet and chat line of a bot in arrival order, and
// the teams it was last told of: player name -> team, team -> prefix.
function watchTitles(b) {
  b.seen = [];
  b.teamOf = {};
  b.prefixOf = {};
  b.on('message', (m) => b.seen.push({ chat: m.toString() }));
  b._client.on('title', (p) => {
    if (p.action === 0) b.seen.push({ title: kit.text(p.text) });
  });
  b._client.on('scoreboard_team', (p) => {
    if (!p.team.startsWith('kt_')) return;
    b.seen.push({ team: p.team, mode: p.mode, players: p.players || [], prefix: p.prefix });
    if (p.prefix !== undefined) b.prefixOf[p.team] = p.prefix;
    for (const n of p.players || []) {
      if (p.mode === 0 || p.mode === 3) b.teamOf[n] = p.team;
      if (p.mode === 4 && b.teamOf[n] === p.team) delete b.teamOf[n];
    }
  });
  return b;
}

const rankUp = /^\[RANK UP\] Congratulations Alpha on reaching 100 kills and unlocking \[Fighter\]!$/;

async function titles() {
  const a = watchTitles(watch(kit.bot('Alpha')));
  const b = watchTitles(watch(kit.bot('Bravo')));
  const c = watchTitles(watch(kit.bot('Charlie')));
  await Promise.all([kit.joined(a), kit.joined(b), kit.joined(c)]);
  const all = [a, b, c];
  const inTeam = (p, who, team) => p.teamOf[who] === team;
  for (const p of all) {
    await kit.until(() => ['Alpha', 'Bravo', 'Charlie'].every((n) => inTeam(p, n, 'kt_04_newbie')), 20000,
      () => `the Recruit team at ${name(p)}; teams ${JSON.stringify(p.teamOf)}`);
  }
  c.chat('hello orvane');
  for (const p of [a, b]) await hear(p, '[Recruit] Charlie: hello orvane', 10000, "Charlie's titled line");
  const before = all.map((p) => ({ teams: { ...p.teamOf }, prefixes: { ...p.prefixOf } }));

  a.chat('/dz join test_duel');
  b.chat('/dz join test_duel');
  for (const p of [a, b]) await title(p, 'GAME STARTED!', 20000);
  await kit.until(() => Math.abs(a.entity.position.x) > 14, 10000, 'Alpha on an island');
  const side = Math.sign(a.entity.position.x);
  await bridge(a, side);
  await walk(a, -side * 12.5, 0.5, 30000, 'the far end of the bridge');
  await walk(a, -side * 17.5, 0.5, 15000, "Bravo's island");
  await hitUntil(a, side, rankUp, 'rank-up line');
  for (const p of all) await hear(p, rankUp, 10000, 'the rank-up line');
  await kit.until(() => a.sounds.includes('random.levelup'), 5000, 'the level-up sound at Alpha');
  // What each bot knew of the teams when the rank-up line came: packets
  // sent for the kill came before it.
  const atRankUp = all.map((p) => ({ teams: { ...p.teamOf }, seen: p.seen.slice() }));
  kit.mark('rankup');

  // The test stops the match; everybody is back in the lobby world.
  for (const p of all) {
    await kit.until(() => inTeam(p, 'Alpha', 'kt_03_warrior') && inTeam(p, 'Bravo', 'kt_04_newbie') &&
      inTeam(p, 'Charlie', 'kt_04_newbie'), 30000,
    () => `Alpha a Fighter at ${name(p)}; teams ${JSON.stringify(p.teamOf)}`);
  }
  const report = (p, i) => ({
    before: before[i],
    atRankUp: atRankUp[i],
    after: { teams: p.teamOf, prefixes: p.prefixOf },
    sounds: p.sounds,
  });
  kit.done({ side, Alpha: report(a, 0), Bravo: report(b, 1), Charlie: report(c, 2) });
}

// The statistics file on standard input, printed as one object by user name.
function summary() {
  let input = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', (c) => { input += c; });
  process.stdin.on('end', () => {
    const out = {};
    for (const r of JSON.parse(input)) out[r.username] = r;
    process.stdout.write(JSON.stringify(out) + '\n');
    process.exit(0);
  });
}

(async () => {
  if (phase === 'summary') return summary();
  kit.limit(170000, `the DizEraz ${phase}`);
  if (phase === 'match') return match();
  if (phase === 'crash') return crash();
  if (phase === 'titles') return titles();
  if (phase === 'stats') {
    const [who, expected] = rest;
    const p = watch(kit.bot(who));
    await kit.joined(p);
    p.chat(`/dz stats ${who}`);
    await kit.until(() => p.lines.some((l) => l.includes(expected)), 10000,
      () => `"${expected}" in ${who}'s chat: ${JSON.stringify(p.lines.slice(-5))}`);
    return kit.done({ line: p.lines.find((l) => l.includes(expected)) });
  }
  kit.fail(`unknown phase ${phase}`);
})();
