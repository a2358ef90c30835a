// Many raw 1.8.9 clients join at once; each one records the kill-title teams
// it is told of, until every client sees every joiner as a Recruit.
// Usage: node kill-title-joins.js <host> <port> <count>
// Result: { seen: { name: joiners it sees in the Recruit team }, prefix: { name: that team's prefix } }.
'use strict';

const kit = require('./live-kit');

const count = Number(kit.args[0] || 60);
const names = Array.from({ length: count }, (_, i) => `Joiner${String(i + 1).padStart(2, '0')}`);

function watchTeams(c) {
  c.teamOf = {};
  c.prefixOf = {};
  c.on('scoreboard_team', (p) => {
    if (!p.team.startsWith('kt_')) return;
    if (p.prefix !== undefined) c.prefixOf[p.team] = p.prefix;
    for (const n of p.players || []) {
      if (p.mode === 0 || p.mode === 3) c.teamOf[n] = p.team;
      if (p.mode === 4 && c.teamOf[n] === p.team) delete c.teamOf[n];
    }
  });
  return c;
}

const recruits = (c) => names.filter((n) => c.teamOf[n] === 'kt_04_newbie').length;

(async () => {
  kit.limit(60000, `${count} joins`);
  const clients = names.map((n) => watchTeams(kit.client(n)));
  await Promise.all(clients.map((c) => kit.joined(c, 30000)));
  kit.mark('joined');
  const behind = () => clients.filter((c) => recruits(c) < count)
    .map((c) => `${c.username} sees ${recruits(c)}`).slice(0, 5).join(', ');
  await kit.until(() => clients.every((c) => recruits(c) === count), 30000,
    () => `every joiner a Recruit at every client; ${behind()}`);
  const seen = {};
  const prefix = {};
  for (const c of clients) {
    seen[c.username] = recruits(c);
    prefix[c.username] = c.prefixOf.kt_04_newbie ?? null;
  }
  kit.done({ seen, prefix });
})();
