#!/usr/bin/env python3
# make_box.py - writes data/objects/Box.lwo: a cube of half size 0.75 made of
# 12 triangles, surface "Side" on the four sides and "Cap" on top and bottom,
# one UV per point. Triangles wind clockwise seen from outside (LightWave's
# front faces). Run from this folder; the output is committed.
import struct

H = 0.75
points = [(x, y, z) for x in (-H, H) for y in (-H, H) for z in (-H, H)]
index = {p: i for i, p in enumerate(points)}

def quad(axis, sign):
    """The two triangles of the face whose outward normal is sign * axis."""
    corners = [p for p in points if p[axis] == sign * H]
    a, b = [i for i in range(3) if i != axis]
    # Order the corners round the face, then split.
    corners.sort(key=lambda p: (p[a], p[b]))
    c0, c1, c3, c2 = corners  # (-,-), (-,+), (+,-), (+,+)
    ring = [c0, c1, c2, c3]
    tris = [(ring[0], ring[1], ring[2]), (ring[0], ring[2], ring[3])]
    out = []
    for t in tris:
        # In GL space (z negated) a front face's (b - a) x (c - a) points inward.
        g = [(p[0], p[1], -p[2]) for p in t]
        u = [g[1][k] - g[0][k] for k in range(3)]
        v = [g[2][k] - g[0][k] for k in range(3)]
        cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        normal = [0, 0, 0]
        normal[axis] = sign
        normal[2] = -normal[2]
        if sum(cross[k] * normal[k] for k in range(3)) > 0:
            t = (t[0], t[2], t[1])
        out.append(tuple(index[p] for p in t))
    return out

sides = quad(0, 1) + quad(0, -1) + quad(2, 1) + quad(2, -1)
caps = quad(1, 1) + quad(1, -1)

def chunk(cid, data):
    pad = b"\0" if len(data) % 2 else b""
    return cid + struct.pack(">I", len(data)) + data + pad

def string(s):
    b = s.encode() + b"\0"
    return b + (b"\0" if len(b) % 2 else b"")

body = chunk(b"TAGS", string("Side") + string("Cap"))
body += chunk(b"LAYR", struct.pack(">HH3f", 0, 0, 0, 0, 0) + string(""))
body += chunk(b"PNTS", b"".join(struct.pack(">3f", *p) for p in points))
pols = b"FACE" + b"".join(struct.pack(">4H", 3, *t) for t in sides + caps)
body += chunk(b"POLS", pols)
ptag = b"SURF" + b"".join(struct.pack(">HH", i, 0 if i < len(sides) else 1) for i in range(len(sides) + len(caps)))
body += chunk(b"PTAG", ptag)
vmap = b"TXUV" + struct.pack(">H", 2) + string("UVMap")
vmap += b"".join(struct.pack(">H2f", i, 1.0 if p[0] > 0 else 0.0, 1.0 if p[1] > 0 else 0.0) for i, p in enumerate(points))
body += chunk(b"VMAP", vmap)
for name in ("Side", "Cap"):
    colr = b"COLR" + struct.pack(">H", 14) + struct.pack(">3fH", 1, 1, 1, 0)
    body += chunk(b"SURF", string(name) + string("") + colr)
form = b"FORM" + struct.pack(">I", len(body) + 4) + b"LWO2" + body
with open("data/objects/Box.lwo", "wb") as f:
    f.write(form)
