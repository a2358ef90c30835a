#!/usr/bin/env python3
"""Writes the synthetic movement traces of traces_test.cpp: per trace one
file of trace lines, an honest client ("Orvane_Honest") and a cheating twin
("Orvane_Cheat"). The worlds here and in traces_test.cpp are the same.
Run from this folder: python3 make_traces.py"""

import json
import math

from client import Client, World

STONE, ICE, FARMLAND, SOUL_SAND, BED, SLAB, WATER = 16, 79 << 4, 60 << 4, 88 << 4, 26 << 4, 44 << 4, 9 << 4
STAIRS_SOUTH = 53 << 4 | 2  # rising toward +z


NAMES = ("Orvane_Honest", "Orvane_Cheat")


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
        self.marks = []

    def mark(self, what):
        """The count of lines so far, printed for the twin as where `what`
        happens (traces_test.cpp acts after that line)."""
        self.marks.append((what, len(self.lines)))
        return len(self.lines)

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

    def stretched(self, scale, along_x=True, **inputs):
        """A tick whose move is sent `scale` times as long (along z only
        without along_x); the client goes on from where it was sent."""
        yaw = inputs.setdefault("yaw", self.yaw)
        c = self.c
        px, pz = c.x, c.z
        c.tick(**inputs)
        x = px + (c.x - px) * scale if along_x else c.x
        self.packet((x, c.y, pz + (c.z - pz) * scale, c.on_ground), True, yaw,
                    inputs.get("pitch", 0.0))
        c.x, c.z = self.sent[0], self.sent[2]


def write(stem, traces):
    with open(stem + ".jsonl", "w") as f:
        for t in traces:
            for line in t.lines:
                f.write(line + "\n")


def twins(stem, *args):
    """Makes the decorated function, which returns the trace of one named
    client, write stem.jsonl: the honest client's trace, then its cheating
    twin's; args, if any, are the honest one's argument and the twin's."""
    cases = [(a,) for a in args] or [(), ()]

    def wrap(one):
        def both():
            traces = [one(name, *case) for name, case in zip(NAMES, cases)]
            write(stem, traces)
            for what, line in traces[-1].marks:
                print("%s: %s after line %d" % (one.__name__, what, line))
        return both
    return wrap


def world(protocol, boxes):
    """A world of the boxes (x0, y0, z0, x1, y1, z1, state), filled in order."""
    w = World(protocol)
    for box in boxes:
        w.fill(*box)
    return w


FLAT = [(-30, 63, -30, 30, 63, 30, STONE)]


def flat(protocol):
    return world(protocol, FLAT)


# 107: a walk that stops; the drift of the stop comes as one late position
# among look packets. The cheat blinks ahead at its next position.
@twins("cut107_positionless", 0.0, 0.6)
def positionless_107(name, blink):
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
    return t


# 107: the same stop without turning: ticks that moved less than 0.03 send
# nothing, and the drift of three comes as one position. The cheat blinks
# 0.6 ahead at the next position.
@twins("cut107_silent_ticks", 0.0, 0.6)
def idle_107(name, blink):
    c = Client(flat(107), 0.5, 64.0, 0.5, 107)
    t = Trace(name, c)
    for _ in range(12):
        t.tick(forward=1)
    for _ in range(10):
        t.tick_or_silence()
    c.z += blink
    for _ in range(6):
        t.tick(forward=1)
    return t


# 47: a jump in place; at its top the client moved less than 0.03 and sends
# no position. The cheat hovers there on packets without position.
@twins("positionless_jump")
def positionless_47(name):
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
    return t


LADDER = 65 << 4 | 5  # on the east face of the wall, its board on the cell's west side


LADDER_WALL = FLAT + [(-1, 64, 0, -1, 70, 0, STONE), (0, 64, 0, 0, 68, 0, LADDER)]


# 107: the ladder's board is 3/16 thick (1/8 before). Walking into the
# ladder climbs it; letting go slides down it. The cheat climbs 0.3 a tick.
@twins("cut107_ladder")
def ladder_107(name):
    c = Client(world(107, LADDER_WALL), 0.8, 64.0, 0.5, 107)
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
    return t


FARMLAND_STEP = [
    (-5, 63, -5, 5, 63, 4, FARMLAND),
    (-5, 63, 5, 5, 63, 20, STONE),
    (-5, 64, 12, 5, 64, 12, STONE),  # a step one block high
]


# 210: farmland is 15/16 high; walking over it, up onto stone and back down.
# The cheat climbs the next full block without jumping.
@twins("cut210_farmland")
def farmland_210(name):
    c = Client(world(210, FARMLAND_STEP), 0.5, 63.9375, 0.5, 210)
    t = Trace(name, c)
    for _ in range(60):  # into the foot of the block, where it stops
        t.tick(forward=1)
    if name == "Orvane_Cheat":
        for _ in range(4):
            t.raw(c.x, 65.0, c.z + 0.1, True)
    else:  # back down onto the farmland, 1/16 lower
        for _ in range(40):
            t.tick(forward=1, yaw=180.0)
    return t


BEDS = FLAT + [(-1, 64, -1, 1, 64, 1, BED)]


