// Clients that pass or outstay the configuration phase.
//   settings <version> <name> <view distance> <skin parts> <brand>: tells the server
//     its settings and brand in the configuration phase only, joins and stays until
//     the test writes "stop"; reports {spawned}.
//   linger <version> <name>: never acknowledges the finish but sends its settings
//     every 3.5 s, inside the phase's 5-second per-packet time-out, so that a read
//     wait runs out at the 15-second keep-alive; reports the last packet it was sent
//     (as text), how long after entering configuration it ended and how many
//     keep-alives came after the finish.
//   hushed <version> <name>: never answers the known-packs offer nor a keep-alive
//     and sends nothing; reports when keep-alives came (ms after entering
//     configuration), the last packet it was sent (as text) and when it ended.
//   chatty <version> <name>: holds back its known packs and sends its settings every
//     3 s, more often than the keep-alive falls due; answers the known packs once it
//     got and answered a keep-alive; reports when keep-alives came and {spawned}.
// Usage: node config-clients.js <host> <port> <mode> ...
const kit = require('./live-kit');

const [mode, version, name, ...rest] = kit.args;
kit.limit(70000, `${mode} client ${name} of ${version}`);

const kSettings = {
  locale: 'en_us', viewDistance: 4, chatFlags: 0, chatColors: true, skinParts: 127, mainHand: 1,
  enableTextFiltering: false, enableServerListing: true, particleStatus: 0,
};

async function settings() {
  const [view, skin, brand] = rest;
  const c = kit.client(name, { version, clientSettings: { viewDistance: Number(view), skinParts: Number(skin) } });
  c.on('state', (state) => {
    if (state !== 'configuration') return;
    const text = Buffer.from(brand, 'utf8');
    c.write('custom_payload', { channel: 'minecraft:brand', data: Buffer.concat([Buffer.from([text.length]), text]) });
  });
  await kit.joined(c);
  await kit.signal('stop', 60000);
  kit.done({ spawned: true });
}

function linger() {
  const c = kit.client(name, { refusable: true, version });
  const seen = { last: null, spawned: false, finished: false, keepAlivesAfterFinish: 0 };
  let entered = 0;
  let timer = null;
  c.on('state', (state) => {
    if (state !== 'configuration') return;
    entered = Date.now();
    (c.decompressor || c.splitter).on('data', (buffer) => { seen.last = buffer.toString('utf8'); });
    setImmediate(() => {
      c.removeAllListeners('finish_configuration');
      // What still comes in the configuration state after the finish would reach a client
      // that acknowledged it as play packets.
      c.on('finish_configuration', () => { seen.finished = true; });
      c.on('keep_alive', () => { if (seen.finished) seen.keepAlivesAfterFinish++; });
    });
    timer = setInterval(() => c.write('settings', kSettings), 3500);
  });
  c.once('position', () => { seen.spawned = true; });
  c.on('end', () => {
    clearInterval(timer);
    seen.endedAfterMs = entered ? Date.now() - entered : -1;
    kit.done(seen);
  });
}

// Takes the library's known-packs answer away; `offered` gets the offer.
function holdPacks(c, offered) {
  setImmediate(() => {
    c.removeAllListeners('select_known_packs');
    c.on('select_known_packs', offered);
  });
}

function hushed() {
  const c = kit.client(name, { refusable: true, version, keepAlive: false });
  const seen = { last: null, spawned: false, keepAlives: [] };
  let entered = 0;
  c.on('state', (state) => {
    if (state !== 'configuration') return;
    entered = Date.now();
    (c.decompressor || c.splitter).on('data', (buffer) => { seen.last = buffer.toString('utf8'); });
    holdPacks(c, () => {});
    c.on('keep_alive', () => seen.keepAlives.push(Date.now() - entered));
  });
  c.once('position', () => { seen.spawned = true; });
  c.on('end', () => {
    seen.endedAfterMs = entered ? Date.now() - entered : -1;
    kit.done(seen);
  });
}

async function chatty() {
  const c = kit.client(name, { version });
  const seen = { keepAlives: [] };
  let timer = null;
  c.on('state', (state) => {
    if (state !== 'configuration') return;
    const entered = Date.now();
    let offer = null;
    holdPacks(c, (p) => { offer = p.packs; });
    // The library answers a keep-alive before this listener runs.
    c.on('keep_alive', () => {
      if (c.state !== 'configuration') return;
      seen.keepAlives.push(Date.now() - entered);
      clearInterval(timer);
      if (offer) c.write('select_known_packs', { packs: offer });
    });
    timer = setInterval(() => c.write('settings', kSettings), 3000);
  });
  c.on('end', () => clearInterval(timer));
  await kit.joined(c, 40000);
  kit.done({ spawned: true, ...seen });
}

if (mode === 'settings') settings();
else if (mode === 'hushed') hushed();
else if (mode === 'chatty') chatty();
else if (mode === 'linger') linger();
else kit.fail(`unknown mode ${mode}`);
