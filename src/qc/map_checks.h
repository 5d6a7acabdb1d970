#pragma once

// The commands of the quality-check window MAPcheck, as procedures over the
// session: each runs on the drawing open in the drawing host. Command1 shows
// its progress on the window's bar through a ProgressBar; the others report
// on the host's command line, in message boxes or in the result file.

#include <string>

namespace varnoth {
class Session;
}

namespace varnoth::qc {

// The window's progress bar as a command drives it. The default shows
// nothing (a run without the window).
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void SetRange(int /*minimum*/, int /*maximum*/) {}
  virtual void SetValue(int /*value*/) {}
  virtual void Clear() {}
  // Brings the window that shows the bar to the front.
  virtual void BringToFront() {}
};

// The bar of the window whose button runs the command: the window sets it for
// the length of the run; outside a run it shows nothing.
ProgressBar &WindowProgress();
class ProgressScope {
 public:
  explicit ProgressScope(ProgressBar &bar);
  ~ProgressScope();
  ProgressScope(const ProgressScope &) = delete;
  ProgressScope &operator=(const ProgressScope &) = delete;

 private:
  ProgressBar *previous_;
};

// 属性数据检查: entities of the CASS feature layers whose code belongs on
// another layer go to a repair layer ("JMD" -> "JMD_1").
void Command1_Click(Session &session, ProgressBar &progress);
// 居民地数据检查: the review of the open house outlines.
void Command2_Click(Session &session);
// 检查房屋结构与属性: houses whose structure note inside does not match their code.
void Command3_Click(Session &session);
// 删除冗余点: polylines of two (nearly) coincident ends are deleted.
void Command4_Click(Session &session);
// 分层线配属性: the code "141101-1" on every selected polyline.
void Command5_Click(Session &session);
// 检查少于3点的房屋线: short continuous house lines are flagged.
void Command6_Click(Session &session);
// 骨架层异常处理: the audit of layer ASSIST against the code index.
void Command7_Click(Session &session);
// 地形图质量控制: assistfz, mapsxws, then the old layer names, the point
// entities, the purge and the place-name texts.
void Command8_Click(Session &session);

// The window's two repair procedures: vegetation boundaries to and from
// layer ASSIST, and the codes of six linetypes and the contours restored.
void assistfz(Session &session);
void mapsxws(Session &session);

}  // namespace varnoth::qc
