/*
 * WindowInput answers one InputRequest at a time. Ask sets the panel's prompt and the view's mode
 * of interaction, then runs a local QEventLoop until finish stores an answer. The view and panel
 * signals connected in the constructor all lead to finish, and only the first answer is kept. echo
 * writes the prompt and its answer to the history. stepPrompt_ keeps a selection prompt back until
 * the next Ask or CommandLine writes it. DrawDragged is installed as the view's overlay so the
 * dragged entities follow the cursor as outlines.
 */
#include "cad/view/window_input.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>

#include "cad/automation/command_runs.h"
#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "cad/view/scene_geometry.h"
#include "common/guarded_connect.h"
#include "common/numfmt.h"

namespace varnoth::cad {

// Every primitive of each handle's item is outlined in one pale pen of width 0 (cosmetic, one
// pixel at any zoom); handles with no scene item are skipped.
void DrawDragged(QPainter &g, const ViewTransform &v, const DrawingScene &scene,
                 const std::vector<std::uint64_t> &handles, geom::Point2 base, geom::Point2 to,
                 bool turns) {
  // Moved by to - base, or turned about base by the direction of to.
  double dx = to.x - base.x, dy = to.y - base.y, c = 1, s = 0;
  // Turning uses only the direction from base to `to`, and the offset is zeroed: base (0,0) and to
  // (0,5) give a = π/2, c = 0, s = 1, so the point (1,0) maps to (0,1).
  if (turns) {
    const double a = std::atan2(dy, dx);
    c = std::cos(a), s = std::sin(a), dx = 0, dy = 0;
  }
  // Rotates about base first, then adds the offset, so exactly one of the two acts for a given
  // call.
  auto map = [&](double x, double y) {
    x -= base.x, y -= base.y;
    return v.toScreen(base.x + c * x - s * y + dx, base.y + s * x + c * y + dy);
  };
  auto at = [&](const geom::Point2 &p) { return map(p.x, p.y); };
  const auto &pts = scene.points();
  g.setPen(QPen(QColor(255, 220, 120), 0));
  g.setBrush(Qt::NoBrush);
  for (std::uint64_t h : handles) {
    const long item = scene.itemOf(h);
    if (item < 0) continue;
    const SceneItem &it = scene.items()[static_cast<std::size_t>(item)];
    for (std::uint32_t k = it.primBegin; k < it.primEnd; ++k) {
      const ScenePrim &p = scene.prims()[k];
      switch (p.kind) {
        case ScenePrim::Stroke: {
          QPolygonF line;
          std::vector<geom::Point2> buffer;
          for (const geom::Point2 &q : scene.strokePoints(p, buffer)) line << at(q);
          p.closed ? g.drawPolygon(line) : g.drawPolyline(line);
          break;
        }
        case ScenePrim::Arc: {
          const ArcGeom ag = arcOf(pts, p.a);
          QPolygonF arc;
          // A fixed 48 chords, whatever the arc's size on screen.
          constexpr int kChords = 48;
          for (int j = 0; j <= kChords; ++j) arc << at(ag.at(ag.t0 + ag.sweep * j / kChords));
          g.drawPolyline(arc);
          break;
        }
        case ScenePrim::Fill:
        case ScenePrim::PatternFill:
          // The item's p.n rings sit at p.a onward in scene.rings(), each a first point index and
          // a count into points().
          for (std::uint32_t r = 0; r < p.n; ++r) {
            const auto [first, count] = scene.rings()[p.a + r];
            QPolygonF ring;
            for (std::uint32_t j = 0; j < count; ++j) ring << at(pts[first + j]);
            g.drawPolygon(ring);
          }
          break;
        case ScenePrim::Point: {
          const QPointF q = at(pts[p.a]);
          // A 6-pixel cross in screen pixels, the same size at every zoom.
          g.drawLine(q - QPointF(3, 3), q + QPointF(3, 3));
          g.drawLine(q - QPointF(3, -3), q + QPointF(3, -3));
          break;
        }
        case ScenePrim::Text: {
          // The text's box: as wide as its longest line, as high as its lines.
          const SceneText &t = scene.texts()[p.a];
          // The width is at least one text height, so a text with a small estimated width still
          // shows a box; for height 2.5 and 3 lines the box is 7.5 high.
          const double w = std::max(t.estWidth, t.height), hgt = t.height * t.lines;
          const double rc = std::cos(t.rotation), rs = std::sin(t.rotation);
          auto corner = [&](double x, double y) {
            return map(t.x + rc * x - rs * y, t.y + rs * x + rc * y);
          };
          g.drawPolygon(QPolygonF({corner(0, 0), corner(w, 0), corner(w, hgt), corner(0, hgt)}));
          break;
        }
        case ScenePrim::Lines:  // a pattern hatch's lines: its rings show where it goes
          break;
      }
    }
  }
}

WindowInput::WindowInput(DrawingView &view, CommandPanel &panel, QObject *parent)
    : QObject(parent), view_(view), panel_(panel) {
  // What the person does in the view is written in the history after the
  // prompt, as typed answers are (the panel writes those itself).
  GuardedConnect(&view_, &DrawingView::pointPicked, this, [this](double x, double y) {
    // Points count only while a prompt waits and accepts points (Point, Angle or measuring Real).
    if (!loop_ || !takesPoints_) return;
    echo(PointText(x, y));
    InputAnswer a = InputAnswer::AtPoint({x, y, 0}, false);
    // The pick box, in pixels, is turned into drawing units: with a 5-pixel box and a scale of 10
    // pixels per unit the aperture is 2·5/10 = 1.0.
    a.aperture = 2.0 * view_.pickBox() / view_.view().scale;
    finish(a);
  });
  GuardedConnect(&view_, &DrawingView::entityPicked, this, [this](quint64 h, double x, double y) {
    if (!loop_ || kind_ != InputKind::Entity) return;
    // With an override waiting the pick takes its snap on the entity, and
    // the history shows that point.
    Point3 at{x, y, 0};
    const Entity *e = nullptr;
    if (view_.drawing()) e = dynamic_cast<const Entity *>(view_.drawing()->handleToObject(h));
    // The snap uses the view's pending override; with none found, the picked point itself is
    // answered and echoed.
    const auto snapped = e ? snapOnEntity(*e, {x, y}, view_.snapOverride()) : std::nullopt;
    if (snapped) at = {snapped->x, snapped->y, snapped->z};
    echo(PointText(at.x, at.y));
    InputAnswer a = InputAnswer::Pick(h, at);
    a.snapped = snapped.has_value();
    a.aperture = 2.0 * view_.pickBox() / view_.view().scale;
    finish(a);
  });
  GuardedConnect(&view_, &DrawingView::entityMissed, this, [this](double x, double y) {
    if (!loop_ || kind_ != InputKind::Entity) return;
    echo(PointText(x, y));
    // A miss answers handle 0 with the clicked point.
    finish(InputAnswer::Pick(0, Point3{x, y, 0}));
  });
  GuardedConnect(&view_, &DrawingView::selectionStep, this,
                 [this](const QList<quint64> &handles, bool remove) {
                   if (!loop_ || kind_ != InputKind::Selection) return;
                   // The prompt is not echoed now; it is kept so the next prompt or command line
                   // writes it to the history first.
                   stepPrompt_ = panel_.prompt();
                   finish(InputAnswer::SelectionStep({handles.begin(), handles.end()}, remove));
                 });
  auto enter = [this] {
    if (!loop_) return;
    // Enter at a selection prompt answers with what is selected in the view; at any other prompt
    // it is a plain Enter.
    if (kind_ == InputKind::Selection)
      finish(InputAnswer::Selection(view_.selection()));
    else
      finish(InputAnswer::Enter());
  };
  auto esc = [this] {
    // onEsc runs even when no prompt waits, so Esc can act outside a request.
    if (onEsc) onEsc();
    if (loop_) finish(InputAnswer::Esc());
  };
  GuardedConnect(&view_, &DrawingView::enterPressed, this, [this, enter] {
    // Enter in the view ends what is typed on the command line, if anything;
    // with no prompt waiting it is Enter at the command prompt, which runs
    // the last command again.
    if (!loop_ || !panel_.lineEdit()->text().trimmed().isEmpty()) {
      panel_.submitLine();
      return;
    }
    echo({});
    enter();
  });
  GuardedConnect(&panel_, &CommandPanel::enterPressed, this, enter);
  GuardedConnect(&view_, &DrawingView::escapePressed, this, [this, esc] {
    echo(QStringLiteral("*取消*"));
    esc();
  });
  GuardedConnect(&panel_, &CommandPanel::escapePressed, this, esc);
  GuardedConnect(&panel_, &CommandPanel::submitted, this, [this](const QString &text) {
    if (!loop_) return;
    InputAnswer a = InputAnswer::Text(text.toStdString());
    // A keyword typed at a selection prompt comes with what was picked before it.
    if (kind_ == InputKind::Selection) a.handles = view_.selection();
    finish(a);
  });
  GuardedConnect(&view_, &DrawingView::textTyped, &panel_, &CommandPanel::typeText);
  GuardedConnect(&view_, &DrawingView::historyPaged, &panel_, &CommandPanel::scrollHistory);
}

QString WindowInput::PointText(double x, double y) {
  // Four decimals, as the drawing's units show them, without trailing zeros.
  auto n = [](double v) { return QString::fromStdString(PlainNumber(std::round(v * 1e4) / 1e4)); };
  return n(x) + "," + n(y);
}

void WindowInput::echo(const QString &answer) {
  const QString p = panel_.prompt();
  panel_.appendHistory(answer.isEmpty() ? p : p + " " + answer);
}

WindowInput::~WindowInput() { cancel(); }

InputAnswer WindowInput::Ask(const InputRequest &request) {
  // A request made while another waits is refused with Esc instead of nesting a second loop.
  if (loop_) return InputAnswer::Esc();  // one request at a time
  // A selection prompt kept back by a selection step goes into the history before the new prompt
  // replaces it.
  if (!stepPrompt_.isEmpty()) panel_.appendHistory(std::exchange(stepPrompt_, {}));
  if (beforeAsk) beforeAsk();
  kind_ = request.kind;
  answer_.reset();
  panel_.setPrompting(true);
  panel_.setPrompt(QString::fromStdString(request.prompt));
  // Blanks end the answer unless the request's kind and allowBlanks let it take them.
  panel_.setBlankEnds(!TakesBlanks(request.kind, request.allowBlanks));
  std::optional<geom::Point2> base;
  if (request.base) base = geom::Point2{request.base->x, request.base->y};
  // A number prompt that measures takes a point picked as a point prompt does.
  takesPoints_ = request.kind == InputKind::Point || request.kind == InputKind::Angle ||
                 (request.kind == InputKind::Real && request.takesPoints);
  // Angle and measuring Real prompts start the view's point mode; the rectangle is only offered to
  // a true Point request.
  switch (takesPoints_ ? InputKind::Point : request.kind) {
    case InputKind::Point:
      view_.beginPoint(base, request.rectangle && request.kind == InputKind::Point);
      break;
    case InputKind::Entity:
      view_.beginEntity();
      break;
    case InputKind::Selection:
      view_.beginSelection();
      break;
    default:
      view_.endInteraction();
      break;
  }
  if (takesPoints_ && !request.placed.empty()) {
    std::vector<geom::Point2> placed;
    for (const Point3 &p : request.placed) placed.push_back({p.x, p.y});
    view_.showPlaced(std::move(placed));
  }
  if (request.viewDrag != ViewDrag::None) view_.beginViewDrag(request.viewDrag == ViewDrag::Zoom);
  if (request.snapOverride) view_.setSnapOverride(request.snapOverride);
  view_.showSelected(request.highlight);
  // The drag outline needs both a base point and entities to drag.
  if (base && !request.drag.empty()) {
    view_.overlay = [this, drag = request.drag, turns = request.dragTurns](
                        QPainter &g, const ViewTransform &v, geom::Point2 from, geom::Point2 to) {
      DrawDragged(g, v, view_.scene(), drag, from, to, turns);
    };
  }
  // Prompts answered in the view get the view's focus; the others get the command line's focus.
  if (takesPoints_ || request.kind == InputKind::Entity || request.kind == InputKind::Selection ||
      request.viewDrag != ViewDrag::None)
    view_.setFocus();
  else
    panel_.lineEdit()->setFocus();

  QEventLoop loop;
  loop_ = &loop;
  // finish may already have run while the prompt was being set up; it could not quit a loop that
  // did not exist yet, so exec would wait forever without this check.
  if (!answer_) {
    // What the other windows start meanwhile is told that the prompt waits.
    const UnderWay waits(UnderWay::PromptWaits);
    loop.exec();
  }
  // The same teardown runs however the loop ended, so the next Ask starts with no overlay and no
  // interaction left over.
  loop_ = nullptr;
  view_.overlay = nullptr;
  view_.endInteraction();
  panel_.setPrompting(false);
  // A loop that quit without an answer counts as Esc.
  return answer_.value_or(InputAnswer::Esc());
}

void WindowInput::finish(InputAnswer a) {
  // Only the first answer counts; signals arriving later in the same request are ignored.
  if (answer_) return;
  answer_ = std::move(a);
  if (loop_) loop_->quit();
}

void WindowInput::cancel() {
  // Nothing to do when no prompt waits or it is already answered, so the destructor can always
  // call cancel.
  if (!loop_ || answer_) return;
  // As Esc typed: what was typed for the prompt goes with it.
  panel_.lineEdit()->clear();
  echo(QStringLiteral("*取消*"));
  finish(InputAnswer::Esc());
}

void WindowInput::CommandStarts() { panel_.dropTyped(); }

void WindowInput::CommandLine(const std::string &text) {
  QString line = QString::fromStdString(text);
  // A kept selection prompt is joined to the command's line, so both appear as one history entry.
  if (!stepPrompt_.isEmpty()) line = std::exchange(stepPrompt_, {}) + " " + line;
  panel_.appendHistory(line);
}

void WindowInput::ShowDrawing() {
  if (onShowDrawing) onShowDrawing();
}

}  // namespace varnoth::cad
