// A raw 1.8.9 client behind lag at a teleport. It stands at its spawn (a
// position every 50 ms); when the server's teleport comes it goes on sending
// moves from its old spot, as a client does that has not read the teleport
// yet: the given number at once (its queued moves), then three 50 ms apart,
// and stalls. Once the test says "answer" it answers at the target and steps east from
// there, 0.2 a move. A completion round trip after each part proves the
// server has handled its moves. Marks: "standing" after the spawn, "stale"
// after the moves from the old spot, "moved" after the steps. Reports the
// teleports it got once the test says "done".
// Usage: node stale-spot.js <host> <port> <name> <queued stale moves>
const kit = require('./live-kit');

const [name, queuedText] = kit.args;
const queued = Number(queuedText);
const res = { teleports: [], stale_moves: 0, kicked: null };
const c = kit.client(name);
let spawn = null;
let target = null;
let completions = 0;
c.on('position', (p) => {
  res.teleports.push([p.x, p.y, p.z]);
  if (!spawn) spawn = { x: p.x, y: p.y, z: p.z };
  else if (!target && Math.hypot(p.x - spawn.x, p.z - spawn.z) > 0.5)
    target = { x: p.x, y: p.y, z: p.z, yaw: p.yaw, pitch: p.pitch };
});
c.on('tab_complete', () => { completions += 1; });
c.on('kick_disconnect', (p) => { res.kicked = kit.text(p.reason); });
kit.limit(150000, `${name} sending stale moves after a teleport`);

async function roundTrip(what) {
  const before = completions;
  c.write('tab_complete', { text: '/' });
  await kit.until(() => completions > before, 30000, `the completion after ${what}`);
}

(async () => {
  await kit.joined(c);
  await kit.until(() => spawn !== null, 10000, `${name}'s spawn position`);
  let at = spawn;
  const move = () => {
    if (at === spawn && target) res.stale_moves += 1;
    c.write('position', { ...at, onGround: true });
  };
  const ticks = setInterval(move, 50);
  kit.mark('standing');
  await kit.until(() => target !== null, 60000, 'the test\'s teleport');
  // Then it stalls until the answer: past a second without one the server
  // would take any move again.
  clearInterval(ticks);
  for (let i = 0; i < queued; ++i) move();
  for (let i = 0; i < 3; ++i) {
    await kit.sleep(50);
    move();
  }
  await roundTrip('the stale moves');
  kit.mark('stale');
  await kit.signal('answer');
  c.write('position_look', { ...target, onGround: false });
  at = target;
  for (let i = 1; i <= 5; ++i) {
    at = { ...target, x: target.x + 0.2 * i };
    move();
    await kit.sleep(50);
  }
  await roundTrip('the steps');
  kit.mark('moved');
  await kit.signal('done', 120000);
  kit.done(res);
})();
