#pragma once

// Drawing entities with typed access to what the commands read and write.
// Every entity keeps all its groups (record.h); the accessors below read and
// write those groups, so values they do not cover survive a save unchanged.
// Angles are in radians here (the file holds degrees); points are in world
// coordinates as the file holds them.

#include <memory>
#include <string>
#include <vector>

#include "cad/model/record.h"

namespace varnoth::cad {

class TableEntry;

struct Point3 {
  double x = 0, y = 0, z = 0;
  bool operator==(const Point3 &) const = default;
};

enum class EntityKind {
  Line,
  LwPolyline,
  Polyline,
  Vertex,
  SeqEnd,
  Arc,
  Circle,
  Point,
  Text,
  MText,
  Insert,
  Attrib,
  AttDef,
  Hatch,
  Ellipse,
  Spline,
  Solid,
  Image,
  Region,
  Other
};

// Colour numbers of the AutoCAD Colour Index with their two special values.
inline constexpr int kColorByBlock = 0;
inline constexpr int kColorByLayer = 256;

class Entity : public Record {
 public:
  explicit Entity(Pairs pairs, EntityKind kind = EntityKind::Other);
  ~Entity() override;

  EntityKind kind() const { return static_cast<EntityKind>(kind_); }
  // The normal of the entity's plane: its groups 210, 220 and 230 before the
  // extended data, the world's z for those it lacks. Most entities lie in the
  // world's plane: that is remembered until their groups change, so that a
  // reader of many entities' world points reads no groups for it again.
  Point3 extrusion() const;
  // The object name the automation model reports ("AcDbLine", "AcDbPolyline",
  // "AcDb2dPolyline", "AcDbBlockReference", ...).
  virtual std::string objectName() const;

  std::string layer() const;  // "0" when absent
  void setLayer(const std::string &name);
  int color() const;  // 256 (ByLayer) when absent
  void setColor(int aci);
  std::string linetype() const;  // "ByLayer" when absent
  void setLinetype(const std::string &name);
  bool inPaperSpace() const;  // group 67 = 1
  bool visible() const;       // group 60 = 0 or absent

  // Sub-entities that follow this one in the file: the VERTEX records of a
  // POLYLINE, the ATTRIB records of an INSERT, closed by a SEQEND record.
  const std::vector<std::unique_ptr<Entity>> &children() const;
  // Taking this access counts as a change of the entity (Record::touch).
  std::vector<std::unique_ptr<Entity>> &children() {
    touch();
    return sequence().children;
  }
  Entity *seqEnd() const { return seq_ ? seq_->seqEnd.get() : nullptr; }
  void setSeqEnd(std::unique_ptr<Entity> e) {
    touch();
    sequence().seqEnd = std::move(e);
  }

  std::unique_ptr<Record> cloneRecord() const override;
  std::unique_ptr<Entity> clone() const;

 protected:
  friend class UndoJournal;
  friend class DxfReader;
  // Typed point helpers over groups c, c+10, c+20.
  Point3 point(int code) const;
  void setPoint(int code, const Point3 &p, std::string_view subclass, bool last = false);
  // A new child record attached to the same drawing (handle given when attached).
  void adoptChild(std::unique_ptr<Entity> child);
  void ensureSeqEnd();

  // The sub-entities and the end of the sequence, for the few entities that have them.
  struct Sequence {
    std::vector<std::unique_ptr<Entity>> children;
    std::unique_ptr<Entity> seqEnd;
  };
  // Made on first need.
  Sequence &sequence() {
    if (!seq_) seq_ = std::make_unique<Sequence>();
    return *seq_;
  }

  std::uint8_t kind_;  // an EntityKind, in the record's spare bytes
  std::unique_ptr<Sequence> seq_;
};

class Line : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbLine"; }
  Point3 start() const { return point(10); }
  Point3 end() const { return point(11); }
  void setStart(const Point3 &p) { setPoint(10, p, "AcDbLine"); }
  void setEnd(const Point3 &p) { setPoint(11, p, "AcDbLine"); }
};

struct LwVertex {
  double x = 0, y = 0;
  double startWidth = 0, endWidth = 0;
  double bulge = 0;
  bool operator==(const LwVertex &) const = default;
};

