"""An honest game client's physics for one tick, written out from the game's
rules on its own (it shares nothing with the anticheat's simulation): used by
make_traces.py to write the positions an honest client reports."""

import math
import struct

DEG = 0.017453292519943295


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


SLIP = {79: f32(0.98), 174: f32(0.98), 165: f32(0.8)}
DEFAULT_SLIP = f32(0.6)


class Box:
    __slots__ = ("x0", "y0", "z0", "x1", "y1", "z1")

    def __init__(self, x0, y0, z0, x1, y1, z1):
        self.x0, self.y0, self.z0, self.x1, self.y1, self.z1 = x0, y0, z0, x1, y1, z1

    def moved(self, dx, dy, dz):
        return Box(self.x0 + dx, self.y0 + dy, self.z0 + dz, self.x1 + dx, self.y1 + dy,
                   self.z1 + dz)

    def lo(self, a):
        return (self.x0, self.y0, self.z0)[a]

    def hi(self, a):
        return (self.x1, self.y1, self.z1)[a]


def block_boxes(state, protocol):
    """Collision boxes of one block, local to its cell."""
    bid, meta = state >> 4, state & 15
    if bid == 65:  # ladder, a thin board on the side its metadata names
        t = 0.125 if protocol < 107 else 0.1875
        side = meta & 7
        if side == 2:
            return [(0, 0, 1 - t, 1, 1, 1)]
        if side == 3:
            return [(0, 0, 0, 1, 1, t)]
        if side == 4:
            return [(1 - t, 0, 0, 1, 1, 1)]
        return [(0, 0, 0, t, 1, 1)]
    if bid in (0, 8, 9, 10, 11, 30, 106):
        return []
    if bid == 60:  # farmland
        return [(0, 0, 0, 1, 1 if protocol < 210 else 15 / 16, 1)]
    if bid == 88:  # soul sand
        return [(0, 0, 0, 1, 7 / 8, 1)]
    if bid == 26:  # bed
        return [(0, 0, 0, 1, 9 / 16, 1)]
    if bid == 44:  # stone slab
        return [(0, 0.5, 0, 1, 1, 1)] if meta & 8 else [(0, 0, 0, 1, 0.5, 1)]
    if bid == 53:  # oak stairs standing alone: a slab and the half toward their facing over it
        y0, y1 = (0, 0.5) if meta & 4 else (0.5, 1)
        x0, z0, x1, z1 = {0: (0.5, 0, 1, 1), 1: (0, 0, 0.5, 1), 2: (0, 0.5, 1, 1),
                          3: (0, 0, 1, 0.5)}[meta & 3]
        return [(0, 1 - y1, 0, 1, 1 - y0, 1), (x0, y0, z0, x1, y1, z1)]
    return [(0, 0, 0, 1, 1, 1)]


class World:
    def __init__(self, protocol):
        self.blocks = {}
        self.protocol = protocol

    def fill(self, x0, y0, z0, x1, y1, z1, state):
        for y in range(y0, y1 + 1):
            for z in range(z0, z1 + 1):
                for x in range(x0, x1 + 1):
                    if state == 0:
                        self.blocks.pop((x, y, z), None)
                    else:
                        self.blocks[(x, y, z)] = state

    def get(self, x, y, z):
        return self.blocks.get((x, y, z), 0)

    def boxes_near(self, box):
        out = []
        for y in range(math.floor(box.y0) - 2, math.floor(box.y1) + 3):
            for z in range(math.floor(box.z0) - 2, math.floor(box.z1) + 3):
                for x in range(math.floor(box.x0) - 2, math.floor(box.x1) + 3):
                    s = self.get(x, y, z)
                    for b in block_boxes(s, self.protocol):
                        out.append(Box(x + b[0], y + b[1], z + b[2], x + b[3], y + b[4], z + b[5]))
        return out

    def top_of(self, state):
        bs = block_boxes(state, self.protocol)
        return max(b[4] for b in bs) if bs else None


# ---- collision: each axis clipped against every box, then the step up ----

def clip(v, a, m, boxes):
    if v == 0:
        return 0.0
    others = [u for u in (0, 1, 2) if u != a]
    for b in boxes:
        if not all(m.hi(u) > b.lo(u) + 1e-7 and m.lo(u) < b.hi(u) - 1e-7 for u in others):
            continue
        if v > 0 and m.hi(a) <= b.lo(a) + 1e-7:
            v = min(v, max(b.lo(a) - m.hi(a), 0.0))
        elif v < 0 and m.lo(a) >= b.hi(a) - 1e-7:
            v = max(v, min(b.hi(a) - m.lo(a), 0.0))
    return v


