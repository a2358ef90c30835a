// A player's hand on a mouse, for the fair fighters of the anticheat tests.
'use strict';

// A hand on a mouse of one sensitivity: it reacts to the error with a varying
// gain, carries momentum (speeding up, slowing down, overshooting a little),
// jitters, and turns only by whole counts of the mouse step.
function hand(sensitivity, seed) {
  const f = sensitivity * 0.6 + 0.2;
  const step = Math.fround(f * f * f * 8) * 0.15;
  const cap = Math.min(70, Math.floor(8.5 / step));
  let s = seed;
  const rand = () => { s = (s * 1103515245 + 12345) % 2147483648; return s / 2147483648; };
  const h = { step, vy: 0, vp: 0, yaw: null, pitch: null, rand };
  h.turn = (wantYaw, wantPitch) => {
    let ey = (wantYaw - h.yaw) % 360;
    if (ey >= 180) ey -= 360;
    if (ey < -180) ey += 360;
    const ep = wantPitch - h.pitch;
    h.vy = 0.5 * h.vy + (0.2 + 0.3 * rand()) * ey + (rand() - 0.5);
    h.vp = 0.5 * h.vp + (0.2 + 0.3 * rand()) * ep + 0.6 * (rand() - 0.5);
    // mineflayer sends at most 0.15 rad (8.59 degrees) a tick unchanged
    // A hand at full speed is never exactly as fast twice.
    const limit = (c) => (Math.abs(c) > cap ? Math.sign(c) * (cap - Math.floor(6 * rand())) : c);
    const cy = limit(Math.round(h.vy / step));
    const cp = limit(Math.round(h.vp / step));
    h.yaw = Math.fround(h.yaw + cy * step);
    h.pitch = Math.max(-90, Math.min(90, Math.fround(h.pitch + cp * step)));
  };
  return h;
}

// The crosshair ray from the eye meets the target's box within `reach`; the
// box grown by the pick margin of the client's version: 0.1 before 1.9 (the
// collision border), none from 1.9 on.
function onTarget(eye, yaw, pitch, pos, reach, version) {
  const border = pickBorder(version);
  const y = yaw * Math.PI / 180, p = pitch * Math.PI / 180;
  const d = [-Math.sin(y) * Math.cos(p), -Math.sin(p), Math.cos(y) * Math.cos(p)];
  const o = [eye.x, eye.y, eye.z];
  const lo = [pos.x - 0.3 - border, pos.y - border, pos.z - 0.3 - border];
  const hi = [pos.x + 0.3 + border, pos.y + 1.8 + border, pos.z + 0.3 + border];
  let near = 0, far = reach;
  for (let i = 0; i < 3; i += 1) {
    if (Math.abs(d[i]) < 1e-12) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
    } else {
      let a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
      if (a > b) [a, b] = [b, a];
      near = Math.max(near, a);
      far = Math.min(far, b);
      if (near > far) return false;
    }
  }
  return true;
}

// The pick margin of a version's client (mineflayer's version string).
function pickBorder(version) {
  const [major, minor] = String(version).split('.').map(Number);
  return major === 1 && minor < 9 ? 0.1 : 0;
}

module.exports = { hand, onTarget, pickBorder };
