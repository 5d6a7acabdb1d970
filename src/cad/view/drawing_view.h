#pragma once

// The drawing on the screen. DrawingScene turns a drawing's model space into
// what is drawn (world-space strokes, fills, texts and point marks per
// entity, block references expanded) with a spatial index over the entities;
// renderScene() paints the visible part of a scene at a view; DrawingView is
// the widget: pan, zoom, object snap marks, point and entity picks and the
// on-screen selection.

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/geometry/snap.h"
#include "cad/geometry/spatial_index.h"
#include "cad/model/drawing.h"
#include "cad/view/mtext_format.h"
#include "common/handle_map.h"
#include "common/paths.h"

class QPainter;

namespace varnoth::cad {

// A view: the world point at the centre of the widget and the pixels per
// drawing unit.
struct ViewTransform {
  double cx = 0, cy = 0;
  double scale = 1;  // pixels per unit
  int width = 1, height = 1;

  QPointF toScreen(double x, double y) const {
    return {width / 2.0 + (x - cx) * scale, height / 2.0 - (y - cy) * scale};
  }
  geom::Point2 toWorld(QPointF p) const {
    return {cx + (p.x() - width / 2.0) / scale, cy - (p.y() - height / 2.0) / scale};
  }
  geom::Box2 worldRect() const;
  // The view that shows the box whole, filling `fill` of the window (a
  // small margin by default).
  static ViewTransform fit(const geom::Box2 &box, int width, int height, double fill = 0.95);
  // The view the drawing was saved with, as CAD opens it: the centre and height of its
  // *ACTIVE viewport, the window's shape beside it. None where the drawing has no such
  // viewport, where it looks at model space other than straight down and unturned, where its
  // height is not above 0 or a figure is not finite, or where its rectangle (the height by
  // the viewport's width / height) meets nothing of `extents`: the drawing opens at its
  // extents then.
  static std::optional<ViewTransform> saved(const Drawing &d, const geom::Box2 &extents, int width,
                                            int height);
};

// Colour of a piece as kept in the scene: an index (0 … 256; 256 = ByLayer)
// or, with the top bit set, a true colour 0xRRGGBB.
using SceneColor = std::uint32_t;
inline constexpr SceneColor kTrueColorBit = 0x80000000u;

struct SceneText {
  QString text;
  double x = 0, y = 0;  // the anchor: insertion or alignment point
  double height = 1;
  double rotation = 0;   // radians
  double fitLength = 0;  // aligned and fitted texts: the length to fill
  double boxWidth = 0;   // multi-line text: wrap width (0 none)
  double estWidth = 0;   // estimated width in drawing units (longest line)
  // Kept small: a city's drawing holds hundreds of thousands of texts.
  float widthFactor = 1;
  float oblique = 0;  // radians
  // A multi-line text: its height from the top to its last baseline, and how its lines are
  // spaced (the line spacing factor; exact or at least).
  float blockHeight = 0;
  float lineSpacing = 1;
  bool exactSpacing = false;
  int lines = 1;
  std::int8_t hAlign = 0;  // 0 left, 1 centre, 2 right
  std::int8_t vAlign = 0;  // 0 baseline, 1 bottom, 2 middle, 3 top
  bool fitHeight = false;  // aligned: the height follows the length
  bool multiLine = false;
  bool backwards = false;   // mirrored left to right
  bool upsideDown = false;  // mirrored top to bottom
  // The text style's font files, "font|big font" ("txt.shx|gbcbig.shx"),
  // mapped to an installed family where the text is drawn (empty: the
  // drawing font).
  QString fontFiles;
  // A multi-line text's formatted runs (null: plain text).
  std::shared_ptr<const std::vector<MTextRun>> runs;
  // A formatted text with colours of its own in its runs: the colour of each line that stands
  // for a piece of one colour where the text is too small to read, in order (0: the text's
  // own; else as a piece's SceneColor). Null: one line a line of text, in the text's colour.
  std::shared_ptr<const std::vector<std::uint32_t>> dashColors;
};

// One piece of an entity as drawn.
struct ScenePrim {
  // Arc: a thin elliptic arc c + u·cos t + v·sin t, t from t0 over sweep,
  // kept as the four points c, u, v and (t0, sweep); drawn with as many
  // chords as its size on the screen needs.
  // Lines: separate line pieces, point pairs from a in patternPoints() (the
  // lines of a pattern hatch). PatternFill: the rings of a pattern hatch, not painted (for the
  // pick and the highlight).
  enum Kind : std::uint8_t { Stroke, Fill, PatternFill, Text, Point, Arc, Lines };
  Kind kind = Stroke;
  bool closed : 1 = false;
  bool restart : 1 = false;  // the linetype's pattern starts again at each point
  // A stroke kept as its vertices and their bulges: the n vertices from a, then
  // the bulges two to a point (the x of a point the first, the y the second),
  // each bulge that of the segment from its vertex to the next. Its points as
  // drawn come from DrawingScene::strokePoints().
  bool bulged : 1 = false;
  // A stroke without end (an XLINE or a RAY): its two points give its base and its direction,
  // and it runs on past the second, and back past the first where it runs both ways. Its
  // points as drawn in a view come from DrawingScene::strokePoints() with the view's box.
  bool endless : 1 = false;
  bool bothWays : 1 = false;
  // Strokes and arcs: the linetype (an index into the scene's linetypes; 0
  // continuous). Lineweight in hundredths of a millimetre (-3 the default).
  std::uint16_t linetype = 0;
  std::int16_t lineweight = -3;
  // What the piece is for: Mask a fill in the background colour hiding what
  // is drawn before it (a wipeout); WipeoutFrame and ImageFrame outlines
  // shown as WIPEOUTFRAME and IMAGEFRAME say; Raster a fill whose ring is
  // the clip outline of the image the scene keeps for the item's handle.
  enum Role : std::uint8_t { Plain, Mask, WipeoutFrame, ImageFrame, Raster };
  Role role = Plain;
  // Texts of a clipped block reference: 1 + the number of the outline they are cut to among
  // their item's (DrawingScene::textClip); 0 none.
  std::uint8_t clip = 0;
  std::int32_t layer = 0;
  SceneColor color = 256;
  float width = 0;      // strokes: drawing units (0 thin); texts: the height
  std::uint32_t a = 0;  // strokes and points: first point; fills: first ring; texts: text
  // strokes: point count (arcs 4); fills: ring count; texts: the first of the
  // points of the lines drawn for a text too small to read (textDashes)
  std::uint32_t n = 0;
};

// The lines that stand for a text too small to read, each a pair of points: one along each
// line of a multi-line text (or each piece of one colour of its lines, dashColors), one along a
// single-line text.
inline std::uint32_t textDashes(const SceneText &t) {
  if (t.dashColors) return static_cast<std::uint32_t>(t.dashColors->size());
  return t.multiLine && t.lines > 1 ? static_cast<std::uint32_t>(t.lines) : 1;
}

struct SceneItem {
  std::uint64_t handle = 0;
  geom::Box2 box;
  std::uint32_t primBegin = 0, primEnd = 0;
};

struct SceneBuilder;

// A linetype as drawn: its dash list in drawing units, already scaled
// (positive a dash, negative a gap, zero a dot).
struct SceneLinetype {
  std::string name;
  double scale = 1;
  std::vector<double> dashes;
  double length = 0;  // the sum of the absolute lengths
  // Texts the pattern writes where an element starts (scaled; the offset
  // along and across the line).
  struct Mark {
    std::size_t element = 0;
    QString text;
    double height = 0, rotation = 0, dx = 0, dy = 0;
    bool absolute = false;  // the rotation is not along the line
  };
  std::vector<Mark> marks;
};

// An image as drawn: its file and where its pixels lie. The pixel edge
// (X, Y), (0, 0) the top left corner, is at o + u·X + v·(h − Y).
struct SceneRaster {
  std::string file;  // the file found, empty when there is none
  std::string name;  // the file as the drawing names it
  geom::Point2 o, u, v;
  double w = 0, h = 0;
  bool transparent = false;  // clear pixels show what lies under the image
};

struct SceneLayer {
  std::string name;
  bool visible = true;
  std::uint32_t rgb = 0xFFFFFF;
  bool plotted = true;  // printed where shown (Layer::plotted)
};

class DrawingScene {
 public:
  DrawingScene();
  ~DrawingScene();
  DrawingScene(DrawingScene &&) noexcept;
  DrawingScene &operator=(DrawingScene &&) noexcept;

