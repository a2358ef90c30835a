// Two real 1.8.9 clients on a server with the built-in plug-ins and plug-in
// libraries, printing what Alpha saw as JSON.
// Usage: node plugins-bots.js <host> <port>
//   Alpha and Bravo (mineflayer) join. Alpha waits until the tab list puts
//   both into kill-title teams, then Bravo chats a line; Alpha waits for it
//   with its title. Reports Alpha's chat lines and the team of each name.
const kit = require('./live-kit');

async function main() {
  kit.limit(60000, 'the plug-in round');
  const alpha = kit.bot('Alpha');
  const bravo = kit.bot('Bravo');
  const a = { lines: [], teams: {}, prefixes: {} };
  alpha._client.on('chat', (p) => a.lines.push(kit.text(p.message)));
  alpha._client.on('scoreboard_team', (p) => {
    if (p.prefix !== undefined) a.prefixes[p.team] = p.prefix;
    if ((p.mode === 0 || p.mode === 3) && p.players) {
      for (const name of p.players) a.teams[name] = p.team;
    }
    if (p.mode === 4 && p.players) {
      for (const name of p.players) if (a.teams[name] === p.team) delete a.teams[name];
    }
  });
  await Promise.all([kit.joined(alpha), kit.joined(bravo)]);
  await kit.until(() => a.teams.Alpha && a.teams.Bravo, 20000, 'the kill-title teams at Alpha');
  bravo.chat('hello orvane');
  const line = '[Recruit] Bravo: hello orvane';
  await kit.until(() => a.lines.includes(line), 10000, 'the titled chat line at Alpha');
  kit.done(a);
}

main();