class LwPolyline : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbPolyline"; }
  // What makes its outline. A polyline still kept as its file's text is
  // read from the text, its groups left unread (they are read when another
  // accessor asks for them).
  struct Outline {
    std::vector<LwVertex> vertices;
    bool closed = false;
    double elevation = 0;
    Point3 extrusion{0, 0, 1};  // its plane's normal (groups 210, 220, 230)
  };
  Outline outline() const;
  std::vector<LwVertex> vertices() const;
  void setVertices(const std::vector<LwVertex> &v);
  bool closed() const { return (integer(70) & 1) != 0; }
  void setClosed(bool c);
  // Linetype generation (group 70 bit 128): the pattern runs on over the vertices.
  bool linetypeGeneration() const { return (integer(70) & 128) != 0; }
  void setLinetypeGeneration(bool on);
  double constantWidth() const { return real(43); }
  void setConstantWidth(double w) { setReal(43, w, "AcDbPolyline"); }
  double elevation() const { return real(38); }
  void setElevation(double z) { setReal(38, z, "AcDbPolyline"); }
};

struct PolyVertex {
  Point3 p;
  double startWidth = 0, endWidth = 0;
  double bulge = 0;
  int flags = 0;  // group 70 of the VERTEX
  bool operator==(const PolyVertex &) const = default;
};

class Vertex : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override;
  PolyVertex value() const;
  void setValue(const PolyVertex &v, bool threeD);
  // A polyface mesh's face record (flag 128 without 64): vertex numbers, no position.
  bool faceRecord() const {
    const long long f = integer(70);
    return (f & 128) && !(f & 64);
  }
};

// The old-style POLYLINE with its VERTEX records.
class Polyline : public Entity {
 public:
  enum class Shape { Polyline2d, Polyline3d, Mesh, PolyFace };
  using Entity::Entity;
  std::string objectName() const override;
  Shape shape() const;
  int flags() const { return static_cast<int>(integer(70)); }
  bool closed() const { return (flags() & 1) != 0; }
  void setClosed(bool c);
  // Linetype generation (group 70 bit 128) of a 2-D polyline.
  bool linetypeGeneration() const { return (flags() & 128) != 0; }
  void setLinetypeGeneration(bool on);
  // Elevation of a 2-D polyline (z of group 10).
  double elevation() const { return point(10).z; }
  void setElevation(double z);
  // Default widths (groups 40 and 41).
  double startWidth() const { return real(40); }
  double endWidth() const { return real(41); }
  void setWidths(double start, double end);
  int meshM() const { return static_cast<int>(integer(71)); }
  int meshN() const { return static_cast<int>(integer(72)); }
  // The vertices in order (the VERTEX children; for a polyface mesh only the
  // position vertices).
  std::vector<PolyVertex> vertices() const;
  // Fitted as a spline (group 70 bit 4, a 2-D or 3-D polyline): its fitted
  // vertices (vertex flag 8) are the curve; the frame's control points
  // (vertex flag 16) stay only for taking the fit off again.
  bool splineFitted() const;
  // The vertices that make the polyline's outline, for everything that draws,
  // picks or measures it: every vertex, but for a spline-fitted polyline all
  // but its frame's (all of them when it has nothing but the frame).
  std::vector<PolyVertex> outlineVertices() const;
  // Where the outline's vertices stand in `all` (the polyline's vertices()).
  std::vector<std::size_t> outlineIndices(const std::vector<PolyVertex> &all) const;
  // The vertices of the spline frame (empty when not spline-fitted).
  std::vector<PolyVertex> frameVertices() const;
  // Replaces the vertices (a 2-D or 3-D polyline): existing VERTEX records
  // are reused in order, new ones made, extra ones dropped.
  void setVertices(const std::vector<PolyVertex> &v);
  // Makes an empty polyline of the shape given into a valid one (flags, the
  // 66 group, the SEQEND).
  void initShape(Shape s);
};

class Arc : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbArc"; }
  Point3 center() const { return point(10); }
  void setCenter(const Point3 &p) { setPoint(10, p, "AcDbCircle"); }
  double radius() const { return real(40); }
  void setRadius(double r) { setReal(40, r, "AcDbCircle"); }
  double startAngle() const;  // radians
  double endAngle() const;    // radians
  void setStartAngle(double a);
  void setEndAngle(double a);
};

class Circle : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbCircle"; }
  Point3 center() const { return point(10); }
  void setCenter(const Point3 &p) { setPoint(10, p, "AcDbCircle"); }
  double radius() const { return real(40); }
  void setRadius(double r) { setReal(40, r, "AcDbCircle"); }
};

class PointEntity : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbPoint"; }
  Point3 position() const { return point(10); }
  void setPosition(const Point3 &p) { setPoint(10, p, "AcDbPoint"); }
};

