// Two real 1.8.9 clients on a server with the skins plug-in, printing what
// they saw as JSON.
// Usage: node skins-bots.js <host> <port> <cached value> <new skin> <new value>
//   Alpha and Bravo (minecraft-protocol) join. Bravo waits until its player
//   list shows Alpha with the cached textures; then Alpha runs /skin <new skin>
//   and both wait: Alpha for the reply, Bravo for Alpha's new textures.
const kit = require('./live-kit');

const [cachedValue, newSkin, newValue] = kit.args;

function watchTextures(c, seen) {
  c.on('player_info', (p) => {
    if (p.action !== 0 && p.action !== 'add_player') return;
    for (const entry of p.data) {
      const t = (entry.properties || []).find((prop) => prop.name === 'textures');
      seen[entry.name] = t ? { value: t.value, signature: t.signature || null } : null;
    }
  });
}

async function main() {
  kit.limit(60000, 'the skins round');
  const alpha = kit.client('Alpha');
  const bravo = kit.client('Bravo');
  const r = { alphaLines: [], atBravo: {}, atAlpha: {} };
  alpha.on('chat', (p) => r.alphaLines.push(kit.text(p.message)));
  watchTextures(bravo, r.atBravo);
  watchTextures(alpha, r.atAlpha);
  await Promise.all([kit.joined(alpha), kit.joined(bravo)]);
  await kit.until(() => r.atBravo.Alpha && r.atBravo.Alpha.value === cachedValue, 15000,
    () => `Alpha's cached textures at Bravo (saw ${JSON.stringify(r.atBravo.Alpha)})`);
  r.cachedAtLogin = r.atBravo.Alpha;
  alpha.write('chat', { message: `/skin ${newSkin}` });
  const reply = `[Skins] Your skin has been updated to ${newSkin}!`;
  await kit.until(() => r.alphaLines.includes(reply), 15000,
    () => `the reply at Alpha (saw ${JSON.stringify(r.alphaLines)})`);
  await kit.until(() => r.atBravo.Alpha && r.atBravo.Alpha.value === newValue, 15000,
    () => `Alpha's new textures at Bravo (saw ${JSON.stringify(r.atBravo.Alpha)})`);
  await kit.until(() => r.atAlpha.Alpha && r.atAlpha.Alpha.value === newValue, 15000,
    'Alpha\'s new textures at Alpha');
  kit.done(r);
}

main();