def sweep(box, dx, dz, z_first, boxes):
    if z_first:
        dz = clip(dz, 2, box, boxes)
        dx = clip(dx, 0, box.moved(0, 0, dz), boxes)
    else:
        dx = clip(dx, 0, box, boxes)
        dz = clip(dz, 2, box.moved(dx, 0, 0), boxes)
    return dx, dz, box.moved(dx, 0, dz)


def collide(box, dx, dy, dz, step, on_ground, boxes, protocol):
    z_first = protocol >= 477 and abs(dz) > abs(dx)
    dy1 = clip(dy, 1, box, boxes)
    box1 = box.moved(0, dy1, 0)
    dx1, dz1, box2 = sweep(box1, dx, dz, z_first, boxes)
    res = dict(box=box2, dx=dx1, dy=dy1, dz=dz1, stepped=False, settle_stopped=False)
    if (on_ground or (dy != dy1 and dy < 0)) and step > 0 and (dx != dx1 or dz != dz1):
        up = clip(step, 1, box, boxes)
        a = sweep(box.moved(0, up, 0), dx, dz, z_first, boxes)
        used = up
        stretched = Box(box.x0 + min(dx, 0), box.y0, box.z0 + min(dz, 0), box.x1 + max(dx, 0),
                        box.y1, box.z1 + max(dz, 0))
        up2 = clip(step, 1, stretched, boxes)
        if up > up2:
            b = sweep(box.moved(0, up2, 0), dx, dz, z_first, boxes)
            if b[0] ** 2 + b[1] ** 2 > a[0] ** 2 + a[1] ** 2:
                a, used = b, up2
        if a[0] ** 2 + a[1] ** 2 > dx1 ** 2 + dz1 ** 2:
            s = dy - used if protocol >= 477 else -used
            got = clip(s, 1, a[2], boxes)
            final = a[2].moved(0, got, 0)
            applied = (dy if protocol >= 477 else 0.0) if got == s else final.y0 - box.y0
            res = dict(box=final, dx=a[0], dy=applied, dz=a[1], stepped=True,
                       settle_stopped=s < 0 and got > s)
    cy = dy != res["dy"] or res["settle_stopped"]
    res["cx"] = dx != res["dx"]
    res["cz"] = dz != res["dz"]
    res["cy"] = cy
    # The game stands a box on the ground only when it moved down: a step
    # up on a rising move (a jump onto a slab) leaves it in the air.
    res["on_ground"] = cy and dy < 0
    return res


# ---- what the box stands on and is in ----

