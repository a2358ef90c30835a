// Two real 1.8.9 clients on a server with the skins plug-in, printing what
// they saw as JSON.
// Usage: node skins-bots.js <host> <port> <cached value> <new skin> <new value> <fetched value>
//   Alpha and Bravo (minecraft-protocol) join; Bravo's player list must show
//   Alpha with the cached textures, Alpha's Bravo with those fetched after his join. Once Alpha is an operator (barrier
//   "ready"): Alpha takes <new skin>, refreshes it with update; Bravo takes it
//   from the cache and is then held back by the cooldown; Alpha clears his
//   skin and gets his own back. Each change must reach the other client.
const kit = require('./live-kit');

const [cachedValue, newSkin, newValue, fetchedValue] = kit.args;

function watchTextures(c, seen, counts) {
  c.on('player_info', (p) => {
    if (p.action !== 0 && p.action !== 'add_player') return;
    for (const entry of p.data) {
      const t = (entry.properties || []).find((prop) => prop.name === 'textures');
      seen[entry.name] = t ? { value: t.value, signature: t.signature || null } : null;
      const key = `${entry.name}:${t ? t.value : ''}`;
      counts[key] = (counts[key] || 0) + 1;
    }
  });
}

function lines(c) {
  const out = [];
  c.on('chat', (p) => out.push(kit.text(p.message)));
  return out;
}

async function main() {
  kit.limit(60000, 'the skins round');
  const alpha = kit.client('Alpha');
  const bravo = kit.client('Bravo');
  const r = { atBravo: {}, atAlpha: {}, countsAtBravo: {}, countsAtAlpha: {} };
  const alphaLines = lines(alpha);
  const bravoLines = lines(bravo);
  watchTextures(bravo, r.atBravo, r.countsAtBravo);
  watchTextures(alpha, r.atAlpha, r.countsAtAlpha);
  const seenAtBravo = (value, n = 1) => (r.countsAtBravo[`Alpha:${value}`] || 0) >= n;
  await Promise.all([kit.joined(alpha), kit.joined(bravo)]);
  await kit.until(() => seenAtBravo(cachedValue), 15000,
    () => `Alpha's cached textures at Bravo (saw ${JSON.stringify(r.atBravo.Alpha)})`);
  r.cachedAtLogin = r.atBravo.Alpha;
  await kit.until(() => (r.countsAtAlpha[`Bravo:${fetchedValue}`] || 0) >= 1, 15000,
    () => `Bravo's fetched textures at Alpha (saw ${JSON.stringify(r.atAlpha.Bravo)})`);
  await kit.barrier(alpha, 'ready');

  const count = (list, line) => list.filter((l) => l === line).length;
  const updated = `[Skins] Your skin has been updated to ${newSkin}!`;
  alpha.write('chat', { message: `/skin ${newSkin}` });
  await kit.until(() => count(alphaLines, updated) >= 1 && seenAtBravo(newValue), 15000,
    () => `Alpha's new skin (Alpha saw ${JSON.stringify(alphaLines)}, Bravo ${JSON.stringify(r.atBravo.Alpha)})`);
  alpha.write('chat', { message: '/skin update' });
  await kit.until(() => count(alphaLines, updated) >= 2 && seenAtBravo(newValue, 2), 15000,
    () => `Alpha's refreshed skin (Alpha saw ${JSON.stringify(alphaLines)})`);

  bravo.write('chat', { message: `/skin ${newSkin}` });
  const changed = `[Skins] Your skin has been changed to ${newSkin}!`;
  await kit.until(() => bravoLines.includes(changed) && (r.countsAtAlpha[`Bravo:${newValue}`] || 0) >= 1,
    15000, () => `Bravo's skin from the cache (Bravo saw ${JSON.stringify(bravoLines)})`);
  bravo.write('chat', { message: '/skin Orvane' });
  const wait = /^\[Skins\] Please wait (\d+)s before changing your skin again\.$/;
  await kit.until(() => bravoLines.some((l) => wait.test(l)), 15000,
    () => `the cooldown at Bravo (saw ${JSON.stringify(bravoLines)})`);
  r.cooldownSecs = Number(bravoLines.find((l) => wait.test(l)).match(wait)[1]);

  alpha.write('chat', { message: '/skin clear' });
  await kit.until(() => alphaLines.includes('[Skins] Cleared custom skin and restored Alpha\'s skin!') &&
    seenAtBravo(cachedValue, 2), 15000,
    () => `Alpha's own skin back (Alpha saw ${JSON.stringify(alphaLines)})`);
  r.alphaLines = alphaLines;
  r.bravoLines = bravoLines;
  kit.done(r);
}

main();
