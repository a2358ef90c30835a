// Event-loop stalls of a peer script over 100 ms (the worst 50): when (s since
// the start), how long, the CPU time the process used and its garbage
// collection within, and the machine's load. A stall with little CPU time
// and no collection is the machine's (the process was not scheduled), not
// the script's.
'use strict';

const os = require('os');
const { PerformanceObserver, performance } = require('perf_hooks');

function watchStalls(began = Date.now()) {
  const gcs = [];
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) gcs.push({ start: e.startTime, end: e.startTime + e.duration });
    while (gcs.length > 200) gcs.shift();
  });
  observer.observe({ entryTypes: ['gc'] });
  const stalls = [];
  let last = performance.now();
  let cpu = process.cpuUsage();
  const timer = setInterval(() => {
    const now = performance.now();
    const used = process.cpuUsage(cpu);
    cpu = process.cpuUsage();
    if (now - last > 100) {
      const gcMs = gcs.reduce((sum, g) => sum + Math.max(0, Math.min(g.end, now) - Math.max(g.start, last)), 0);
      stalls.push({
        atS: Math.round((Date.now() - began) / 100) / 10,
        ms: Math.round(now - last),
        cpuMs: Math.round((used.user + used.system) / 1000),
        gcMs: Math.round(gcMs),
        load: Math.round(os.loadavg()[0] * 10) / 10,
      });
      stalls.sort((a, b) => b.ms - a.ms);
      stalls.length = Math.min(stalls.length, 50);
    }
    last = now;
  }, 10);
  return { stalls, stop: () => { clearInterval(timer); observer.disconnect(); } };
}

module.exports = { watchStalls };