  // Builds the scene of the drawing's model space (null: an empty scene). A large drawing is
  // built in parts on several cores; `parts` sets their number (1: in turn; 0: by the size).
  void build(const Drawing *d, std::size_t parts = 0);
  // Brings the scene up to date with the drawing: only the entities added,
  // erased or changed since the last build or update are built again (and
  // the references of a block whose definition changed). Builds the whole
  // scene when the drawing is another one or too much changed.
  void update(const Drawing *d);
  // The drawing's revision the scene shows.
  std::uint64_t revision() const { return revision_; }
  // Entities built by the last build or update.
  std::size_t lastBuilt() const { return lastBuilt_; }
  // Counts the builds and the updates that changed anything.
  std::uint64_t generation() const { return generation_; }
  // Items drawn (erased entities leave dead items behind in items(), with
  // no pieces and an empty box, until the scene is built again).
  std::size_t liveItems() const { return byHandle_.size(); }
  // Takes the layers' on/off, frozen state, plot flag and colours again without
  // rebuilding the pieces.
  void updateLayers(const Drawing &d);

  const std::vector<SceneItem> &items() const { return items_; }
  const std::vector<ScenePrim> &prims() const { return prims_; }
  const std::vector<geom::Point2> &points() const { return pts_; }
  // The points of a stroke as drawn: from points() where the stroke keeps them, else its
  // bulged segments as chords, made in `buffer`. An endless stroke gives its part within
  // `reach` (none when it passes by), or its two points where no reach is given.
  std::span<const geom::Point2> strokePoints(const ScenePrim &p, std::vector<geom::Point2> &buffer,
                                             const geom::Box2 *reach = nullptr) const;
  // How many entries of points() the piece takes.
  static std::uint32_t storedPoints(const ScenePrim &p) {
    return p.bulged ? p.n + (p.n + 1) / 2 : p.n;
  }
  const std::vector<geom::Point2> &patternPoints() const { return patternPts_; }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> &rings() const { return rings_; }
  const std::vector<SceneText> &texts() const { return texts_; }
  // The images an item draws, by the item's handle: the k-th of its
  // Raster pieces shows raster(handle, k) (an IMAGE entity has one, a block
  // reference one for each image its block places).
  const SceneRaster *raster(std::uint64_t handle, std::size_t k = 0) const {
    auto it = rasters_.find(handle);
    return it == rasters_.end() || k >= it->second.size() ? nullptr : &it->second[k];
  }
  // The outline a text piece of the item of this handle is cut to (its clip number, 1 the
  // first): rings, even-odd, in world points; null for none.
  const std::vector<std::vector<geom::Point2>> *textClip(std::uint64_t handle,
                                                         std::uint8_t clip) const {
    auto it = clips_.find(handle);
    return clip == 0 || it == clips_.end() || std::size_t{clip} > it->second.size()
               ? nullptr
               : &it->second[clip - 1u];
  }
  // Where image files named with a drive ("d:\\scan.tif") are looked for:
  // the program's path mapping, as at the host's file prompts. Unset: only
  // beside the drawing. Takes effect at the next build.
  void setPathMapping(std::optional<Paths> paths) { pathMapping_ = std::move(paths); }
  const std::vector<SceneLayer> &layers() const { return layers_; }
  const std::vector<SceneLinetype> &linetypes() const { return linetypes_; }
  // What the builds found wrong in the drawing (each said once), in the
  // order found; the caller takes them away.
  std::vector<std::string> takeMessages() { return std::exchange(messages_, {}); }
  // The index over the items' outlines. A scene built whole has its index
  // made in the background, so that the first frame need not wait for it;
  // asking for it waits until it is ready.
  const SpatialIndex &index() const {
    settleIndex();
    return index_;
  }
  // The box around everything (empty for an empty drawing).
  const geom::Box2 &extents() const { return extents_; }
  // Item index of a handle, or -1.
  long itemOf(std::uint64_t handle) const {
    const std::uint32_t *it = byHandle_.find(handle);
    return it ? static_cast<long>(*it) : -1;
  }
  // Whether any piece of the item is on a shown layer.
  bool itemVisible(std::size_t item) const;
  // Drawing order. An item keeps its index for the life of the scene; an
  // entity put back into model space before its end (an undone erase) gets a
  // new item that is drawn at its place there, so that the drawing order may
  // then differ from the index order.
  bool reordered() const { return !order_.empty(); }
  // The live items, first drawn first.
  std::vector<std::uint32_t> drawOrder() const;
  // Sorts item indices into drawing order.
  void sortByDrawOrder(std::vector<std::uint64_t> &items) const;
  // Whether item a is drawn before item b.
  bool drawnBefore(std::size_t a, std::size_t b) const {
    return order_.empty() ? a < b : rank_[a] < rank_[b];
  }
  // Point display mode and size ($PDMODE, $PDSIZE).
  int pdmode = 0;
  double pdsize = 0;
  // Whether the frames of spline-fitted polylines are drawn too ($SPLFRAME).
  bool splframe = false;