def surface(world, box, on_ground, protocol):
    cx = math.floor((box.x0 + box.x1) / 2)
    cz = math.floor((box.z0 + box.z1) / 2)
    y_below = math.floor(box.y0 - 0.05)
    y_fric = math.floor(box.y0) - 1 if protocol < 573 else math.floor(box.y0 - 0.500001)
    y_land = math.floor(box.y0 - f32(0.2))
    y_feet = math.floor(box.y0)

    def carries(s):
        if (s >> 4) in (70, 72, 78, 147, 148, 171):
            return True
        t = world.top_of(s) if s >= 16 else None
        return t is not None and y_below + t >= box.y0 - 0.06

    def slip(s):
        return SLIP.get(s >> 4, DEFAULT_SLIP)

    p = dict(no_center_support=not carries(world.get(cx, y_below, cz)), corner_support=False,
             on_slime=(world.get(cx, y_land, cz) >> 4) == 165,
             on_bed=(world.get(cx, y_land, cz) >> 4) == 26 and protocol >= 335, alt=None)
    if protocol <= 572:
        ly = math.floor(box.y0 + 0.001)
        p["on_soul_sand"] = False
        if box.y0 <= ly + 0.875 + 0.0001:
            for z in range(math.floor(box.z0 + 0.001), math.floor(box.z1 - 0.001) + 1):
                for x in range(math.floor(box.x0 + 0.001), math.floor(box.x1 - 0.001) + 1):
                    if (world.get(x, ly, z) >> 4) == 88:
                        p["on_soul_sand"] = True
    else:
        p["on_soul_sand"] = (world.get(cx, y_feet, cz) >> 4) == 88 or (
            world.get(cx, y_fric, cz) >> 4) == 88
    corners = []
    for (x, z) in ((box.x0 + 0.0001, box.z0 + 0.0001), (box.x1 - 0.0001, box.z0 + 0.0001),
                   (box.x0 + 0.0001, box.z1 - 0.0001), (box.x1 - 0.0001, box.z1 - 0.0001)):
        col = (math.floor(x), math.floor(z))
        if col != (cx, cz):
            corners.append(col)
    fb = world.get(cx, y_fric, cz)
    if protocol < 763:
        f = slip(fb)
        on_ice = (fb >> 4) in (79, 174)
        for bx, bz in corners:
            if p["no_center_support"] and carries(world.get(bx, y_below, bz)):
                p["corner_support"] = True
            fc = slip(world.get(bx, y_fric, bz))
            if abs(f32(fc) - f32(f)) > 0.0001:
                p["alt"] = fc if p["alt"] is None else max(p["alt"], fc)
            if protocol >= 335 and (world.get(cx, y_land, cz) >> 4) == 0:
                lid = world.get(bx, y_land, bz) >> 4
                p["on_bed"] |= lid == 26
                p["on_slime"] |= lid == 165
    else:
        f = 0.0 if p["no_center_support"] else slip(fb)
        on_ice = not p["no_center_support"] and (fb >> 4) in (79, 174)
        for bx, bz in corners:
            bs = world.get(bx, y_below, bz)
            if p["no_center_support"] and bs != 0 and carries(bs):
                p["corner_support"] = True
                fs = world.get(bx, y_fric, bz)
                f = max(f, slip(fs))
                on_ice |= (fs >> 4) in (79, 174)
                p["on_soul_sand"] |= (fs >> 4) == 88
            if p["no_center_support"] or (world.get(cx, y_land, cz) >> 4) == 0:
                lid = world.get(bx, y_land, bz) >> 4
                p["on_bed"] |= lid == 26
                p["on_slime"] |= lid == 165
        if f <= 0:
            f = DEFAULT_SLIP
    if on_ground:
        p["friction"], p["on_ice"] = f * 0.91, on_ice
    else:
        p["friction"], p["on_ice"], p["alt"] = 0.91, False, None
    return p


def water(world, box, protocol):
    """(in_water, depth, eyes_in_water) of a box."""
    depth, inside = 0.0, False
    ys = range(math.floor(box.y0 + 0.001), math.floor(max(box.y1 - 0.001, box.y0 + 0.0011) - 1e-9) + 1)
    for y in ys:
        for z in range(math.floor(box.z0 + 0.001), math.floor(box.z1 - 0.001 - 1e-9) + 1):
            for x in range(math.floor(box.x0 + 0.001), math.floor(box.x1 - 0.001 - 1e-9) + 1):
                s = world.get(x, y, z)
                if (s >> 4) not in (8, 9):
                    continue
                if (world.get(x, y + 1, z) >> 4) in (8, 9):
                    top = y + 1.0
                else:
                    m = s & 15
                    top = y + (8 / 9 if m == 0 or m >= 8 else (8 - m) / 9)
                if top >= box.y0 + (0.401 if protocol < 393 else 0.001):
                    inside = True
                    depth = max(depth, top - box.y0, 0)
    cx, cz = math.floor((box.x0 + box.x1) / 2), math.floor((box.z0 + box.z1) / 2)
    eyes = (world.get(cx, math.floor(box.y1 - 0.1), cz) >> 4) in (8, 9)
    return inside, depth, eyes


# ---- one tick ----

