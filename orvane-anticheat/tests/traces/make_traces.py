#!/usr/bin/env python3
"""Writes the synthetic movement traces of traces_test.cpp: per trace one
file of trace lines, an honest client ("Orvane_Honest") and a cheating twin
("Orvane_Cheat"). The worlds here and in traces_test.cpp are the same.
Run from this folder: python3 make_traces.py"""

import json
import math

from client import Client, World

STONE, ICE, FARMLAND, SOUL_SAND, BED, SLAB, WATER = 16, 79 << 4, 60 << 4, 88 << 4, 26 << 4, 44 << 4, 9 << 4


def g(x):
    return format(x, ".17g")


class Trace:
    """Packets as the client sends them: a position when it moved more than
    0.03 since the last one sent (or every 20 ticks), else none."""

    def __init__(self, name, client, yaw=0.0):
        self.name, self.c = name, client
        self.lines = []
        self.sent = (client.x, client.y, client.z, client.on_ground)
        self.since = 0
        self.ms = 10000
        self.yaw = yaw

    def packet(self, at, has_position, yaw, pitch=0.0):
        self.ms += 50
        fx, fy, fz, fg = self.sent
        if has_position:
            x, y, z = at[0], at[1], at[2]
        else:
            x, y, z = fx, fy, fz
        line = ('{"player":%s,"ms":%d,"from":[%s,%s,%s,%s],"to":[%s,%s,%s,%s,%s,%s],"pos":%s,'
                '"res":0.000000,"sims":0,"kb":[0,0,0],"findings":[]}') % (
            json.dumps(self.name), self.ms, g(fx), g(fy), g(fz), str(fg).lower(), g(x), g(y),
            g(z), format(yaw, ".9g"), format(pitch, ".9g"), str(at[3]).lower(),
            str(has_position).lower())
        self.lines.append(line)
        self.sent = (x, y, z, at[3])

    def tick(self, always=True, **inputs):
        yaw = inputs.setdefault("yaw", self.yaw)
        pitch = inputs.get("pitch", 0.0)
        at = self.c.tick(**inputs)
        fx, fy, fz, _ = self.sent
        moved = (at[0] - fx) ** 2 + (at[1] - fy) ** 2 + (at[2] - fz) ** 2 > 9.0e-4
        self.since += 1
        send = always or moved or self.since >= 20
        if send:
            self.since = 0
        self.packet(at, send, yaw, pitch)
        return at

    def tick_or_silence(self, **inputs):
        """A newer client that neither moved 0.03 nor turned sends nothing."""
        inputs.setdefault("yaw", self.yaw)
        at = self.c.tick(**inputs)
        fx, fy, fz, _ = self.sent
        if (at[0] - fx) ** 2 + (at[1] - fy) ** 2 + (at[2] - fz) ** 2 > 9.0e-4:
            self.packet(at, True, inputs.get("yaw", self.yaw))
        else:
            self.ms += 50
        return at

    def raw(self, x, y, z, on_ground, has_position=True, yaw=None):
        self.packet((x, y, z, on_ground), has_position, self.yaw if yaw is None else yaw)


def write(stem, traces):
    with open(stem + ".jsonl", "w") as f:
        for t in traces:
            for line in t.lines:
                f.write(line + "\n")


def flat(protocol, state=STONE):
    w = World(protocol)
    w.fill(-30, 63, -30, 30, 63, 30, state)
    return w


# 107: a walk that stops; the drift of the stop comes as one late position
# among look packets. The cheat blinks ahead at its next position.
def positionless_107():
    out = []
    for name, blink in (("Orvane_Honest", 0.0), ("Orvane_Cheat", 0.6)):
        c = Client(flat(107), 0.5, 64.0, 0.5, 107)
        t = Trace(name, c)
        for _ in range(12):
            t.tick(forward=1)
        for i in range(10):
            t.tick(always=False, yaw=float(5 * (i + 1)))
        c.z += blink
        t.raw(c.x, c.y, c.z, True, yaw=50.0)
        for _ in range(4):
            t.tick(forward=1, yaw=50.0)
        out.append(t)
    write("cut107_positionless", out)


# 107: the same stop without turning: ticks that moved less than 0.03 send
# nothing, and the drift of three comes as one position. The cheat blinks
# 0.6 ahead at the next position.
def idle_107():
    out = []
    for name, blink in (("Orvane_Honest", 0.0), ("Orvane_Cheat", 0.6)):
        c = Client(flat(107), 0.5, 64.0, 0.5, 107)
        t = Trace(name, c)
        for _ in range(12):
            t.tick(forward=1)
        for _ in range(10):
            t.tick_or_silence()
        c.z += blink
        for _ in range(6):
            t.tick(forward=1)
        out.append(t)
    write("cut107_silent_ticks", out)


