#!/usr/bin/python3
# Checks the host's MOVE, ROTATE, COPY and EXPLODE against ezdxf's own world geometry:
#   world_crosscheck.py CMDRUN WORKDIR
# Writes a drawing with every kind the host edits in three planes (normals (0, 0, 1),
# (0, 0, -1) and (0.6, 0, 0.8)), runs each command on all of it through the headless runner,
# and compares the entities saved with ezdxf's transform (or explode) of the same entities:
# every world point within 1e-6, the pictures of dimensions and tables included; and the
# END, MID and CEN snaps LINE takes on the pieces of tilted references (one nested in
# another), compared with the pieces ezdxf's virtual_entities() places. An exploded
# dimension or table keeps its picture through ERASE and OOPS and in an R12 drawing, U takes
# the picture it was given away, and ezdxf's audit finds nothing to mend. Solids kept in binary
# (R2018) go with MOVE, ROTATE, COPY and EXPLODE, and U gives each back as read. Prints
# "OK command count" or "DIFF command type ..." lines; exits 1 when anything differs, 77 when
# ezdxf is not there.
import math
import subprocess
import sys
from pathlib import Path

try:
    import ezdxf
    from ezdxf.math import OCS, Matrix44, Vec3
except ImportError:
    print("SKIP ezdxf not found")
    sys.exit(77)

TOL = 1e-6
PLANES = [(0, 0, 1), (0, 0, -1), (0.6, 0, 0.8)]


def add_table(doc, layout, at):
    # A table of one cell drawn by its picture block (ezdxf writes no tables of its own).
    from ezdxf.entities.acad_table import AcadTableBlockContent
    from ezdxf.lldxf.extendedtags import ExtendedTags
    pic = doc.blocks.new_anonymous_block("T")
    for a, b in (((0, 0), (6, 0)), ((6, 0), (6, -3)), ((6, -3), (0, -3)), ((0, -3), (0, 0))):
        pic.add_line(a, b)
    rec = doc.block_records.get(pic.name).dxf.handle
    groups = [(100, "AcDbEntity"), (8, "0"), (100, "AcDbBlockReference"), (2, pic.name),
              (10, at[0]), (20, at[1]), (30, 0), (100, "AcDbTable"), (280, 0), (343, rec),
              (11, 1), (21, 0), (31, 0), (90, 22), (91, 1), (92, 1), (141, 3), (142, 6)]
    text = "0\nACAD_TABLE\n" + "".join(f"{c}\n{v}\n" for c, v in groups)
    table = AcadTableBlockContent.load(ExtendedTags.from_text(text), doc)
    doc.entitydb.add(table)
    layout.add_entity(table)


def table_frame(e):
    # Where a table draws its picture: from its insertion point along its direction, y the
    # normal x the direction.
    first = {}
    for sub in e.xtags.subclasses:
        for t in sub:
            first.setdefault(t.code, t.value)
    n = Vec3(first.get(210, (0, 0, 1))).normalize()
    x = Vec3(first.get(11, (1, 0, 0))).normalize()
    return Matrix44.ucs(x, n.cross(x), n, Vec3(first[10])), first[2]


def picture(e):
    # The world points of what a dimension or a table draws from its picture block.
    if e.dxftype() == "DIMENSION":
        parts = list(e.virtual_entities())
    else:
        m, name = table_frame(e)
        parts = []
        for p in e.doc.blocks.get(name):
            c = p.copy()
            c.transform(m)
            parts.append(c)
    out = []
    for p in parts:
        s = signature(p)
        if s is not None:
            out.append(sorted((q[0], q[1], q[2]) for q in s))
    return out