  // Screen colour of a piece.
  std::uint32_t rgbOf(const ScenePrim &p) const;

 private:
  friend struct SceneBuilder;
  // Builds one entity into the item (pieces appended); false when it draws nothing.
  bool buildItem(SceneBuilder &b, const Entity &e, std::uint32_t index, SceneItem &it);
  void kill(std::uint32_t index);
  // Drops the pieces no live item uses any more.
  void compact();
  void finish(const Drawing &d);
  // Takes the drawing order from model space again (its draw-order table
  // where it has one).
  void reorder(const Drawing &d);
  // Takes the items of these handles, in this order, as the drawing order.
  void takeOrder(const std::vector<std::uint64_t> &handles);
  // Steps of build(): the entities [from, to) of model space built into this
  // empty scene, and the scenes built from the parts in order joined into it
  // (their layers, linetypes and messages taken over by name).
  using ShapeList = SpatialIndex::Batch;
  void buildRange(const Drawing &d, std::size_t from, std::size_t to, ShapeList &shapes);
  void join(std::vector<DrawingScene> &parts);
  // Takes the index built in the background, when one is being built.
  void settleIndex() const;
  // Steps of update().
  struct Changes;
  long liveItem(std::uint64_t handle) const;
  void readLog(const Drawing &d, const std::vector<std::uint64_t> &log, Changes &ch);
  void rebuildItems(SceneBuilder &b, const Drawing &d, Changes &ch);
  bool appendItem(SceneBuilder &b, const Entity &e);
  // False when the changes need the whole scene built again.
  bool addItems(SceneBuilder &b, const Drawing &d, const Changes &ch);