# 335: beds bounce from here on: a fall onto one bounces back two thirds of
# the speed. The cheat bounces back all of it, as off slime.
@twins("cut335_bed")
def bed_335(name):
    c = Client(world(335, BEDS), 0.5, 68.0, 0.5, 335, on_ground=False)
    t = Trace(name, c)
    bounces = 0
    for _ in range(60):
        before = c.vy
        at = t.tick()
        if c.vy > 0 and before < 0:
            bounces += 1
            if name == "Orvane_Cheat":
                c.vy = (-(before) - 0.08) * 0.9800000190734863
    return t


POOL = [(-10, 55, -10, 10, 55, 10, STONE), (-10, 56, -10, 10, 63, 10, WATER)]


# 393: water drags less and sinks slowly (0.005 a tick); a sink, then a swim
# up holding jump and forward. The cheat rises 0.2 a tick.
@twins("cut393_water")
def water_393(name):
    c = Client(world(393, POOL), 0.5, 60.0, 0.5, 393, on_ground=False, vy=0.0)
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
    return t


LOW_CEILING = [
    (-5, 63, -5, 5, 63, 20, STONE),
    (-5, 64, -5, 5, 64, 20, SLAB),
    (-5, 66, 3, 5, 66, 20, STONE),  # 1.5 over the slabs
]


# 477: a sneaking player is 1.5 high and fits under a ceiling 1.5 over the
# floor. The cheat sneaks there at walking speed.
@twins("cut477_sneak", True, False)
def sneak_477(name, sneak_speed):
    c = Client(world(477, LOW_CEILING), 0.5, 64.5, 0.5, 477, height=1.5)
    t = Trace(name, c)
    for _ in range(90):
        t.tick(forward=1, sneak=sneak_speed)
    return t


PILLAR = FLAT + [(1, 64, 3, 1, 65, 3, STONE)]


# 477: a move that is more along z than x is cut along z first. A sprint
# slanting into the face of a pillar and along it; the cheat moves 1.3
# times as far.
@twins("cut477_corner", 1.0, 1.3)
def corner_477(name, scale):
    c = Client(world(477, PILLAR), 0.3, 64.0, 0.5, 477)
    t = Trace(name, c, yaw=-20.0)
    for _ in range(25):
        t.stretched(scale, forward=1, sprint=True)
    return t


SOUL_SAND_ON_ICE = [(-5, 62, -5, 5, 62, 30, ICE), (-5, 63, -5, 5, 63, 30, SOUL_SAND)]


# 573: the friction block is the soul sand itself, not the ice under it.
# The cheat walks on soul sand as fast as on stone.
@twins("cut573_soul_sand")
def soul_sand_573(name):
    honest = name == "Orvane_Honest"
    # The cheat's steps are those of a walk on stone, 1/8 lower.
    c = Client(world(573, SOUL_SAND_ON_ICE if honest else FLAT), 0.5, 63.875 if honest else 64.0,
               0.5, 573)
    t = Trace(name, c)
    for _ in range(30):
        at = c.tick(forward=1)
        t.raw(at[0], at[1] if honest else at[1] - 0.125, at[2], at[3])
    return t


ICE_ROW = [(0, 63, -5, 0, 63, 40, ICE)]


# 763: standing over the edge of an ice row, the ice carries and slides.
# A sprint there; the cheat moves 1.3 times as far.
@twins("cut763_ice_edge", 1.0, 1.3)
def ice_edge_763(name, scale):
    c = Client(world(763, ICE_ROW), 1.2, 64.0, 0.5, 763)
    t = Trace(name, c)
    for _ in range(40):
        t.stretched(scale, along_x=False, forward=1, sprint=True)
    return t


# 770: the diagonal input is scaled to unit length. A diagonal sprint with a
# jump; the cheat moves 1.3 times as far.
@twins("cut770_diagonal", 1.0, 1.3)
def diagonal_770(name, scale):
    d = 0.7071067811865476
    c = Client(flat(770), 0.5, 64.0, 0.5, 770)
    t = Trace(name, c, yaw=0.0)
    for i in range(40):
        t.stretched(scale, forward=d, strafe=d, sprint=True, jump=(i == 15))
    return t


# 393: sprint swimming, 0.6 high: a dive looking 30 degrees down, then up
# again looking 30 degrees up. The cheat swims 1.3 times as far.
@twins("cut393_swim", 1.0, 1.3)
def swim_393(name, scale):
    c = Client(world(393, POOL), 0.5, 60.0, -5.5, 393, height=0.6, on_ground=False, vy=0.0)
    t = Trace(name, c)
    for i in range(30):
        pitch = 30.0 if i < 12 else -30.0
        t.stretched(scale, along_x=False, forward=1, sprint=True, pitch=pitch)
    return t