def build(path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    blk = doc.blocks.new("站3")
    blk.add_line((0, 0), (4, 0))
    blk.add_arc((2, 2), 1.5, 10, 160)
    blk.add_lwpolyline([(0, -2, 0.4), (3, -2, 0), (3, -4, 0)], format="xyb")
    blk.add_attdef("点名", (0, 5), dxfattribs={"height": 1})
    blk.add_mtext("路", dxfattribs={"insert": (1, 7), "char_height": 1})
    blk.add_linear_dim(base=(0, 12), p1=(0, 9), p2=(6, 9)).render()
    add_table(doc, blk, (8, -6))
    for k, n in enumerate(PLANES):
        ocs = OCS(n)
        z = 3.0 * k  # the plane's height
        x0 = 100.0 * k
        def w(x, y):  # a point of the plane, in the world
            return ocs.to_wcs(Vec3(x0 + x, y, z))
        a = {"extrusion": n}
        msp.add_line(w(0, 0), w(10, 5))
        msp.add_point(w(1, 1))
        msp.add_arc((x0 + 5, 5, z), 4, 20, 250, dxfattribs=a)
        msp.add_circle((x0 + 15, 5, z), 3, dxfattribs=a)
        msp.add_ellipse(w(25, 5), major_axis=ocs.to_wcs(Vec3(4, 2, 0)), ratio=0.5,
                        start_param=0.3, end_param=4.0, dxfattribs=a)
        lw = msp.add_lwpolyline([(x0 + 30, 0, 0.5), (x0 + 40, 0, 0), (x0 + 40, 8, -0.3),
                                 (x0 + 32, 10, 0)], format="xyb", close=True,
                                dxfattribs=dict(a, elevation=z))
        pl = msp.add_polyline2d([(x0 + 45, 0, z), (x0 + 55, 0, z), (x0 + 55, 8, z)],
                                dxfattribs=a)
        pl.vertices[0].dxf.bulge = 0.6
        msp.add_text("站3", dxfattribs=dict(a, insert=(x0 + 60, 2, z), height=2, rotation=15))
        msp.add_mtext("平潭", dxfattribs={"insert": w(70, 2), "char_height": 2,
                                          "text_direction": ocs.to_wcs(Vec3(math.cos(0.4),
                                                                            math.sin(0.4), 0)),
                                          "extrusion": n})
        ref = msp.add_blockref("站3", (x0 + 80, 5, z),
                               dxfattribs=dict(a, xscale=2, yscale=2, zscale=2, rotation=30))
        ref.add_auto_attribs({"点名": "J1"})
        h = msp.add_hatch(color=1, dxfattribs=dict(a, elevation=(0, 0, z)))
        h.paths.add_polyline_path([(x0 + 30, 20, 0.4), (x0 + 40, 20, 0), (x0 + 40, 28, 0),
                                   (x0 + 30, 28, 0)], is_closed=True)
        msp.add_solid([(x0 + 45, 20, z), (x0 + 50, 20, z), (x0 + 45, 25, z), (x0 + 50, 26, z)],
                      dxfattribs=a)
        msp.add_trace([(x0 + 55, 20, z), (x0 + 60, 20, z), (x0 + 55, 25, z), (x0 + 61, 26, z)],
                      dxfattribs=a)
        msp.add_spline([w(65, 20), w(68, 25), w(72, 21), w(75, 26)])
        msp.add_leader([w(80, 20), w(85, 25), w(90, 25)])
        if k == 0:
            dim = msp.add_linear_dim(base=(0, 40), p1=(0, 35), p2=(20, 35))
            dim.render()
    doc.saveas(path)


def build_r12(path):
    # An R12 drawing: a block of a dimension referenced in the three planes.
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    blk = doc.blocks.new("DIM")
    blk.add_linear_dim(base=(0, 12), p1=(0, 9), p2=(6, 9)).render()
    for k, n in enumerate(PLANES):
        msp.add_blockref("DIM", (100.0 * k + 80, 5, 3.0 * k),
                         dxfattribs={"extrusion": n, "xscale": 2, "yscale": 2, "zscale": 2,
                                     "rotation": 30})
    doc.saveas(path)


def arc_mid(a, b, bulge):
    # The middle of the arc from a to b of the bulge, in the plane's own coordinates.
    mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
    dx, dy = b[0] - a[0], b[1] - a[1]
    s = bulge * math.hypot(dx, dy) / 2  # the sagitta
    ln = math.hypot(dx, dy) or 1
    return (mx + s * dy / ln, my - s * dx / ln)


def bulged(ocs, z, pts, closed):
    # Vertices (x, y, bulge) of a plane: their world points and their arcs' middles.
    out = []
    n = len(pts)
    for i, (x, y, b) in enumerate(pts):
        out.append(ocs.to_wcs(Vec3(x, y, z)))
        if b and (i + 1 < n or closed):
            nx, ny, _ = pts[(i + 1) % n]
            mx, my = arc_mid((x, y), (nx, ny), b)
            out.append(ocs.to_wcs(Vec3(mx, my, z)))
    return out


def signature(e):
    # World points that fix what is drawn, whatever way the entity writes them.
    t = e.dxftype()
    if t == "LINE":
        return [e.dxf.start, e.dxf.end]
    if t == "POINT":
        return [e.dxf.location]
    if t in ("ARC", "CIRCLE"):
        ocs, c, r = e.ocs(), e.dxf.center, e.dxf.radius
        n = Vec3(e.dxf.extrusion).normalize(r)
        out = [ocs.to_wcs(c)]
        if t == "CIRCLE":
            return out + [out[0] + n, out[0] - n]
        s, en = e.dxf.start_angle, e.dxf.end_angle
        sweep = (en - s) % 360
        for ang in (s, s + sweep / 2, s + sweep):
            a = math.radians(ang)
            out.append(ocs.to_wcs(Vec3(c.x + r * math.cos(a), c.y + r * math.sin(a), c.z)))
        return out
    if t == "ELLIPSE":
        c, m = Vec3(e.dxf.center), Vec3(e.dxf.major_axis)
        minor = Vec3(e.dxf.extrusion).normalize().cross(m) * e.dxf.ratio
        s, en = e.dxf.start_param, e.dxf.end_param
        mid = s + ((en - s) % math.tau) / 2
        return [c, e.start_point, e.end_point, *e.construction_tool().vertices([mid]), c + m,
                c - m, c + minor, c - minor]
    if t == "LWPOLYLINE":
        return bulged(e.ocs(), e.dxf.elevation, [(x, y, b) for x, y, _, _, b in e.get_points()],
                      e.closed)
    if t == "POLYLINE":
        pts = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in e.vertices]
        return bulged(e.ocs(), e.dxf.elevation.z, pts, e.is_closed)
    if t in ("TEXT", "ATTRIB", "ATTDEF"):
        ocs, p = e.ocs(), e.dxf.insert
        r = math.radians(e.dxf.rotation)
        return [ocs.to_wcs(p), ocs.to_wcs(p + Vec3(math.cos(r), math.sin(r), 0))]
    if t == "MTEXT":
        p = Vec3(e.dxf.insert)
        if e.dxf.hasattr("text_direction"):
            d = Vec3(e.dxf.text_direction).normalize()
        else:
            r = math.radians(e.dxf.get("rotation", 0))
            d = e.ocs().to_wcs(Vec3(math.cos(r), math.sin(r), 0))
        return [p, p + d]
    if t == "INSERT":
        m = e.matrix44()
        out = [m.transform(v) for v in (Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0),
                                         Vec3(0, 0, 1))]
        for a in e.attribs:
            out += signature(a)
        return out
    if t == "HATCH":
        ocs, z = e.ocs(), e.dxf.elevation.z
        out = []
        for p in e.paths:
            out += bulged(ocs, z, [(v[0], v[1], v[2]) for v in p.vertices], True)
        return out
    if t in ("SOLID", "TRACE", "3DFACE"):
        return list(e.wcs_vertices())
    if t == "SPLINE":
        return list(e.control_points) + list(e.fit_points)
    if t == "DIMENSION":
        return [e.dxf.defpoint, e.dxf.defpoint2, e.dxf.defpoint3]
    if t == "LEADER":
        return list(e.vertices)
    return None