# 47: a jump in place; at its top the client moved less than 0.03 and sends
# no position. The cheat hovers there on packets without position.
def positionless_47():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        c = Client(flat(47), 0.5, 64.0, 0.5, 47)
        t = Trace(name, c)
        t.tick(always=False)
        t.tick(always=False, jump=True)
        while not c.on_ground:
            if name == "Orvane_Cheat" and c.vy < 0:
                break
            t.tick(always=False)
        if name == "Orvane_Cheat":
            for _ in range(20):
                t.raw(c.x, c.y, c.z, False, has_position=False)
        else:
            for _ in range(5):
                t.tick(always=False)
        out.append(t)
    write("positionless_jump", out)


LADDER = 65 << 4 | 5  # on the east face of the wall, its board on the cell's west side


def ladder_world(protocol):
    w = flat(protocol)
    w.fill(-1, 64, 0, -1, 70, 0, STONE)
    w.fill(0, 64, 0, 0, 68, 0, LADDER)
    return w


# 107: the ladder's board is 3/16 thick (1/8 before). Walking into the
# ladder climbs it; letting go slides down it. The cheat climbs 0.3 a tick.
def ladder_107():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        c = Client(ladder_world(107), 0.8, 64.0, 0.5, 107)
        t = Trace(name, c, yaw=90.0)
        for _ in range(20):
            t.tick(forward=1)
        if name == "Orvane_Cheat":
            for _ in range(6):
                t.raw(c.x, c.y + 0.3, c.z, False)
                c.y += 0.3
        else:
            for _ in range(30):
                t.tick()
        out.append(t)
    write("cut107_ladder", out)


def farmland_world(protocol):
    w = World(protocol)
    w.fill(-5, 63, -5, 5, 63, 4, FARMLAND)
    w.fill(-5, 63, 5, 5, 63, 20, STONE)
    w.fill(-5, 64, 12, 5, 64, 12, STONE)  # a step one block high
    return w


# 210: farmland is 15/16 high; walking over it, up onto stone and back down.
# The cheat climbs the next full block without jumping.
def farmland_210():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        c = Client(farmland_world(210), 0.5, 63.9375, 0.5, 210)
        t = Trace(name, c)
        for _ in range(60):  # into the foot of the block, where it stops
            t.tick(forward=1)
        if name == "Orvane_Cheat":
            for _ in range(4):
                t.raw(c.x, 65.0, c.z + 0.1, True)
        else:  # back down onto the farmland, 1/16 lower
            for _ in range(40):
                t.tick(forward=1, yaw=180.0)
        out.append(t)
    write("cut210_farmland", out)


def bed_world(protocol):
    w = flat(protocol)
    w.fill(-1, 64, -1, 1, 64, 1, BED)
    return w


# 335: beds bounce from here on: a fall onto one bounces back two thirds of
# the speed. The cheat bounces back all of it, as off slime.
def bed_335():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        c = Client(bed_world(335), 0.5, 68.0, 0.5, 335, on_ground=False)
        t = Trace(name, c)
        bounces = 0
        for _ in range(60):
            before = c.vy
            at = t.tick()
            if c.vy > 0 and before < 0:
                bounces += 1
                if name == "Orvane_Cheat":
                    c.vy = (-(before) - 0.08) * 0.9800000190734863
        out.append(t)
    write("cut335_bed", out)


def pool_world(protocol):
    w = World(protocol)
    w.fill(-10, 55, -10, 10, 55, 10, STONE)
    w.fill(-10, 56, -10, 10, 63, 10, WATER)
    return w


# 393: water drags less and sinks slowly (0.005 a tick); a sink, then a swim
# up holding jump and forward. The cheat rises 0.2 a tick.
def water_393():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        c = Client(pool_world(393), 0.5, 60.0, 0.5, 393, on_ground=False, vy=0.0)
        t = Trace(name, c)
        for _ in range(20):
            t.tick()
        if name == "Orvane_Cheat":
            y = c.y
            for _ in range(10):
                y += 0.2
                t.raw(c.x, y, c.z, False)
        else:
            for _ in range(15):
                t.tick(forward=1, jump=True)
        out.append(t)
    write("cut393_water", out)