# A jump with a block placed under the feet at the top; the server refused
# it, but the client stands on it until the refusal reaches it (400 ms
# later), then falls back to the floor. The cheat's twin stands there with
# no placement at all.
@twins("ghost_refused_place")
def refused_place(name):
    w = flat(47)
    c = Client(w, 0.5, 64.0, 0.5, 47)
    t = Trace(name, c)
    t.tick()
    t.tick(jump=True)
    while c.y < 65.0:
        t.tick()
    placed = t.mark("placed")
    w.fill(0, 64, 0, 0, 64, 0, STONE)
    for _ in range(8):
        t.tick()
    w.fill(0, 64, 0, 0, 64, 0, 0)
    while len(t.lines) < placed + 20:
        t.tick()
    return t


# A sprint across two blocks of floor that another player broke just now:
# the client still sees them and runs on. The twin broke them itself.
@twins("ghost_broken_floor")
def broken_floor(name):
    c = Client(flat(47), 0.5, 64.0, 0.5, 47)
    t = Trace(name, c)
    while c.z + 0.3 < 5.0:
        t.tick(forward=1, sprint=True)
    t.mark("broken")
    while c.z - 0.3 < 7.5:
        t.tick(forward=1, sprint=True)
    return t


def land_stand_and_jump_out(t, c, stand, **look):
    """Falls to the floor, stands `stand` ticks, jumps and lands again."""
    while not c.on_ground:
        t.tick(**look)
    for _ in range(stand):
        t.tick(**look)
    t.tick(jump=True)
    while not c.on_ground:
        t.tick()
    for _ in range(3):
        t.tick()


# Digging out the block under the feet, which the server refuses (a DizEraz
# map block): the client sees the hole at once and falls in; the block it
# gets back 150 ms later lies round its feet, where the game's collision does
# not hold it, so it lands on the floor below, stands inside the block, then
# jumps out and lands on top of it. The twin stands on the refused block for
# 600 ms, past the excuse, before it sinks through it the same way.
@twins("ghost_refused_break")
def refused_break(name):
    w = flat(47)
    w.fill(-30, 62, -30, 30, 62, 30, STONE)
    c = Client(w, 0.5, 64.0, 0.5, 47)
    t = Trace(name, c)
    for _ in range(4):
        t.tick(pitch=90.0)
    t.mark("refused")
    if name == "Orvane_Cheat":
        for _ in range(12):
            t.tick(pitch=90.0)
    w.fill(0, 63, 0, 0, 63, 0, 0)
    for _ in range(3):
        t.tick(pitch=90.0)
    w.fill(0, 63, 0, 0, 63, 0, STONE)
    land_stand_and_jump_out(t, c, 6, pitch=90.0)
    return t


# A jump inside a hole in the floor, and another player fills the hole while
# the client is above it: the block reaches the client only after the tick
# that takes it down into the cell, so it falls on through the block to the
# floor below, stands inside it, then jumps out and lands on top of it. The
# twin placed the block itself, which its client shows at once.
@twins("ghost_placed_hole")
def placed_hole(name):
    w = world(47, [(-30, 62, -30, 30, 63, 30, STONE), (0, 63, 0, 0, 63, 0, 0)])
    c = Client(w, 0.5, 63.0, 0.5, 47)
    t = Trace(name, c)
    for _ in range(3):
        t.tick()
    t.tick(jump=True)
    while not (c.vy < 0 and c.y < 64.1):
        t.tick()
    t.mark("placed")
    t.tick()
    w.fill(0, 63, 0, 0, 63, 0, STONE)
    land_stand_and_jump_out(t, c, 4)
    return t


# A 1.18 client walking; each tenth tick it right-clicks, and the game sends
# its last pose once more, then the click, then the tick's move 2 ms later.
# The cheat sends every pose twice, 2 ms apart, and clicks nothing.
@twins("duplicate_poses")
def duplicate_poses(name):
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
    return t


STEP_UP_PROTOCOLS = (47, 340, 765)
STEP_UP_STARTS = 17


def step_up_jumps(stem, block):
    """Sprint jumps toward one low block (a bottom slab or stairs rising away
    from the runner) from 17 starts 0.05 apart, at 1.8.9, 1.12.2 and 1.20.4:
    at most starts the jump's tick steps up onto the block and the client is
    in the air for one tick. Each run is a player of its own (Orvane_H47_03:
    honest, protocol 47, start 3); at every other start a cheating twin
    (Orvane_C...) runs 1.2 times as far each tick."""
    traces = []
    for protocol in STEP_UP_PROTOCOLS:
        for start in range(STEP_UP_STARTS):
            for kind, scale in (("H", 1.0), ("C", 1.2))[:2 if start % 2 == 0 else 1]:
                w = world(protocol, FLAT + [(0, 64, 3, 0, 64, 3, block)])
                c = Client(w, 0.5, 64.0, 0.5 - 0.05 * start, protocol)
                t = Trace("Orvane_%s%d_%02d" % (kind, protocol, start), c)
                for i in range(16):
                    t.stretched(scale, forward=1, sprint=True, jump=(i == 9))
                traces.append(t)
    write(stem, traces)


def slab_jumps():
    step_up_jumps("sprint_jump_onto_slab", SLAB)


def stairs_jumps():
    step_up_jumps("sprint_jump_onto_stairs", STAIRS_SOUTH)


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
    placed_hole()
    duplicate_poses()
    slab_jumps()
    stairs_jumps()
