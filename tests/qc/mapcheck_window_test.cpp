// The window MAPcheck offscreen: its controls, the menu command that opens
// it, a button that runs its procedure and the bar that moves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "qc/mapcheck_window.h"
#include "qc_host.h"

namespace varnoth::qc {
namespace {

using test::QcHost;

TEST(MAPcheckWindow, ControlsAndCaptions) {
  QcHost h;
  MAPcheck w(h.session);
  EXPECT_EQ(w.windowTitle().toStdString(), "CASS地形图质量检查");
  const char *captions[] = {"属性数据检查",   "居民地数据检查", "检查房屋结构与属性",
                            "删除冗余点",     "分层线配属性",   "检查少于3点的房屋线",
                            "骨架层异常处理", "地形图质量控制"};
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(w.Command(n)->text().toStdString(), captions[n - 1]);
    EXPECT_EQ(w.Command(n)->toolTip().isEmpty(), n != 1);
  }
  EXPECT_EQ(w.Command(1)->toolTip().toStdString(),
            "检查当前图形数据的属性正确性[需设定CASS安装目录]，ESC可退出。");
  EXPECT_EQ(w.findChild<QLabel *>("Label1")->text().toStdString(), "处理进度:");
  w.show();
  EXPECT_LE(w.frameGeometry().width(), 1366);
  EXPECT_LE(w.frameGeometry().height(), 768);
  // The picture for a look at the window.
  if (const char *dir = std::getenv("VARNOTH_SCREENSHOTS"))
    w.grab().save(QString::fromUtf8(dir) + "/MAPcheck.png");
}

TEST(MAPcheckWindow, ButtonRunsItsProcedureAndTheBarMoves) {
  QcHost h;
  for (int i = 0; i < 3; ++i) h.Poly("DLSS", {0, 0, 1, 1}, "141101");
  MAPcheck w(h.session);
  std::vector<int> values;
  QObject::connect(w.Bar(), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
  // The registered procedure drives the bar of the window whose button runs it.
  w.Command(1)->click();
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(h.ui.messages.size(), 1u);
}

TEST(MAPcheckWindow, OpensFromTheMenuModalToTheMainWindow) {
  QcHost h;
  QWidget *seen = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  QTimer::singleShot(0, [&] {
    seen = QApplication::activeModalWidget();
    if (seen) {
      modality = seen->windowModality();
      seen->findChild<QPushButton *>("Command5")->click();
      seen->close();
    }
  });
  auto e = h.Poly("DLSS", {0, 0, 1, 1});
  h.Select({e});
  h.registry.run(h.session, "massboss_Click");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->windowTitle().toStdString(), "CASS地形图质量检查");
  EXPECT_EQ(modality, Qt::WindowModal);
  EXPECT_EQ(QcHost::Code(e), "141101-1");
}

}  // namespace
}  // namespace varnoth::qc