  const Drawing *source_ = nullptr;
  std::uint64_t revision_ = 0;
  std::size_t lastBuilt_ = 0;
  std::uint64_t generation_ = 0;
  std::size_t garbage_ = 0;  // pieces of dead or rebuilt items
  bool extentsStale_ = false;
  HandleMap<std::uint32_t> byHandle_;  // live items
  // Upper-case block name: the items whose pieces come from that block.
  std::unordered_map<std::string, std::vector<std::uint32_t>> blockUsers_;
  std::vector<SceneItem> items_;
  // Empty while the drawing order is the index order; else the items in
  // drawing order and each item's place in it.
  std::vector<std::uint32_t> order_, rank_;
  std::vector<ScenePrim> prims_;
  std::vector<geom::Point2> pts_;
  std::vector<geom::Point2> patternPts_;  // kept apart: the other points stay close together
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rings_;  // (first point, count)
  std::vector<SceneText> texts_;
  std::unordered_map<std::uint64_t, std::vector<SceneRaster>> rasters_;
  std::unordered_map<std::uint64_t, std::vector<std::vector<std::vector<geom::Point2>>>> clips_;
  std::optional<Paths> pathMapping_;
  std::vector<SceneLayer> layers_;
  std::vector<SceneLinetype> linetypes_;  // [0]: continuous
  std::vector<std::string> messages_;
  std::set<std::string> said_;  // messages once given
  mutable SpatialIndex index_;
  mutable std::future<SpatialIndex> pendingIndex_;
  geom::Box2 extents_;
};

struct RenderOptions {
  std::uint32_t background = 0x212830;
  // Items drawn highlighted (dashed), by item index.
  const std::set<std::size_t> *highlighted = nullptr;
  QString fontFamily;  // empty: the CJK font found on the system
  // WIPEOUTFRAME (0 the frames hidden) and IMAGEFRAME (0 hidden, 1 shown
  // and plotted, 2 shown only on the screen).
  int wipeoutFrame = 1;
  int imageFrame = 1;
};

// Paints the visible part of the scene at the view into the image (of the
// view's size; 32-bit formats are drawn into directly).
void renderScene(QImage &image, const DrawingScene &scene, const ViewTransform &view,
                 const RenderOptions &options = {});

// How a plot paints: on white paper, in device pixels of the painter.
struct PaperOptions {
  double pixelsPerMm = 300 / 25.4;  // the painter's resolution
  bool monochrome = true;           // every colour black
  bool lineweights = true;          // lines at their lineweights (else all fine)
  QString fontFamily;               // empty: the CJK font found on the system
  geom::Box2 window;                // the part plotted (empty: the view)
  // WIPEOUTFRAME and IMAGEFRAME: frames are plotted only at 1.
  int wipeoutFrame = 1;
  int imageFrame = 1;
};

// Paints the part of the scene the view shows as vector paths and texts
// (a plot): lines, arcs and fills as paths, texts as text, linetypes and
// hatch patterns as their dashes and lines; nothing of layers that are off, frozen or not
// printed (SceneLayer::plotted). What it left out, in words (an image whose file cannot be
// read: "图像“scan”未打印：…。").
std::vector<std::string> paintScene(QPainter &g, const DrawingScene &scene,
                                    const ViewTransform &view, const PaperOptions &options);

// The font family used for drawing texts: a CJK font the system has.
QString drawingFontFamily();

// The snap point nearest to q within the distance tol (drawing units) among
// the modes given, searched over the visible entities that the scene holds
// near q (cad/geometry/snap.h, `onObject` and `from` as there); none when none
// lies near.
std::optional<SnapPoint> findSnap(const Drawing &d, const DrawingScene &scene, geom::Point2 q,
                                  double tol, int osmode, bool onObject = false,
                                  std::optional<geom::Point2> from = std::nullopt);

// The item a pick at q takes, tol (drawing units) the pick box's half size,
// ranked by ChoosePick (cad/geometry/pick.h): lines, edges and texts within
// the box before the inside of a fill, ties to the item drawn on top. -1
// when none.
long pickItem(const DrawingScene &scene, geom::Point2 q, double tol);

class DrawingView : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { Idle, Point, Entity, Select, ZoomWindow, DragPan, DragZoom };

