// Two honest fighters hitting a player who stands still on flat ground, all
// mineflayer bots of one version, against the anticheat of a live server.
// Usage: node anticheat-blows.js <host> <port> <version> <rounds> <delayed>
//   Bots Hitter, Foe and Struck join at <version>, Struck behind a loopback
//   proxy of 100 ms round trip when <delayed> is 1. After the test's barrier
//   "go<k>" (Hitter 2.6 west of Struck, Foe 2.6 east of him) the two hit him
//   by turns, six blows 600 ms apart, with mineflayer's own attack, the look
//   turned onto him first, each blow carrying him towards the other; out of
//   reach, a fighter walks up to him. Round k % 3 == 1 they sprint in and hit
//   at speed (sprint hits), k % 3 == 2 they jump and hit falling (criticals).
//   Struck never moves a control. Mark "round<k>" after the sixth blow and 30
//   ticks of his; report after the test's "done": { hits, kicked }.
//   ORVANE_AC_BLOWS_STALLS=1 stalls the process now and then for up to 200 ms.
'use strict';

const kit = require('./live-kit');
const { delayProxy } = require('./delay-proxy');

const [version, roundsText, delayedText] = kit.args;
const rounds = Number(roundsText);

async function join(name, delayed) {
  const options = { version };
  if (delayed) options.port = (await delayProxy(kit.host, kit.port, 100, 100)).address().port;
  const b = kit.bot(name, options);
  b.kickedFor = null;
  b.on('kicked', (r) => { b.kickedFor = kit.text(r); });
  await kit.joined(b, 60000);
  return b;
}

// As a loaded machine's client does.
function stallNowAndThen() {
  const stall = () => {
    const until = Date.now() + 60 + Math.random() * 140;
    while (Date.now() < until);
    setTimeout(stall, 100 + Math.random() * 700);
  };
  setTimeout(stall, 500);
}

async function main() {
  if (process.env.ORVANE_AC_BLOWS_STALLS) stallNowAndThen();
  const west = await join('Hitter', false);
  const east = await join('Foe', false);
  const struck = await join('Struck', delayedText === '1');
  const hitters = [west, east];
  kit.mark('joined');
  let hits = 0;
  for (let k = 0; k < rounds; k += 1) {
    await Promise.all([west, east, struck].map((b) => kit.barrier(b, `go${k}`, 60000)));
    for (const h of hitters) await kit.until(() => h.players.Struck && h.players.Struck.entity, 20000, 'Struck seen');
    const sprint = k % 3 === 1;
    const critical = k % 3 === 2;
    let last = 0, blows = 0, turn = 0, finish = null;
    const ticks = hitters.map((h, i) => () => {
      const t = h.players.Struck.entity;
      h.lookAt(t.position.offset(0, 1.4, 0), true);
      const p = h.entity.position;
      const d = Math.hypot(t.position.x - p.x, t.position.z - p.z);
      const falling = !h.entity.onGround && h.entity.velocity.y < 0;
      if (critical && turn === i && h.entity.onGround && d <= 2.9 && Date.now() - last >= 300) h.setControlState('jump', true);
      else h.setControlState('jump', false);
      if (blows < 6 && turn === i && d <= 2.9 && Date.now() - last >= 600 && (!critical || falling)) {
        // A sprinting fighter hits before it lets go, so the blow is a sprint hit.
        last = Date.now();
        h.attack(t);
        blows += 1;
        turn = 1 - turn;
        if (blows === 6) finish();
      }
      const walk = d > (sprint ? 1.5 : 2.6) && blows < 6;
      h.setControlState('forward', walk);
      h.setControlState('sprint', walk && sprint);
    });
    await new Promise((resolve) => {
      finish = resolve;
      hitters.forEach((h, i) => h.on('physicsTick', ticks[i]));
    });
    hitters.forEach((h, i) => h.removeListener('physicsTick', ticks[i]));
    hits += blows;
    for (const h of hitters) h.clearControlStates();
    // He lands and stands a second, past a silent client's idle position.
    await struck.waitForTicks(30);
    kit.mark(`round${k}`);
  }
  await Promise.all([west, east, struck].map((b) => kit.barrier(b, 'done', 60000)));
  kit.done({ hits, kicked: west.kickedFor || east.kickedFor || struck.kickedFor });
}

main();