def key(points):
    return sorted((round(p[0], 4), round(p[1], 4), round(p[2], 4)) for p in points)


def same(a, b):
    return len(a) == len(b) and all(abs(u - v) <= TOL for p, q in zip(a, b) for u, v in zip(p, q))


def entities(msp):
    out = {}
    for e in msp:
        s = signature(e)
        if s is not None:
            out.setdefault(e.dxftype(), []).append(sorted((p[0], p[1], p[2]) for p in s))
        if e.dxftype() in ("DIMENSION", "ACAD_TABLE"):
            out.setdefault("picture of " + e.dxftype(), []).extend(picture(e))
    return out


def compare(name, ours, want):
    bad = 0
    for t in sorted(set(ours) | set(want)):
        left = list(want.get(t, []))
        for s in ours.get(t, []):
            hit = next((i for i, w in enumerate(left) if same(s, w)), None)
            if hit is None:
                near = min(left, key=lambda w: sum(abs(u - v) for p, q in zip(s, w)
                                                    for u, v in zip(p, q)) if len(w) == len(s)
                           else 1e300, default=None)
                print("DIFF", name, t, "ours", [tuple(round(c, 6) for c in p) for p in s])
                if near is not None:
                    print("     ", name, t, "ezdxf", [tuple(round(c, 6) for c in p) for p in near])
                bad += 1
            else:
                left.pop(hit)
        for w in left:
            print("MISSING", name, t, [tuple(round(c, 6) for c in p) for p in w])
            bad += 1
    if not bad:
        print("OK", name, sum(len(v) for v in ours.values()))
    return bad


