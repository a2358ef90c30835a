// The run matrix of the combat and world cheats: runs both live anticheat
// tests of the simulated-server test binary N times and reports, per cheat,
// how often its tell caught it and how many cheat packets it sent up to the
// first finding; per fair twin, how often it was flagged at all. A third
// argument picks other tests, e.g. AnticheatProtocolLive.* for the protocol cheats.
// Usage: node bench/anticheat_matrix.js <orvane_server_simlive_tests> [runs=20] [filter]
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [binary, runsArg, filterArg] = process.argv.slice(2);
if (!binary) {
  console.error('usage: node bench/anticheat_matrix.js <orvane_server_simlive_tests> [runs] [filter]');
  process.exit(2);
}
const runs = Number(runsArg || 20);
const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-ac-matrix-')), 'lines.jsonl');
const filter = filterArg || ('AnticheatLive.CombatAndWorldCheatsAreUndoneAndTheFairTwinsAreNot:' +
  'AnticheatLive.MachinePatternsAreFlaggedAndHandsOnAMouseAreNot');
let failedRuns = 0;
for (let i = 0; i < runs; i += 1) {
  const r = spawnSync(binary, [`--gtest_filter=${filter}`], {
    env: { ...process.env, ORVANE_AC_MATRIX_OUT: out },
    stdio: ['ignore', 'pipe', 'pipe'],
    maxBuffer: 256 * 1024 * 1024,
    timeout: 300000,
  });
  if (r.status !== 0) {
    failedRuns += 1;
    fs.writeFileSync(path.join(path.dirname(out), `failed-run-${i + 1}.log`), `${r.stdout}\n${r.stderr}`);
  }
  process.stderr.write(`run ${i + 1}/${runs}: ${r.status === 0 ? 'passed' : 'failed'}\n`);
}

const rows = {};
const lines = fs.existsSync(out) ? fs.readFileSync(out, 'utf8').split('\n').filter(Boolean) : [];
for (const line of lines) {
  for (const [name, v] of Object.entries(JSON.parse(line))) {
    const row = rows[name] || (rows[name] = { twin: v.twin, seen: 0, flagged: 0, packets: [] });
    row.seen += 1;
    if (v.flagged) {
      row.flagged += 1;
      if (!v.twin) row.packets.push(v.packets);
    }
  }
}
const median = (xs) => {
  if (xs.length === 0) return '-';
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
console.log(`runs: ${runs}, failed test runs: ${failedRuns} (logs in ${path.dirname(out)})`);
console.log('cheat'.padEnd(14) + 'detected'.padEnd(12) + 'packets to first flag (median, min-max)');
for (const [name, r] of Object.entries(rows).filter(([, r]) => !r.twin)) {
  const range = r.packets.length ? `${Math.min(...r.packets)}-${Math.max(...r.packets)}` : '-';
  console.log(name.padEnd(14) + `${r.flagged}/${r.seen}`.padEnd(12) + `${median(r.packets)} (${range})`);
}
console.log('fair twin'.padEnd(14) + 'flagged');
for (const [name, r] of Object.entries(rows).filter(([, r]) => r.twin))
  console.log(name.padEnd(14) + `${r.flagged}/${r.seen}`);