// Text alignment as the automation model numbers it (acAlignmentLeft = 0 …
// acAlignmentBottomRight = 14).
enum class TextAlignment {
  Left = 0,
  Center = 1,
  Right = 2,
  Aligned = 3,
  Middle = 4,
  Fit = 5,
  TopLeft = 6,
  TopCenter = 7,
  TopRight = 8,
  MiddleLeft = 9,
  MiddleCenter = 10,
  MiddleRight = 11,
  BottomLeft = 12,
  BottomCenter = 13,
  BottomRight = 14
};

// The text style a text or multi-line text names: its group 7; without one, the
// drawing's STANDARD record, spelt as its table spells it ("Standard"), and
// "STANDARD" when the drawing has no such record.
std::string textStyleName(const Entity &text);

// TEXT and the two attribute kinds, which share its groups.
class TextBase : public Entity {
 public:
  using Entity::Entity;
  std::string text() const { return str(1); }
  void setText(const std::string &t);
  // Insertion point (group 10) and alignment point (group 11).
  Point3 position() const { return point(10); }
  void setPosition(const Point3 &p);
  Point3 alignmentPoint() const;  // group 11; the insertion point when absent
  void setAlignmentPoint(const Point3 &p);
  double height() const { return real(40); }
  void setHeight(double h);
  double rotation() const;  // radians
  void setRotation(double a);
  // The rotation as typed, in degrees (group 50 as given: 30 stays 30).
  void setRotationDegrees(double degrees);
  double widthFactor() const { return real(41, 1.0); }
  void setWidthFactor(double f);
  // A new text's width factor is its style's, as CAD gives a text it makes:
  // written only where the style's is not 1.
  void takeStyleWidth(const TableEntry *style);
  double oblique() const;  // radians
  void setOblique(double a);
  std::string styleName() const { return textStyleName(*this); }
  void setStyleName(const std::string &s);
  int horizontalMode() const { return static_cast<int>(integer(72)); }
  int verticalMode() const { return static_cast<int>(integer(verticalCode())); }
  TextAlignment alignment() const;
  // Sets groups 72 and the vertical group; keeps the alignment point (sets it
  // to the insertion point when the text had none).
  void setAlignment(TextAlignment a);

 protected:
  virtual int verticalCode() const { return 73; }
  virtual std::string_view textSubclass() const { return "AcDbText"; }
};

class Text : public TextBase {
 public:
  using TextBase::TextBase;
  std::string objectName() const override { return "AcDbText"; }
};

class Attrib : public TextBase {
 public:
  using TextBase::TextBase;
  std::string objectName() const override { return "AcDbAttribute"; }
  std::string tag() const { return str(2); }
  void setTag(const std::string &t);
  int attributeFlags() const { return static_cast<int>(integer(70)); }

 protected:
  int verticalCode() const override { return 74; }
};

class AttDef : public TextBase {
 public:
  using TextBase::TextBase;
  std::string objectName() const override { return "AcDbAttributeDefinition"; }
  std::string tag() const { return str(2); }
  void setTag(const std::string &t);
  std::string prompt() const { return str(3); }
  void setPrompt(const std::string &p);
  int attributeFlags() const { return static_cast<int>(integer(70)); }

 protected:
  int verticalCode() const override { return 74; }
};

class MText : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbMText"; }
  // The whole text (groups 3 then 1), format codes included.
  std::string text() const;
  void setText(const std::string &t);
  Point3 position() const { return point(10); }
  void setPosition(const Point3 &p) { setPoint(10, p, "AcDbMText"); }
  double height() const { return real(40); }
  void setHeight(double h) { setReal(40, h, "AcDbMText"); }
  // The reference width its lines are wrapped at; 0: no wrapping.
  double width() const { return real(41); }
  void setWidth(double w) { setReal(41, w, "AcDbMText"); }
  int attachment() const { return static_cast<int>(integer(71, 1)); }
  std::string styleName() const { return textStyleName(*this); }
  void setStyleName(const std::string &s) { set(7, s, "AcDbMText"); }
  double rotation() const;  // radians, from group 50 or the direction 11
};

// The later columns that the first column of a multi-column MTEXT of a file before 2018 names
// in its extended data of application ACAD (ACAD_MTEXT_COLUMNS_BEGIN, a 1005 handle each, up to
// ACAD_MTEXT_COLUMNS_END); each is an MTEXT of its own holding its column's text.
std::vector<std::uint64_t> mtextLinkedColumns(const Pairs &acadXData);

