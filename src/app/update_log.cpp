/*
 * Shows the fixed list of dated changes in a modal two-column dialog with a status bar below it.
 * The command registered as "updatariji_Click" builds the dialog on the stack and blocks until it
 * is closed.
 */
#include "app/update_log.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cad/automation/session.h"

namespace varnoth {

const std::array<UpdateLogRow, 9> UpdateLog = {{
    {"2009年3月", "完善线型坐标的提取和界址点坐标处理"},
    {"2009年6月", "编写坐标转换参数求取和计算"},
    {"2009年8月", "完善界址点坐标表模板的自动生成[上传新版]"},
    {"2009年9月", "完善工程制图的图框模板自动生成"},
    {"2009年10月", "增加CASS制图系统宗地四至批量修改"},
    {"2009年11月", "增加CASS制图系统宗地属性的检查"},
    {"2009年12月", "完善CASS图形数据质量控制"},
    {"2010年01月", "增加部份CASS制图宗地检查功能"},
    {"2010年03月", "优化制作临时块和插入块的功能"},
}};

namespace {
// Passes the view's length explicitly, so the text need not end in a null byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

RIZHI::RIZHI(QWidget *parent) : QDialog(parent) {
  setObjectName("RIZHI");
  setWindowTitle("更新日志");
  setModal(true);
  resize(520, 320);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QTreeWidget(this);
  list_->setObjectName("ListView1");
  list_->setRootIsDecorated(false);
  list_->setColumnCount(2);
  list_->setHeaderLabels({"更新时间", "更新内容描述"});
  list_->header()->resizeSection(0, 110);
  // Each item is given the list as its parent, which appends it as a top-level row in array order
  // and leaves it owned by the list.
  for (const auto &row : UpdateLog) {
    new QTreeWidgetItem(list_, {Q(row.date), Q(row.change)});
  }
  new QTreeWidgetItem(list_, {QString(), QString()});  // the closing empty row
  layout->addWidget(list_, 1);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setSizeGripEnabled(false);
  statusBar_->addWidget(new QLabel("Varnoth"));
  statusBar_->addWidget(new QLabel("最新版本请向本单位的软件管理员索取"), 1);
  layout->addWidget(statusBar_);
}

// The session is not used; exec() returns only once the dialog closes.
void updatariji_Click(Session &) {
  RIZHI log;
  log.exec();
}

void RegisterUpdateLog(CommandRegistry &registry) {
  // The registry's int argument is ignored.
  registry.add("updatariji_Click", [](Session &s, int) { updatariji_Click(s); });
}

}  // namespace varnoth