  explicit DrawingView(QWidget *parent = nullptr);
  ~DrawingView() override;

  // The drawing shown (not owned); null shows an empty view. Zooms to the
  // extents.
  void setDrawing(const Drawing *d);
  const Drawing *drawing() const { return drawing_; }
  // Where the drawing's image files are looked for (DrawingScene::setPathMapping);
  // set before setDrawing.
  void setPathMapping(std::optional<Paths> paths) { scene_.setPathMapping(std::move(paths)); }
  // Builds the scene again after the drawing changed.
  void refresh();
  // Whether the drawing has changed since the scene was built.
  bool behind() const { return drawing_ && scene_.revision() != drawing_->revision(); }
  // Takes layer visibility and colours again.
  void refreshLayers();
  const DrawingScene &scene() const { return scene_; }

  const ViewTransform &view() const { return view_; }
  void setView(const ViewTransform &v);
  void zoomExtents();
  // Shows the box whole with a small margin; `exact`: without one (a view
  // the window showed before, shown again as it was).
  void zoomWindow(geom::Point2 a, geom::Point2 b, bool exact = false);
  // Zooms by the factor about a screen point: the person's wheel.
  void zoomAt(QPointF screen, double factor);

  // Object snap modes (OSMODE bits); the drawing's running snaps when none
  // are set.
  int osmode() const { return osmode_; }
  void setOsmode(int m) { osmode_ = m; }
  // The one-shot override typed at the prompt waiting (an OsnapBits value,
  // kSnapOff for NON; 0 for none): point picks and the snap mark take it
  // instead of the modes above, and at an entity prompt the mark shows its
  // snap on the entity under the pick box.
  int snapOverride() const { return override_; }
  void setSnapOverride(int m);
  // The snap marked where the cursor stands, if any.
  const std::optional<SnapPoint> &snapMark() const { return snap_; }
  // The pick box half size in pixels (PICKBOX) and the snap aperture.
  int pickBox() const { return pickBox_; }
  void setPickBox(int px) { pickBox_ = px; }
  // WIPEOUTFRAME and IMAGEFRAME: whether the frames are shown.
  void setFrames(int wipeoutFrame, int imageFrame);