// What the plain text of a multi-line text leaves out that its layout needs: the height
// factor (\H, relative to `textHeight`) of each byte of the plain text, and where column
// breaks (\N) stand in it.
struct MTextMarks {
  double textHeight = 1;
  std::vector<float> heights;
  std::vector<std::size_t> columnBreaks;
};

// The plain text of a multi-line text's contents: paragraphs (\P) as line
// breaks, formatting codes and braces left out, stacked fractions as "a/b".
std::string mtextPlain(const std::string &contents, MTextMarks *marks = nullptr);

class Insert : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override;
  std::string blockName() const { return str(2); }
  void setBlockName(const std::string &n) { set(2, n, "AcDbBlockReference"); }
  Point3 position() const { return point(10); }
  void setPosition(const Point3 &p) { setPoint(10, p, "AcDbBlockReference"); }
  Point3 scale() const;  // groups 41, 42, 43, each 1 when absent
  void setScale(const Point3 &s);
  double rotation() const;  // radians
  void setRotation(double a);
  // The ATTRIB children.
  std::vector<Attrib *> attribs() const;
  // Appends an attribute (made valid and owned by this insert).
  Attrib &addAttrib(const std::string &tag, const std::string &value);
};

// A hatch boundary loop: a polyline loop (vertices with bulges) or an edge
// loop (lines and arcs kept typed; other edge kinds make `typed` false).
struct HatchEdge {
  int type = 1;                         // 1 line, 2 circular arc, 3 elliptic arc, 4 spline
  Point3 start, end;                    // line
  Point3 center;                        // arc
  double radius = 0;                    // arc
  double startAngle = 0, endAngle = 0;  // arc, radians
  bool ccw = true;                      // arc
};

struct HatchLoop {
  int flags = 0;  // group 92: 1 external, 2 polyline, 16 outermost
  bool isPolyline = false;
  bool closed = true;                          // polyline loop
  std::vector<LwVertex> vertices;              // polyline loop (x, y, bulge)
  std::vector<HatchEdge> edges;                // edge loop
  bool typed = true;                           // false when an edge kind is kept untyped
  std::vector<std::uint64_t> boundaryHandles;  // associated boundary objects (330)
};

class Hatch : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbHatch"; }
  std::string patternName() const { return str(2); }
  bool solidFill() const { return integer(70) == 1; }
  bool associative() const { return integer(71) == 1; }
  double elevation() const { return point(10).z; }
  std::vector<HatchLoop> loops() const;
  // Replaces the loops with polyline loops (the first outer); sets the
  // associative flag when any loop names a boundary, and links those
  // boundaries back through their reactor groups when attached to a drawing.
  void setPolylineLoops(const std::vector<HatchLoop> &loops);
  // Makes an empty HATCH into a valid solid fill or named pattern.
  void initPattern(const std::string &name, bool solid);
};

class Ellipse : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbEllipse"; }
  Point3 center() const { return point(10); }
  Point3 majorAxis() const { return point(11); }
  double ratio() const { return real(40, 1); }
  double startParameter() const { return real(41); }
  double endParameter() const { return real(42, 6.283185307179586); }
};

class Spline : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbSpline"; }
  int degree() const { return static_cast<int>(integer(71, 3)); }
  int flags() const { return static_cast<int>(integer(70)); }
  std::vector<double> knots() const;
  std::vector<double> weights() const;
  std::vector<Point3> controlPoints() const;
  std::vector<Point3> fitPoints() const;
};

class Solid : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override;
  // Corners in file order (groups 10, 11, 12, 13).
  std::vector<Point3> corners() const;
};

class Image : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbRasterImage"; }
  Point3 position() const { return point(10); }
  Point3 uVector() const { return point(11); }
  Point3 vVector() const { return point(12); }
  double widthPixels() const { return real(13); }
  double heightPixels() const { return real(23); }
  std::uint64_t imageDef() const { return parseHandle(str(340)); }
};

class Region : public Entity {
 public:
  using Entity::Entity;
  std::string objectName() const override { return "AcDbRegion"; }
};

// Typed view helpers: the entity as the class of its kind, or null.
template <class T>
T *as(Entity *e) {
  return dynamic_cast<T *>(e);
}
template <class T>
const T *as(const Entity *e) {
  return dynamic_cast<const T *>(e);
}

// A new, empty entity of a DXF type ("LINE", "LWPOLYLINE", ...), with the
// groups a valid record of that type needs in the file version given
// ("AC1009" has no subclass markers). Layer "0", colour ByLayer, no handle.
std::unique_ptr<Entity> makeEntity(std::string_view type, std::string_view version = "AC1015");

}  // namespace varnoth::cad
