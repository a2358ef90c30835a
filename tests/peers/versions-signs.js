// A 1.8.9 bot and bots of newer versions read the sign at one position, as
// their client library stored its block entity: the lines from the sign's
// NBT (Text1-4 below 1.20, front_text messages from 1.20, as JSON text or, from
// 1.21.5, as NBT text), and what the library's own sign reader gives.
// Usage: node versions-signs.js <host> <port> <x> <y> <z> <version>...
const kit = require('./live-kit');
const { Vec3 } = require('vec3');
const nbt = require('prismarine-nbt');

const [x, y, z, ...versions] = kit.args;
const at = new Vec3(Number(x), Number(y), Number(z));
kit.limit(90000, `bots of ${['1.8.9', ...versions].join(', ')} reading the sign at ${at}`);

// The four lines of the sign's block entity as plain text; none before it arrived.
function lines(bot) {
  const block = bot.blockAt(at);
  if (!block || !block.entity) return null;
  const e = nbt.simplify(block.entity);
  const stored = e.front_text ? e.front_text.messages : ['Text1', 'Text2', 'Text3', 'Text4'].map((k) => e[k]);
  if (!Array.isArray(stored) || stored.length !== 4) return null;
  return stored.map((m) => kit.text(m ?? '').replace(/\u00a7./g, ''));
}

// What the library's sign reader makes of it (its front side).
function signText(bot) {
  try {
    return bot.blockAt(at).getSignText()[0];
  } catch (e) {
    return `error: ${e.message}`;
  }
}

(async () => {
  const bots = [kit.bot('Bot189'), ...versions.map((v) => kit.bot(`Bot${v.replace(/\./g, '_')}`, { version: v }))];
  for (const b of bots) await kit.joined(b);
  await kit.until(() => bots.every((b) => lines(b)), 30000,
    () => `the sign's lines at ${bots.filter((b) => !lines(b)).map((b) => b.username).join(', ')}`);
  const res = {};
  for (const b of bots) res[b.username] = { block: b.blockAt(at).name, lines: lines(b), signText: signText(b) };
  kit.done(res);
})().catch((e) => kit.fail(e && e.stack ? e.stack : String(e)));