  // Interaction: ask for a point (with a rubber line from the base point,
  // or a rubber box with the base as one corner), an entity, a selection, or
  // the two corners of a zoom window.
  Mode mode() const { return mode_; }
  void beginPoint(std::optional<geom::Point2> base = std::nullopt, bool rectangle = false);
  // Whether the point asked for shows a rubber box.
  bool rubberBox() const { return mode_ == Mode::Point && base_ && rubberBox_; }
  // The points the command has taken so far, shown joined while the point
  // is asked for (until endInteraction).
  void showPlaced(std::vector<geom::Point2> points);
  const std::vector<geom::Point2> &placed() const { return placed_; }
  void beginEntity();
  // `filter`: only entities it accepts are taken (null: all).
  void beginSelection(std::function<bool(const Entity &)> filter = nullptr);
  void beginZoomWindow();
  // The view follows the left button dragged (real time): moved with it
  // (pan), or zoomed about the window's centre (`zoom`), in as the mouse goes
  // up and out as it goes down, twice as near for half the window's height.
  void beginViewDrag(bool zoom);
  // Back to idle; the selection highlight goes.
  void endInteraction();

  // The selection being built: picks in the order made, the members of a
  // window or crossing after them in drawing order.
  std::vector<std::uint64_t> selection() const;
  void clearSelection();
  // Shows these entities as selected too (what the prompt has chosen
  // before); they are not part of selection().
  void showSelected(std::vector<std::uint64_t> handles);
  // Adds the entities of a window (left to right) or crossing (right to
  // left) from corner a to corner b, given in screen pixels; `remove` (Shift
  // held) takes them out instead.
  void selectBox(QPointF a, QPointF b, bool remove = false);

  // Drawn over the drawing while a point is asked for from a base point:
  // the painter, the view, the base and the point the rubber line runs to.
  std::function<void(QPainter &, const ViewTransform &, geom::Point2 base, geom::Point2 to)>
      overlay;

  // The last cursor position in drawing units.
  geom::Point2 cursorWorld() const { return cursor_; }
  // Renders the view into an image of the widget's size.
  QImage renderImage() const;

 signals:
  void pointPicked(double x, double y);
  void entityPicked(quint64 handle, double x, double y);
  // A pick that found no entity.
  void entityMissed(double x, double y);
  void selectionChanged(int count);
  // One step of a selection: the entities a pick or a window took (or, with
  // `remove`, a Shift pick took out), in the order taken.
  void selectionStep(const QList<quint64> &handles, bool remove);
  void enterPressed();
  void escapePressed();
  // Printable text typed while the view has the focus (for the command line).
  void textTyped(const QString &text);
  // Page Up (-1) or Page Down (1) pressed while the view has the focus (for
  // the command history).
  void historyPaged(int pages);
  void cursorMoved(double x, double y);
  void viewChanged();
  // The person moved the view (the wheel, a pan, a zoom window), after
  // viewChanged.
  void viewChosen();
  // What the drawing holds that cannot be drawn as it is (a missing
  // linetype, a block inserting itself), each said once.
  void sceneMessage(const QString &text);

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;
  void wheelEvent(QWheelEvent *) override;
  void keyPressEvent(QKeyEvent *) override;
  void leaveEvent(QEvent *) override;

 private:
  void invalidate();
  void tellSceneMessages();
  void updateSnap(QPointF screen);
  double pixels(double px) const { return px / view_.scale; }
  void finishBox(QPointF second, bool remove);
  // Draws the taken and the shown entities as selected.
  void highlightSelected();

  const Drawing *drawing_ = nullptr;
  DrawingScene scene_;
  ViewTransform view_;
  mutable QImage cache_;
  mutable bool dirty_ = true;
  int osmode_ = -1;  // -1: take the drawing's
  int override_ = 0;
  int pickBox_ = 5;
  int wipeoutFrame_ = 1, imageFrame_ = 1;

  Mode mode_ = Mode::Idle;
  std::optional<geom::Point2> base_;
  bool rubberBox_ = false;
  std::vector<geom::Point2> placed_;
  std::function<bool(const Entity &)> filter_;
  std::set<std::size_t> selected_;    // the scene items drawn as selected
  std::vector<std::uint64_t> taken_;  // the selection being built, in order
  std::vector<std::uint64_t> shown_;  // shown as selected, chosen before
  // The first corner of a selection's window or a zoom window: a point of
  // the drawing, so that the box stays on what it was drawn on while the
  // view zooms and pans.
  std::optional<geom::Point2> boxStart_;
  std::optional<SnapPoint> snap_;
  geom::Point2 cursor_;
  QPointF mouse_{-1, -1};
  bool panning_ = false;
  Qt::MouseButton panButton_ = Qt::MiddleButton;
  QPointF panFrom_, panShift_;
  ViewTransform panView_;
  // A real-time zoom's drag: where the button went down, the view then.
  std::optional<QPointF> zoomFrom_;
  ViewTransform zoomView_;
};

}  // namespace varnoth::cad
