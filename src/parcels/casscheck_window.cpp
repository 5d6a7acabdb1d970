#include "parcels/casscheck_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

#include "cad/automation/session.h"
#include "common/guarded_connect.h"
#include "parcels/parcel_logic.h"
#include "parcels/parcel_widgets.h"

namespace varnoth::parcels {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString &s) { return s.toStdString(); }

struct ButtonText {
  const char *name, *caption, *tip;
};
const ButtonText kCheckButtons[] = {
    {"Command18", "1 线闭合性检查", "检查界址线是否封闭或被裁剪"},
    {"Command19", "2 属性完整性检查", ""},
    {"Command16", "3 检查街道街坊正确性", "用来检查是否有不是本街道街坊的宗地存在"},
    {"Command4", "4 宗地编号为空检查", ""},
    {"Command5", "5 利用类别为空检查", ""},
    {"Command6", "6 权利人为空检查", ""},
    {"Command7", "7 界址等级为空检查", ""},
    {"Command8", "8 预编号为空检查", ""},
    {"Command2", "9 土地证为空检查", ""},
    {"Command9", "10 批准用途为空检查", ""},
    {"Command1", "11 四至为空检查", ""},
    {"Command15", "12登记、审批日期检查", ""},
    {"Command17", "13 输出区号作检查", ""},
};
const ButtonText kOperationButtons[] = {
    {"Command10", "规范土地利用类别属性", "将地类编码变为3位数，修改后需重构宗地。"},
    {"Command13", "宗地编号规范注记", "去除宗地编前面的\"0\"注记"},
    {"Command20", "规范宗地注记", ""},
    {"Command22", "输出宗地附记", ""},
    {"Command23", "输出宗地基本信息", ""},
    {"Command12", "重编宗地号",
     "功能：红线重新编宗地号。首先将全图的界址线变为红色，选择需重编的界址线后，循环选择宗地文字注"
     "记,ESC可退出。"},
    {"Command24", "区分精度等级", ""},
    {"Command11", "输出土地利用类别", "用来检查利用类别是否规范填写"},
};

}  // namespace

CASSCHECK::CASSCHECK(Session &session, std::shared_ptr<CheckWindowState> state, QWidget *parent)
    : QWidget(parent, Qt::Window), session_(session), state_(std::move(state)) {
  setWindowTitle("CASS制图-宗地检查");
  setAttribute(Qt::WA_DeleteOnClose);
  auto make = [this](const ButtonText &b) {
    auto *btn = new QPushButton(b.caption);
    if (*b.tip) btn->setToolTip(b.tip);
    buttons[b.name] = btn;
    const std::string name = b.name;
    GuardedConnect(btn, &QPushButton::clicked, this, [this, name] { press(name); });
    return btn;
  };
  auto *checks = new QGroupBox("质量检查");
  auto *cg = new QGridLayout(checks);
  int i = 0;
  for (const ButtonText &b : kCheckButtons) {
    QPushButton *btn = make(b);
    btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);  // all of one size
    cg->addWidget(btn, i / 3, i % 3);
    ++i;
  }
  for (int c = 0; c < 3; ++c) cg->setColumnStretch(c, 1);
  auto *output = new QGroupBox("输出");
  auto *og = new QGridLayout(output);
  for (int k = 0; k < 24; ++k) {
    auto *r = new QRadioButton(Q(AttributeOptions()[static_cast<std::size_t>(k)].caption));
    if (k == 21 || k == 22)
      r->setToolTip("为空加*号；年月日数据不完整；与证号超10年；月份>12；日>31 时输出");
    if (k == 23)
      r->setToolTip("为空不输出；年月日数据不完整；与证号差70年以上；月份>12；日>31 时输出");
    og->addWidget(r, k / 4, k % 4);
    GuardedConnect(r, &QRadioButton::toggled, this, [this, k](bool on) {
      if (on) state_->Option1 = k;
    });
    Option1.push_back(r);
  }
  Option1[static_cast<std::size_t>(std::clamp(state_->Option1, 0, 23))]->setChecked(true);
  og->addWidget(make({"Command25", "输出指定", ""}), 6, 0, 1, 2);
  og->addWidget(make({"Command3", "输出全部到D:\\", ""}), 6, 2, 1, 2);
  auto *ops = new QGroupBox("操作");
  auto *pg = new QGridLayout(ops);
  i = 0;
  for (const ButtonText &b : kOperationButtons) {
    pg->addWidget(make(b), i / 3, i % 3);
    ++i;
  }
  Text1 = new QLineEdit(Q(state_->Text1));
  GuardedConnect(Text1, &QLineEdit::textChanged, this,
                 [this](const QString &t) { state_->Text1 = S(t); });
  pg->addWidget(Text1, 3, 0, 1, 2);
  pg->addWidget(make({"Command14", "属性查找", "查找宗地属性中的某一值,ESC可退出"}), 3, 2);
  auto *top = new QHBoxLayout;
  top->addWidget(checks);
  top->addWidget(output);
  auto *outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addWidget(ops);
}

void CASSCHECK::press(const std::string &button) {
  std::vector<QPushButton *> all;
  for (auto &[name, b] : buttons) all.push_back(b);
  RunDisabled(this, all, session_, "CASSCHECK." + button + "_Click",
              button == "Command25" ? state_->Option1 : 0);
}

}  // namespace varnoth::parcels
