#pragma once

// The person's input through the drawing window: each request shows its
// prompt on the command line and waits in a nested event loop until the
// person picks in the view, types an answer, presses Enter or Esc. Esc also
// reaches the Esc hook, the latch that long commands poll (KeyIsDown).

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include "cad/automation/user_input.h"
#include "cad/geometry/geom.h"

class QEventLoop;
class QPainter;

namespace varnoth::cad {

class CommandPanel;
class DrawingScene;
class DrawingView;
struct ViewTransform;

// Draws the scene's pieces of the entities `handles` as outlines, moved by
// `to` - `base`, or (`turns`) turned about `base` to the direction of `to`:
// the objects a MOVE, COPY or ROTATE is placing, following the cursor.
void DrawDragged(QPainter &g, const ViewTransform &v, const DrawingScene &scene,
                 const std::vector<std::uint64_t> &handles, geom::Point2 base, geom::Point2 to,
                 bool turns);

class WindowInput : public QObject, public UserInput {
  Q_OBJECT
 public:
  WindowInput(DrawingView &view, CommandPanel &panel, QObject *parent = nullptr);
  ~WindowInput() override;

  InputAnswer Ask(const InputRequest &request) override;
  void CommandLine(const std::string &text) override;
  void ShowDrawing() override;
  void CommandStarts() override;

  // Called with every Esc at a prompt (sets the program's Esc latch).
  std::function<void()> onEsc;
  // Called before each prompt is shown (the window takes the drawing's
  // changes and the host's zoom).
  std::function<void()> beforeAsk;
  // Called when the host asks for the drawing to be shown as it stands.
  std::function<void()> onShowDrawing;

  // Whether a request is waiting.
  bool waiting() const { return loop_ != nullptr; }
  // Ends a waiting request with Esc (the window closes, a menu macro
  // cancels); the history shows "*取消*" after the prompt.
  void cancel();

  // A picked point as the history shows it: "x,y".
  static QString PointText(double x, double y);

 private:
  void finish(InputAnswer a);
  // Writes the waiting prompt with the answer given in the history.
  void echo(const QString &answer);

  DrawingView &view_;
  CommandPanel &panel_;
  QEventLoop *loop_ = nullptr;
  std::optional<InputAnswer> answer_;
  InputKind kind_ = InputKind::String;
  bool takesPoints_ = false;  // the waiting prompt takes a point picked
  // A selection prompt answered by a step: written with the count the
  // prompt says next ("选择对象: 找到 1 个"), or alone before the next prompt.
  QString stepPrompt_;
};

}  // namespace varnoth::cad
