#!/usr/bin/env python3
"""Writes the sample aircraft: samples/trainer.x (a simple high-wing trainer
mesh, text .x) and samples/trainer.par (its parameters, every section used).

The .par is written in a compact form and then put into the editor's own
layout with `kestrix format`, so run it after a build:
    scripts/make_sample.py [path/to/kestrix]
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "samples")


def to_view(p):
    # model (x forward, y right, z down) -> mesh (left-handed, y up)
    x, y, z = p
    return (-y, -z, -x)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def unit(a):
    length = dot(a, a) ** 0.5
    return (a[0] / length, a[1] / length, a[2] / length)


class Mesh:
    def __init__(self):
        self.vertices = []
        self.normals = []
        self.faces = []  # (material, [vertex indices])

    def face(self, material, model_points, outward_hint=None, both_sides=False):
        pts = [to_view(p) for p in model_points]
        n = unit(cross(sub(pts[1], pts[0]), sub(pts[2], pts[0])))
        if outward_hint is not None:
            centre = tuple(sum(c) / len(pts) for c in zip(*pts))
            if dot(n, sub(centre, to_view(outward_hint))) < 0:
                pts.reverse()
                n = (-n[0], -n[1], -n[2])
        self._emit(material, pts, n)
        if both_sides:
            self._emit(material, list(reversed(pts)), (-n[0], -n[1], -n[2]))

    def _emit(self, material, pts, n):
        # Clockwise as seen from outside is the front face: the cross product
        # of the first two edges points outwards.
        first = len(self.vertices)
        self.vertices.extend(pts)
        self.normals.extend([n] * len(pts))
        self.faces.append((material, list(range(first, first + len(pts)))))

    def box(self, material, lo, hi):
        (x0, y0, z0), (x1, y1, z1) = lo, hi
        centre = ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2)
        c = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
        for quad in ((0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)):
            self.face(material, [c[i] for i in quad], outward_hint=centre)

    def plate(self, material, corners):
        self.face(material, corners, both_sides=True)


def build_mesh():
    m = Mesh()
    WHITE, YELLOW, RED, CANOPY, BLACK = range(5)
    # fuselage: a box that narrows towards the tail
    m.box(WHITE, (-0.30, -0.05, -0.06), (0.45, 0.05, 0.07))
    m.box(WHITE, (-0.76, -0.025, -0.04), (-0.30, 0.025, 0.03))
    m.box(CANOPY, (0.08, -0.035, -0.12), (0.30, 0.035, -0.06))
    # main wing on top of the fuselage, leading edge at x = 0.115
    m.plate(YELLOW, [(0.115, -0.8, -0.065), (0.115, 0.8, -0.065), (-0.145, 0.8, -0.065), (-0.145, -0.8, -0.065)])
    # horizontal tail and fin
    m.plate(RED, [(-0.615, -0.25, -0.02), (-0.615, 0.25, -0.02), (-0.755, 0.25, -0.02), (-0.755, -0.25, -0.02)])
    m.plate(RED, [(-0.655, 0, -0.04), (-0.68, 0, -0.2), (-0.76, 0, -0.2), (-0.775, 0, -0.04)])
    # landing gear: two wheels and their legs, a tail wheel
    for y in (-0.12, 0.12):
        m.box(BLACK, (0.17, y - 0.012, 0.12), (0.23, y + 0.012, 0.18))
        m.box(WHITE, (0.19, y * 0.5 - 0.005, 0.07), (0.21, y * 0.5 + 0.005, 0.13))
    m.box(BLACK, (-0.72, -0.008, 0.0), (-0.68, 0.008, 0.04))
    # spinner
    m.box(WHITE, (0.45, -0.025, -0.025), (0.49, 0.025, 0.025))
    materials = [
        ("Fuselage", (0.92, 0.92, 0.90, 1.0)),
        ("Wing", (0.95, 0.78, 0.12, 1.0)),
        ("Tail", (0.80, 0.16, 0.12, 1.0)),
        ("Canopy", (0.25, 0.40, 0.70, 0.55)),
        ("Tyre", (0.12, 0.12, 0.12, 1.0)),
    ]
    return m, materials


def fmt(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if v != 0 else "0"


def write_x(path, mesh, materials):
    out = ["xof 0303txt 0032", ""]
    for name, (r, g, b, a) in materials:
        out += ["Material %s {" % name, "  %s;%s;%s;%s;;" % (fmt(r), fmt(g), fmt(b), fmt(a)),
                "  20.000000;", "  0.300000;0.300000;0.300000;;", "  0.000000;0.000000;0.000000;;", "}", ""]
    out += ["Frame Trainer {", "  FrameTransformMatrix {",
            "    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;", "  }", ""]
    out.append("  Mesh TrainerMesh {")
    out.append("    %d;" % len(mesh.vertices))
    out.append(",\n".join("    %s;%s;%s;" % tuple(fmt(c) for c in v) for v in mesh.vertices) + ";")
    out.append("    %d;" % len(mesh.faces))
    out.append(",\n".join("    %d;%s;" % (len(f), ",".join(map(str, f))) for _, f in mesh.faces) + ";")
    out.append("")
    out.append("    MeshNormals {")
    out.append("      %d;" % len(mesh.normals))
    out.append(",\n".join("      %s;%s;%s;" % tuple(fmt(c) for c in n) for n in mesh.normals) + ";")
    out.append("      %d;" % len(mesh.faces))
    out.append(",\n".join("      %d;%s;" % (len(f), ",".join(map(str, f))) for _, f in mesh.faces) + ";")
    out.append("    }")
    out.append("")
    out.append("    MeshMaterialList {")
    out.append("      %d;" % len(materials))
    out.append("      %d;" % len(mesh.faces))
    out.append(",\n".join("      %d" % mat for mat, _ in mesh.faces) + ";")
    for name, _ in materials:
        out.append("      { %s }" % name)
    out.append("    }")
    out.append("  }")
    out.append("}")
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")


PAR = r"""VERSION 1.0
INFO
Kestrix Trainer - the editor's sample model.
A high-wing trainer with an electric motor, ailerons, a tail of two
strips, a steerable tail wheel and a high-start hook. Open trainer.x in the
editor to place and edit its elements.
ENDINFO
MAIN 1.8 0.12 0.08 0.18 0 0.02 0 0.02 0.15
MOTOR 0.47 0 0  1 0 0  0.254 0.152 2 0.02 RIGHT 0.0002 3 ELECTRO 11.1 11000 1.2 60 1 1 3 2200 8
WING
 0.05 0 -0.065  1 0 0  0 1 0  1 1.6 8 AUTOELEMENT 2 0.26 0.26 0.06 0.1 0.55 20 1
 -0.65 0 -0.02  1 0 0  0 1 0  2 0.5 2 ELEMENTDATA 0.14 0 0.05 25 2  0.5 0.14 0 0.05 25 2
 -0.7 0 -0.12  1 0 0  0 0 -1  2 0.16 2 AUTOELEMENT 0 0.12 0.08 0.04 0 0.16 30 4