def low_ceiling_world(protocol):
    w = World(protocol)
    w.fill(-5, 63, -5, 5, 63, 20, STONE)
    w.fill(-5, 64, -5, 5, 64, 20, SLAB)
    w.fill(-5, 66, 3, 5, 66, 20, STONE)  # 1.5 over the slabs
    return w


# 477: a sneaking player is 1.5 high and fits under a ceiling 1.5 over the
# floor. The cheat sneaks there at walking speed.
def sneak_477():
    out = []
    for name, sneak_speed in (("Orvane_Honest", True), ("Orvane_Cheat", False)):
        c = Client(low_ceiling_world(477), 0.5, 64.5, 0.5, 477, height=1.5)
        t = Trace(name, c)
        for _ in range(90):
            t.tick(forward=1, sneak=sneak_speed)
        out.append(t)
    write("cut477_sneak", out)


def pillar_world(protocol):
    w = flat(protocol)
    w.fill(1, 64, 3, 1, 65, 3, STONE)
    return w


# 477: a move that is more along z than x is cut along z first. A sprint
# slanting into the face of a pillar and along it; the cheat moves 1.3
# times as far.
def corner_477():
    out = []
    for name, scale in (("Orvane_Honest", 1.0), ("Orvane_Cheat", 1.3)):
        c = Client(pillar_world(477), 0.3, 64.0, 0.5, 477)
        t = Trace(name, c, yaw=-20.0)
        for _ in range(25):
            px, pz = c.x, c.z
            c.tick(forward=1, sprint=True, yaw=-20.0)
            t.raw(px + (c.x - px) * scale, c.y, pz + (c.z - pz) * scale, c.on_ground)
            c.x, c.z = t.sent[0], t.sent[2]
        out.append(t)
    write("cut477_corner", out)


def soul_sand_world(protocol):
    w = World(protocol)
    w.fill(-5, 62, -5, 5, 62, 30, ICE)
    w.fill(-5, 63, -5, 5, 63, 30, SOUL_SAND)
    return w


# 573: the friction block is the soul sand itself, not the ice under it.
# The cheat walks on soul sand as fast as on stone.
def soul_sand_573():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        honest = name == "Orvane_Honest"
        # The cheat's steps are those of a walk on stone, 1/8 lower.
        c = Client(soul_sand_world(573) if honest else flat(573), 0.5, 63.875 if honest else 64.0,
                   0.5, 573)
        t = Trace(name, c)
        for _ in range(30):
            at = c.tick(forward=1)
            t.raw(at[0], at[1] if honest else at[1] - 0.125, at[2], at[3])
        out.append(t)
    write("cut573_soul_sand", out)


def ice_edge_world(protocol):
    w = World(protocol)
    w.fill(0, 63, -5, 0, 63, 40, ICE)
    return w


# 763: standing over the edge of an ice row, the ice carries and slides.
# A sprint there; the cheat moves 1.3 times as far.
def ice_edge_763():
    out = []
    for name, scale in (("Orvane_Honest", 1.0), ("Orvane_Cheat", 1.3)):
        c = Client(ice_edge_world(763), 1.2, 64.0, 0.5, 763)
        t = Trace(name, c)
        for _ in range(40):
            px, pz = c.x, c.z
            c.tick(forward=1, sprint=True)
            t.raw(c.x, c.y, pz + (c.z - pz) * scale, c.on_ground)
            c.z = t.sent[2]
        out.append(t)
    write("cut763_ice_edge", out)


# 770: the diagonal input is scaled to unit length. A diagonal sprint with a
# jump; the cheat moves 1.3 times as far.
def diagonal_770():
    out = []
    d = 0.7071067811865476
    for name, scale in (("Orvane_Honest", 1.0), ("Orvane_Cheat", 1.3)):
        c = Client(flat(770), 0.5, 64.0, 0.5, 770)
        t = Trace(name, c, yaw=0.0)
        for i in range(40):
            px, pz = c.x, c.z
            c.tick(forward=d, strafe=d, sprint=True, jump=(i == 15))
            t.raw(px + (c.x - px) * scale, c.y, pz + (c.z - pz) * scale, c.on_ground)
            c.x, c.z = t.sent[0], t.sent[2]
        out.append(t)
    write("cut770_diagonal", out)



