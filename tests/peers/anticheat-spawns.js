// Fair mineflayer players at the spawn and on their feet for the anticheat
// of a live server.
// Usage: node anticheat-spawns.js <host> <port> <name:version>...
//   A name starting with "Late" joins only when the test writes "join
//   <name>", on a spawn whose block the test may have dug out before or while
//   he joins, and falls as the game does; the test may kill him (he asks to
//   respawn at once) to respawn him there too. Any other name joins at once
//   and, after the test's barrier "go", stands two seconds and jumps from the
//   stand, four times, sending what its version sends while it stands (from
//   1.12 on nothing but a position a second); then marks "<name> finished".
//   After the test's "done" the report has, by name, the kick (or null), the
//   jumps made and the deaths seen.
const kit = require('./live-kit');

kit.limit(150000, 'the spawns and the stand jumps');

const players = kit.args.map((a) => {
  const [name, version] = a.split(':');
  return { name, version: version || '1.8.9' };
});

async function play(p) {
  if (p.name.startsWith('Late')) await kit.signal(`join ${p.name}`, 120000);
  const b = kit.bot(p.name, { version: p.version });
  const out = { kicked: null, jumps: 0, deaths: 0 };
  b.on('kicked', (r) => { out.kicked = kit.text(r); });
  b.on('death', () => { out.deaths += 1; });
  await kit.joined(b, 45000);
  if (!p.name.startsWith('Late')) {
    await kit.barrier(b, 'go', 60000);
    for (let i = 0; i < 4; i += 1) {
      await b.waitForTicks(40);
      b.setControlState('jump', true);
      await b.waitForTicks(1);
      b.setControlState('jump', false);
      out.jumps += 1;
      await kit.until(() => b.entity.onGround, 5000, `${p.name} back on the ground`);
    }
    await b.waitForTicks(10);
    kit.mark(`${p.name} finished`);
  }
  await kit.barrier(b, 'done', 120000);
  return out;
}

async function main() {
  const results = await Promise.all(players.map((p) => play(p)));
  const report = {};
  players.forEach((p, i) => { report[p.name] = results[i]; });
  kit.done(report);
}

main();
