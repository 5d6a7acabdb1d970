#include "cad/view/window_input.h"

#include <QEventLoop>
#include <QLineEdit>

#include <cmath>

#include "cad/view/command_panel.h"
#include "cad/view/drawing_view.h"
#include "common/numfmt.h"

namespace varnoth::cad {

WindowInput::WindowInput(DrawingView &view, CommandPanel &panel, QObject *parent)
    : QObject(parent), view_(view), panel_(panel) {
  // What the person does in the view is written in the history after the
  // prompt, as typed answers are (the panel writes those itself).
  connect(&view_, &DrawingView::pointPicked, this, [this](double x, double y) {
    if (!loop_ || (kind_ != InputKind::Point && kind_ != InputKind::Angle)) return;
    echo(PointText(x, y));
    InputAnswer a = InputAnswer::AtPoint({x, y, 0}, false);
    a.aperture = 2.0 * view_.pickBox() / view_.view().scale;
    finish(a);
  });
  connect(&view_, &DrawingView::entityPicked, this, [this](quint64 h, double x, double y) {
    if (!loop_ || kind_ != InputKind::Entity) return;
    echo(PointText(x, y));
    InputAnswer a = InputAnswer::Pick(h, Point3{x, y, 0});
    a.aperture = 2.0 * view_.pickBox() / view_.view().scale;
    finish(a);
  });
  connect(&view_, &DrawingView::entityMissed, this, [this](double x, double y) {
    if (!loop_ || kind_ != InputKind::Entity) return;
    echo(PointText(x, y));
    finish(InputAnswer::Pick(0, Point3{x, y, 0}));
  });
  auto enter = [this] {
    if (!loop_) return;
    if (kind_ == InputKind::Selection)
      finish(InputAnswer::Selection(view_.selection()));
    else
      finish(InputAnswer::Enter());
  };
  auto esc = [this] {
    if (onEsc) onEsc();
    if (loop_) finish(InputAnswer::Esc());
  };
  connect(&view_, &DrawingView::enterPressed, this, [this, enter] {
    // Enter in the view ends what is typed on the command line, if anything.
    if (!panel_.lineEdit()->text().trimmed().isEmpty()) {
      panel_.submitLine();
      return;
    }
    if (loop_ && kind_ == InputKind::Selection && !view_.selection().empty())
      echo(QStringLiteral("找到 %1 个").arg(view_.selection().size()));
    else
      echo({});
    enter();
  });
  connect(&panel_, &CommandPanel::enterPressed, this, enter);
  connect(&view_, &DrawingView::escapePressed, this, [this, esc] {
    echo(QStringLiteral("*取消*"));
    esc();
  });
  connect(&panel_, &CommandPanel::escapePressed, this, esc);
  connect(&panel_, &CommandPanel::submitted, this, [this](const QString &text) {
    if (loop_) finish(InputAnswer::Text(text.toStdString()));
  });
  connect(&view_, &DrawingView::textTyped, &panel_, &CommandPanel::typeText);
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
  if (loop_) return InputAnswer::Esc();  // one request at a time
  if (beforeAsk) beforeAsk();
  kind_ = request.kind;
  answer_.reset();
  panel_.setPrompting(true);
  panel_.setPrompt(QString::fromStdString(request.prompt));
  panel_.setBlankEnds(!(request.kind == InputKind::String && request.allowBlanks));
  std::optional<geom::Point2> base;
  if (request.base) base = geom::Point2{request.base->x, request.base->y};
  switch (request.kind) {
    case InputKind::Point:
    case InputKind::Angle:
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
  if (request.kind == InputKind::Point || request.kind == InputKind::Angle ||
      request.kind == InputKind::Entity || request.kind == InputKind::Selection)
    view_.setFocus();
  else
    panel_.lineEdit()->setFocus();

  QEventLoop loop;
  loop_ = &loop;
  if (!answer_) loop.exec();
  loop_ = nullptr;
  view_.endInteraction();
  panel_.setPrompting(false);
  return answer_.value_or(InputAnswer::Esc());
}

void WindowInput::finish(InputAnswer a) {
  if (answer_) return;
  answer_ = std::move(a);
  if (loop_) loop_->quit();
}

void WindowInput::cancel() {
  if (!loop_ || answer_) return;
  echo(QStringLiteral("*取消*"));
  finish(InputAnswer::Esc());
}

void WindowInput::CommandLine(const std::string &text) {
  panel_.appendHistory(QString::fromStdString(text));
}

}  // namespace varnoth::cad