def expected(src, name):
    doc = ezdxf.readfile(src)
    msp = doc.modelspace()
    if name == "move":
        for e in list(msp):
            e.transform(Matrix44.translate(5, 5, 0))
    elif name == "rotate":
        for e in list(msp):
            e.transform(Matrix44.z_rotate(math.radians(30)))
    elif name == "copy":
        for e in list(msp):
            c = e.copy()
            msp.add_entity(c)
            c.transform(Matrix44.translate(5, 5, 0))
    elif name == "explode":
        # ezdxf explodes a table into its picture: taken apart here, the table's picture
        # placed where each reference puts the table's.
        pictures, tables = [], set()
        for e in msp.query("INSERT"):
            for t in e.block().query("ACAD_TABLE"):
                m, block = table_frame(t)
                for p in doc.blocks.get(block):
                    c = p.copy()
                    c.transform(m @ e.matrix44())
                    pictures.append(sorted((q[0], q[1], q[2]) for q in signature(c)))
                tables.add((e.block(), t))
        for block, t in tables:
            block.delete_entity(t)
        for e in list(msp):
            if e.dxftype() in ("INSERT", "LWPOLYLINE", "POLYLINE"):
                for v in e.virtual_entities():
                    msp.add_entity(v)
                msp.delete_entity(e)
        out = entities(msp)
        if pictures:
            out.setdefault("picture of ACAD_TABLE", []).extend(pictures)
        return out
    return entities(msp)


def snap_drawing(path):
    # Tilted references (one of them nested in another) of a block of a 3-D line, a tilted arc,
    # a tilted circle, a tilted polyline with an arc and a leader without an arrowhead.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    blk = doc.blocks.new("B", base_point=(1, 2, 0))
    blk.add_line((0, 0, 2), (10, 0, 5))
    blk.add_arc((5, 5, 1), 3, 0, 90, dxfattribs={"extrusion": (0, 0.6, 0.8)})
    blk.add_circle((20, 0, 3), 2, dxfattribs={"extrusion": (0.6, 0, 0.8)})
    blk.add_lwpolyline([(0, -5, 0), (10, -5, 0.5), (10, -10, 0)], format="xyb",
                       dxfattribs={"elevation": 2, "extrusion": (0, -0.6, 0.8)})
    blk.add_leader([(-8, 8, 1), (-4, 10, 1), (0, 14, 1)], dxfattribs={"has_arrowhead": 0})
    nested = doc.blocks.new("N")
    nested.add_blockref("B", (3, 4, 1), dxfattribs={"xscale": 1.5, "yscale": 1.5, "zscale": 1.5,
                                                    "rotation": 20, "extrusion": (0, 0.6, 0.8)})
    for name, x in (("B", 600), ("N", 900)):
        msp.add_blockref(name, (x, 10, 5), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2,
                                                       "rotation": 30, "extrusion": (0.6, 0, 0.8)})
    doc.saveas(path)


def pieces(entity):
    for v in entity.virtual_entities():
        if v.dxftype() == "INSERT":
            yield from pieces(v)
        else:
            yield v