FUSELAGE 0 0 0  0 1 0  2 0.02 1.1 1
DRAG 0.2 0 0.12  0.004 0.8 0   0 0 -0.065  0.01 1.1 6
POLAR
 20 -180 0 0.03 0  -170 0.7 0.1 0  -135 1.1 1.4 0.35  -90 0 2.1 0.525  -50 -1.1 1.5 0.375
    -21 -0.82 0.5 0.14  -15 -0.85 0.22 0.08  -14 -1.05 0.05 0  -11 -1 0.035 0  -3.5 -0.4 0.02 0
    3.5 0.4 0.02 0  11 1 0.035 0  14 1.05 0.05 0  15 0.85 0.22 -0.08  21 0.82 0.5 -0.14
    50 1.1 1.5 -0.375  90 0 2.1 -0.525  135 -1.1 1.4 -0.35  170 -0.7 0.1 0  180 0 0.03 0
    -14 14 2
 9 -180 0 0.02 0  -90 0 1.2 0  -20 -0.7 0.3 0  -10 -0.8 0.04 0  0 0 0.012 0  10 0.8 0.04 0
    20 0.7 0.3 0  90 0 1.2 0  180 0 0.02 0
    -12 12 2
POINT 0.49 0 0  800 8 200 0.4   -0.76 0 -0.03  800 8 200 0.4   0.05 -0.8 -0.065  800 8 200 0.4
      0.05 0.8 -0.065  800 8 200 0.4   -0.72 0 -0.2  800 8 200 0.4
WHEEL 0.2 -0.12 0.15  1500 15 300  0 1 0  0.05 0.8 0 0
      0.2 0.12 0.15  1500 15 300  0 1 0  0.05 0.8 0 0
      -0.7 0 0.04  1200 12 200  0 1 0  0.05 0.9 4 25
HOOK 0.08 0 0.07
VMIX 2 4 5 6 0.5 0.5
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    mesh, materials = build_mesh()
    write_x(os.path.join(OUT, "trainer.x"), mesh, materials)
    kestrix = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "kestrix")
    compact = os.path.join(OUT, "trainer.compact.tmp")
    with open(compact, "w", newline="\r\n", encoding="cp1252") as f:
        f.write(PAR)
    target = os.path.join(OUT, "trainer.par")
    if os.path.exists(target):
        os.remove(target)
    subprocess.run([kestrix, "format", compact, target], check=True)
    os.remove(compact)
    for leftover in (os.path.join(OUT, "trainer.bak"),):
        if os.path.exists(leftover):
            os.remove(leftover)


if __name__ == "__main__":
    main()