class Client:
    def __init__(self, world, x, y, z, protocol, height=1.8, on_ground=True,
                 vy=-0.0784000015258789):
        self.w = world
        self.x, self.y, self.z = x, y, z
        # Gravity pulls a standing player into the floor each tick.
        self.vx, self.vy, self.vz = 0.0, vy, 0.0
        self.on_ground = on_ground
        self.protocol = protocol
        self.height = height
        self.was_sprinting = False

    def box(self):
        return Box(self.x - 0.3, self.y, self.z - 0.3, self.x + 0.3, self.y + self.height,
                   self.z + 0.3)

    def tick(self, forward=0.0, strafe=0.0, sprint=False, jump=False, yaw=0.0, pitch=0.0,
             sneak=False):
        w, proto = self.w, self.protocol
        box = self.box()
        probe = surface(w, box, self.on_ground, proto)
        in_water, depth, eyes = water(w, box, proto)
        theta = f32(yaw) * DEG
        # The game drops what is left of a tiny motion before each tick.
        eps = 0.005 if proto < 107 else 0.003
        vx, vy, vz = (0.0 if abs(v) < eps else v for v in (self.vx, self.vy, self.vz))
        f, s = forward * 0.98, strafe * 0.98
        if sneak:
            f, s = f * 0.3, s * 0.3

        def accelerate(k):
            nonlocal vx, vz
            sq = f * f + s * s
            if sq >= 0.0001:
                m = k / max(1.0, math.sqrt(sq))
                ff, ss = f * m, s * m
                vx += ss * math.cos(theta) - ff * math.sin(theta)
                vz += ff * math.cos(theta) + ss * math.sin(theta)

        boxes = w.boxes_near(box.moved(vx, vy, vz))
        if in_water:
            if jump:
                if proto >= 393 and self.on_ground and depth <= 0.4:
                    vy = 0.42
                else:
                    vy += 0.03999999910593033
            if sprint and proto >= 393:  # swimming: the look's pitch steers up and down
                p = math.sin(f32(pitch) * DEG)
                if jump or p >= 0 or eyes:
                    vy += (-p - vy) * (0.085 if p > 0.2 else 0.06)
            accelerate(0.02)
            r = collide(box, vx, vy, vz, 0.6, self.on_ground, boxes, proto)
            if r["cx"]:
                vx = 0.0
            if r["cy"]:
                vy = 0.0
            if r["cz"]:
                vz = 0.0
            if proto < 393:
                vx, vy, vz = vx * 0.8, vy * 0.8 - 0.02, vz * 0.8
            elif sprint:
                vx, vy, vz = vx * 0.9, vy * 0.8, vz * 0.9
            else:
                vx, vz = vx * 0.8, vz * 0.8
                vy = vy * 0.8 - 0.005
        else:
            if jump and self.on_ground:
                vy = 0.42
                if sprint:
                    vx -= math.sin(theta) * 0.2
                    vz += math.cos(theta) * 0.2
            if self.on_ground:
                speed = 0.1 * (1.3 if sprint and forward > 0 else 1.0)
                k = 0.16277136 / probe["friction"] ** 3 * speed
            else:
                k = 0.026 if sprint and (forward > 0 or (proto <= 760 and self.was_sprinting)) else 0.02
            accelerate(k)

            def climbable(b):
                cell = (math.floor((b.x0 + b.x1) / 2), math.floor(b.y0), math.floor((b.z0 + b.z1) / 2))
                return (w.get(*cell) >> 4) in (65, 106)

            climbing = climbable(box)
            if climbing:
                vx = min(max(vx, -0.15), 0.15)
                vz = min(max(vz, -0.15), 0.15)
                vy = max(vy, -0.15)
                if sneak:
                    vy = max(vy, 0.0)
            vy0 = vy
            r = collide(box, vx, vy, vz, 0.6, self.on_ground, boxes, proto)
            after = surface(w, r["box"], r["on_ground"], proto)
            if r["cx"]:
                vx = 0.0
            if r["cz"]:
                vz = 0.0
            if r["cy"]:
                if not r["on_ground"] or sneak:
                    vy = 0.0
                elif ((vy0 < -0.01 and not self.on_ground) or vy0 < -0.08) and (
                        after["on_slime"] or after["on_bed"]):
                    vy = -vy0 if after["on_slime"] else -vy0 * 0.66
                else:
                    vy = 0.0
            if climbing and climbable(r["box"]) and ((proto >= 477 and jump) or r["cx"] or r["cz"]):
                vy = 0.2
            if after["on_soul_sand"]:
                vx, vz = vx * 0.4, vz * 0.4
            vy -= 0.08
            vy *= 0.9800000190734863
            vx *= probe["friction"]
            vz *= probe["friction"]
        self.x += r["dx"]
        self.y += r["dy"]
        self.z += r["dz"]
        self.vx, self.vy, self.vz = vx, vy, vz
        self.on_ground = r["on_ground"]
        self.was_sprinting = sprint
        return (self.x, self.y, self.z, self.on_ground)