def snap_points(src):
    # (mode, world point) of every END, MID and CEN the pieces ezdxf places give.
    out = []
    for ref in ezdxf.readfile(src).modelspace().query("INSERT"):
        for e in pieces(ref):
            t = e.dxftype()
            if t == "LINE":
                a, b = Vec3(e.dxf.start), Vec3(e.dxf.end)
                out += [("END", a), ("END", b), ("MID", a.lerp(b))]
            elif t == "ARC":
                ocs, c, r = e.ocs(), Vec3(e.dxf.center), e.dxf.radius
                s, sweep = e.dxf.start_angle, (e.dxf.end_angle - e.dxf.start_angle) % 360
                for mode, ang in (("END", s), ("MID", s + sweep / 2), ("END", s + sweep)):
                    a = math.radians(ang)
                    out.append((mode, ocs.to_wcs(c + Vec3(r * math.cos(a), r * math.sin(a), 0))))
                out.append(("CEN", ocs.to_wcs(c)))
            elif t == "CIRCLE":
                out.append(("CEN", e.ocs().to_wcs(Vec3(e.dxf.center))))
            elif t == "LEADER":
                out += [("END", Vec3(e.vertices[0])), ("END", Vec3(e.vertices[-1]))]
            elif t == "LWPOLYLINE":
                ocs, z = e.ocs(), e.dxf.elevation
                pts = [(x, y, b) for x, y, _, _, b in e.get_points()]
                for i, (x, y, b) in enumerate(pts):
                    out.append(("END", ocs.to_wcs(Vec3(x, y, z))))
                    if i + 1 == len(pts):
                        break
                    nx, ny, _ = pts[i + 1]
                    mx, my = arc_mid((x, y), (nx, ny), b)
                    out.append(("MID", ocs.to_wcs(Vec3(mx, my, z))))
                    if b:
                        c = ezdxf.math.bulge_center((x, y), (nx, ny), b)
                        out.append(("CEN", ocs.to_wcs(Vec3(c.x, c.y, z))))
    return out


def snaps(cmdrun, work):
    # The window's snaps on pieces of tilted references: LINE drawn through each END, MID and
    # CEN picked at the point, its vertices compared with the pieces ezdxf places.
    src = work / "snaps.dxf"
    snap_drawing(str(src))
    want = snap_points(str(src))
    answers = work / "snaps.txt"
    lines = []
    for mode, p in want:
        lines += ["string " + mode, "pick %.12f,%.12f" % (p.x, p.y)]
    answers.write_text("\n".join(lines + ["enter"]) + "\n", encoding="utf-8")
    out = work / "snapped.dxf"
    subprocess.run([cmdrun, "--drawing", str(src), "--answers", str(answers), "--send", "line\\r",
                    "--save", str(out)], check=True, capture_output=True)
    drawn = ezdxf.readfile(str(out)).modelspace().query("LINE")
    got = [Vec3(l.dxf.start) for l in drawn] + [Vec3(drawn[-1].dxf.end)] if len(drawn) else []
    bad = 0
    if len(got) != len(want):
        print("DIFF snaps: %d points snapped, %d asked" % (len(got), len(want)))
        return 1
    for (mode, w), g in zip(want, got):
        if not g.isclose(w, abs_tol=TOL):
            print("DIFF snap", mode, "ours", tuple(round(c, 6) for c in g), "ezdxf",
                  tuple(round(c, 6) for c in w))
            bad += 1
    if not bad:
        print("OK snaps", len(got))
    return bad


def build_bodies(path):
    # Solids kept in binary (R2013 and later): a cube about the origin (its body has no
    # transform of its own), one about (20, 0, 0) (its body has one), and a block of one
    # referenced in the three planes, scaled 2 and turned 30 degrees.
    from ezdxf.acis import api as acis
    from ezdxf.render import forms
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    def solid(layout, at):
        acis.export_dxf(layout.add_3dsolid(),
                        [acis.body_from_mesh(forms.cube().translate(*at))])
    solid(msp, (0, 0, 0))
    solid(msp, (20, 0, 0))
    solid(doc.blocks.new("块体"), (1, 2, 3))
    for k, n in enumerate(PLANES):
        msp.add_blockref("块体", (100.0 * k + 80, 5, 3.0 * k),
                         dxfattribs={"extrusion": n, "xscale": 2, "yscale": 2, "zscale": 2,
                                     "rotation": 30})
    doc.saveas(path)


def solid_points(e, m=None):
    # The world points of a solid's body, with ezdxf's reading of its transform, placed by m.
    from ezdxf.acis import api as acis
    pts = [p for body in acis.load_dxf(e) for p in acis.mesh_from_body(body)[0].vertices]
    if m is not None:
        pts = list(m.transform_vertices(pts))
    return sorted((p.x, p.y, p.z) for p in pts)


def bodies(msp):
    return {"3DSOLID": [solid_points(e) for e in msp.query("3DSOLID")]}