# 393: sprint swimming, 0.6 high: a dive looking 30 degrees down, then up
# again looking 30 degrees up. The cheat swims 1.3 times as far.
def swim_393():
    out = []
    for name, scale in (("Orvane_Honest", 1.0), ("Orvane_Cheat", 1.3)):
        c = Client(pool_world(393), 0.5, 60.0, -5.5, 393, height=0.6, on_ground=False, vy=0.0)
        t = Trace(name, c)
        for i in range(30):
            pitch = 30.0 if i < 12 else -30.0
            px, pz = c.x, c.z
            c.tick(forward=1, sprint=True, pitch=pitch)
            t.packet((c.x, c.y, pz + (c.z - pz) * scale, c.on_ground), True, 0.0, pitch)
            c.z = t.sent[2]
        out.append(t)
    write("cut393_swim", out)


# A jump with a block placed under the feet at the top; the server refused
# it, but the client stands on it until the refusal reaches it (400 ms
# later), then falls back to the floor. The cheat's twin stands there with
# no placement at all.
def refused_place():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        w = flat(47)
        c = Client(w, 0.5, 64.0, 0.5, 47)
        t = Trace(name, c)
        t.tick()
        t.tick(jump=True)
        while c.y < 65.0:
            t.tick()
        placed = len(t.lines)
        w.fill(0, 64, 0, 0, 64, 0, STONE)
        for _ in range(8):
            t.tick()
        w.fill(0, 64, 0, 0, 64, 0, 0)
        while len(t.lines) < placed + 20:
            t.tick()
        out.append(t)
    print("refused_place: placed after line", placed)
    write("ghost_refused_place", out)


# A sprint across two blocks of floor that another player broke just now:
# the client still sees them and runs on. The twin broke them itself.
def broken_floor():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        c = Client(flat(47), 0.5, 64.0, 0.5, 47)
        t = Trace(name, c)
        while c.z + 0.3 < 5.0:
            t.tick(forward=1, sprint=True)
        broken = len(t.lines)
        while c.z - 0.3 < 7.5:
            t.tick(forward=1, sprint=True)
        out.append(t)
    print("broken_floor: broken after line", broken)
    write("ghost_broken_floor", out)


# Digging out the block under the feet, which the server refuses (a DizEraz
# map block): the client sees the hole at once and falls in; the block it
# gets back 150 ms later lies round its feet, where the game's collision does
# not hold it, so it lands on the floor below, stands inside the block, then
# jumps out and lands on top of it. The twin stands on the refused block for
# 600 ms, past the excuse, before it sinks through it the same way.
def refused_break():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        w = flat(47)
        w.fill(-30, 62, -30, 30, 62, 30, STONE)
        c = Client(w, 0.5, 64.0, 0.5, 47)
        t = Trace(name, c)
        for _ in range(4):
            t.tick(pitch=90.0)
        refused = len(t.lines)
        if name == "Orvane_Cheat":
            for _ in range(12):
                t.tick(pitch=90.0)
        w.fill(0, 63, 0, 0, 63, 0, 0)
        for _ in range(3):
            t.tick(pitch=90.0)
        w.fill(0, 63, 0, 0, 63, 0, STONE)
        while not c.on_ground:
            t.tick(pitch=90.0)
        for _ in range(6):
            t.tick(pitch=90.0)
        t.tick(jump=True)
        while not c.on_ground:
            t.tick()
        for _ in range(3):
            t.tick()
        out.append(t)
    print("refused_break: refused after line", refused)
    write("ghost_refused_break", out)


# A 1.18 client walking; each tenth tick it right-clicks, and the game sends
# its last pose once more, then the click, then the tick's move 2 ms later.
# The cheat sends every pose twice, 2 ms apart, and clicks nothing.
def duplicate_poses():
    out = []
    for name in ("Orvane_Honest", "Orvane_Cheat"):
        c = Client(flat(757), 0.5, 64.0, 0.5, 757)
        t = Trace(name, c)
        for i in range(60):
            if name == "Orvane_Honest" and i % 10 == 9:
                t.raw(*t.sent)
                t.ms -= 48
                t.tick(forward=1)
                t.ms -= 2
                continue
            t.tick(forward=1)
            if name == "Orvane_Cheat":
                t.ms -= 48
                t.raw(*t.sent)
                t.ms -= 2
        out.append(t)
    write("duplicate_poses", out)

if __name__ == "__main__":
    positionless_107()
    idle_107()
    positionless_47()
    ladder_107()
    farmland_210()
    bed_335()
    water_393()
    swim_393()
    sneak_477()
    corner_477()
    soul_sand_573()
    ice_edge_763()
    diagonal_770()
    refused_place()
    broken_floor()
    refused_break()
    duplicate_poses()
