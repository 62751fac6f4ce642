#!/usr/bin/env python3
# make_objects.py - writes the LightWave objects (LWO2) of the text test show
# into data/objects/. Run from this folder; the output is committed.
#   quad.lwo     one quad polygon, points 0-3 of the unit square (x-y plane)
#   shared.lwo   two quads sharing the edge (1,0)-(1,1), listed in opposite
#                directions, with the shared corners stored twice (the second
#                copy 0.000001 off)
#   segment.lwo  one two-point polygon from (-5, 0, 0) to (5, 0, 0)
#   lattice.lwo  a 6 x 4 lattice of unit quads in the x-y plane, centred on
#                the origin (the show's travelling mesh)
#   ring.lwo     a flat ring in the x-z plane, radii 1.9 and 2.25, of 32
#                triangles (the greets' ring model; models take triangles)
import math
import struct

def chunk(cid, data):
    pad = b"\0" if len(data) % 2 else b""
    return cid + struct.pack(">I", len(data)) + data + pad

def string(s):
    b = s.encode() + b"\0"
    return b + (b"\0" if len(b) % 2 else b"")

def write(path, points, polygons):
    body = chunk(b"TAGS", string("Line"))
    body += chunk(b"LAYR", struct.pack(">HH3f", 0, 0, 0, 0, 0) + string(""))
    body += chunk(b"PNTS", b"".join(struct.pack(">3f", *p) for p in points))
    pols = b"FACE" + b"".join(struct.pack(">H", len(p)) + b"".join(struct.pack(">H", i) for i in p) for p in polygons)
    body += chunk(b"POLS", pols)
    body += chunk(b"PTAG", b"SURF" + b"".join(struct.pack(">HH", i, 0) for i in range(len(polygons))))
    colr = b"COLR" + struct.pack(">H", 14) + struct.pack(">3fH", 1, 1, 1, 0)
    body += chunk(b"SURF", string("Line") + string("") + colr)
    form = b"FORM" + struct.pack(">I", len(body) + 4) + b"LWO2" + body
    with open(path, "wb") as f:
        f.write(form)

write("data/objects/quad.lwo", [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [(0, 1, 2, 3)])
e = 0.000001
write("data/objects/shared.lwo",
      [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (1 + e, 1, 0), (1, e, 0), (2, 0, 0), (2, 1, 0)],
      [(0, 1, 2, 3), (4, 5, 6, 7)])
write("data/objects/segment.lwo", [(-5, 0, 0), (5, 0, 0)], [(0, 1)])
cols, rows = 6, 4
pts = [(x - cols / 2, y - rows / 2, 0) for y in range(rows + 1) for x in range(cols + 1)]
quads = [(y * (cols + 1) + x, y * (cols + 1) + x + 1, (y + 1) * (cols + 1) + x + 1, (y + 1) * (cols + 1) + x)
         for y in range(rows) for x in range(cols)]
write("data/objects/lattice.lwo", pts, quads)
n = 16
ring = [(r * math.cos(2 * math.pi * k / n), 0, r * math.sin(2 * math.pi * k / n)) for k in range(n) for r in (1.9, 2.25)]
tris = []
for k in range(n):
    a, b, c, d = 2 * k, 2 * ((k + 1) % n), 2 * ((k + 1) % n) + 1, 2 * k + 1
    tris += [(a, b, c), (a, c, d)]
write("data/objects/ring.lwo", ring, tris)