def expected_bodies(src, name):
    # Each solid taken by the command's transform, or, exploded, by its reference's.
    msp = ezdxf.readfile(src).modelspace()
    m = {"move": Matrix44.translate(5, 5, 0), "rotate": Matrix44.z_rotate(math.radians(30)),
         "copy": Matrix44.translate(5, 5, 0)}
    out = []
    for e in msp:
        if e.dxftype() == "3DSOLID":
            out.append(solid_points(e, m.get(name)))
            if name == "copy":
                out.append(solid_points(e))
        elif e.dxftype() == "INSERT" and name == "explode":
            out += [solid_points(s, e.matrix44()) for s in e.block().query("3DSOLID")]
    return {"3DSOLID": out}


def main():
    cmdrun, work = sys.argv[1], Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    src = work / "planes.dxf"
    build(str(src))
    sends = {
        "move": "move\\rall\\r\\r0,0\\r5,5\\r",
        "rotate": "rotate\\rall\\r\\r0,0\\r30\\r",
        "copy": "copy\\rall\\r\\r0,0\\r5,5\\r\\r",
        "explode": "explode\\rall\\r\\r",
    }
    bad = 0
    for name, send in sends.items():
        out = work / (name + ".dxf")
        subprocess.run([cmdrun, "--drawing", str(src), "--send", send, "--save", str(out)],
                       check=True, capture_output=True)
        ours = entities(ezdxf.readfile(str(out)).modelspace())
        if name == "explode":
            ours.pop("ATTDEF", None)  # the block's definitions come out; ezdxf leaves them
        bad += compare(name, ours, expected(str(src), name))
    # An exploded dimension or table keeps its own picture through ERASE and OOPS; U takes the
    # picture away; an R12 drawing's dimension comes out as well; every save passes ezdxf's audit.
    r12 = work / "planes_r12.dxf"
    build_r12(str(r12))
    checks = [(src, "explode\\rall\\r\\r", "explode", None),
              (src, "explode\\rall\\r\\rerase\\rall\\r\\roops\\r", "explode", None),
              (src, "explode\\rall\\r\\ru\\r", None, ""),
              (r12, "explode\\rall\\r\\r", "explode", None)]
    for k, (drawing, send, name, same_as_plain) in enumerate(checks):
        out = work / ("pictures_%d.dxf" % k)
        subprocess.run([cmdrun, "--drawing", str(drawing), "--send", send, "--save", str(out)],
                       check=True, capture_output=True)
        doc = ezdxf.readfile(str(out))
        audit = doc.audit()
        if audit.has_errors:
            print("DIFF audit", send, [e.message for e in audit.errors][:3])
            bad += 1
        if name:
            ours = entities(doc.modelspace())
            ours.pop("ATTDEF", None)
            bad += compare(send, ours, expected(str(drawing), name))
        if same_as_plain is not None:
            plain = work / "planes_plain.dxf"
            subprocess.run([cmdrun, "--drawing", str(drawing), "--save", str(plain)], check=True,
                           capture_output=True)
            if out.read_bytes() != plain.read_bytes():
                print("DIFF", send, "differs from the drawing as opened")
                bad += 1
    # Solids kept in binary go with MOVE, ROTATE, COPY and EXPLODE, and U takes each back.
    src = work / "bodies.dxf"
    build_bodies(str(src))
    plain = work / "bodies_plain.dxf"
    subprocess.run([cmdrun, "--drawing", str(src), "--save", str(plain)], check=True,
                   capture_output=True)
    for name in ("move", "rotate", "copy", "explode"):
        out = work / ("bodies_" + name + ".dxf")
        run = subprocess.run([cmdrun, "--drawing", str(src), "--send", sends[name], "--save",
                              str(out)], check=True, capture_output=True, text=True)
        doc = ezdxf.readfile(str(out))
        if doc.audit().has_errors:
            print("DIFF audit bodies", name)
            bad += 1
        bad += compare("bodies " + name, bodies(doc.modelspace()), expected_bodies(str(src), name))
        if "保留" in run.stdout + run.stderr:
            print("DIFF bodies", name, "says a piece stays:", run.stdout.strip()[-200:])
            bad += 1
        undone = work / ("bodies_" + name + "_u.dxf")
        subprocess.run([cmdrun, "--drawing", str(src), "--send", sends[name] + "u\\r",
                        "--save", str(undone)], check=True, capture_output=True)
        if undone.read_bytes() != plain.read_bytes():
            print("DIFF bodies", name, "+ U differs from the drawing as opened")
            bad += 1
    bad += snaps(cmdrun, work)
    sys.exit(1 if bad else 0)


main()
