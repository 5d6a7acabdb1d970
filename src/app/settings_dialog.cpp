#include "app/settings_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "cad/automation/session.h"
#include "common/fields.h"
#include "common/guarded_connect.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth {

const char *const kSetingLoadError = "记录文件被破坏或磁盘写保护！\r请重新启动该程序修复记录文件。";

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }

struct LoadStep {
  int box;
  const char *key;
};
// The order in which the boxes are loaded.
constexpr LoadStep kLoadOrder[] = {
    {1, "Hellodxfilesavepath="},
    {4, "QW_PM="},
    {5, "QW_GC="},
    {0, "Dxxc_pm="},
    {13, "Dxxc_gc="},
    {14, "CASSPATH="},
    {6, "已知点成果="},
    {7, "dx_sj_savepath="},
    {8, "danwei="},
    {9, "gongcheng="},
    {12, "zbxt="},
    {11, "gcxt="},
    {10, "zyjd="},
};
// The order in which OK stores them (the project folder goes into two keys).
constexpr LoadStep kStoreOrder[] = {
    {1, "MydxfileSavepath="},
    {14, "CASSPATH="},
    {1, "Hellodxfilesavepath="},
    {4, "QW_PM="},
    {5, "QW_GC="},
    {0, "Dxxc_pm="},
    {13, "Dxxc_gc="},
    {6, "已知点成果="},
    {7, "dx_sj_savepath="},
    {8, "danwei="},
    {9, "gongcheng="},
    {12, "zbxt="},
    {11, "gcxt="},
    {10, "zyjd="},
};

constexpr int kSliderMin = 10;
constexpr int kSliderMax = 25;

}  // namespace

long long RoundHalfEven(double v) {
  double f = std::floor(v);
  double diff = v - f;
  if (diff > 0.5) return static_cast<long long>(f) + 1;
  if (diff < 0.5) return static_cast<long long>(f);
  long long n = static_cast<long long>(f);
  return (n % 2 == 0) ? n : n + 1;
}

SetingState InitialSetingState() {
  SetingState s;
  s.text[9] = "惠州市惠阳区1:500数字化地形测量";
  s.text[8] = "Orlanthe";
  s.text[12] = "1980西安坐标系";
  s.text[11] = "1985国家高程基准";
  s.text[10] = "东经114度30分";
  s.transparent = true;
  s.slider = kSliderMin;
  s.option = 0;
  return s;
}

SetingState LoadSetingState(const std::function<std::string(std::string_view)> &get) {
  SetingState s = InitialSetingState();
  try {
    for (const auto &step : kLoadOrder) {
      s.text[step.box] = get(step.key);
      s.loaded[step.box] = true;
    }
    const std::string flag = get("是否透明");
    s.translucencyLoaded = true;
    if (flag == "1") {
      auto value = TryReadNumber(get("透明值"));
      if (!value) throw TypeMismatchError();
      long long pos = RoundHalfEven(*value);
      if (pos < kSliderMin || pos > kSliderMax) throw OverflowError();
      s.slider = static_cast<int>(pos);
      s.transparent = true;
    } else {
      s.transparent = false;
    }
  } catch (const std::exception &) {
    s.failed = true;
  }
  return s;
}

std::vector<std::pair<std::string, std::string>> SetingStoreList(const SetingState &atOpening,
                                                                 const SetingState &shown) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto &step : kStoreOrder) {
    bool keep = atOpening.loaded[step.box] || shown.text[step.box] != atOpening.text[step.box];
    if (keep) out.emplace_back(step.key, TrimBlanks(shown.text[step.box]));
  }
  bool translucencyChanged =
      shown.transparent != atOpening.transparent || shown.slider != atOpening.slider;
  if (atOpening.translucencyLoaded || translucencyChanged) {
    if (shown.transparent) {
      out.emplace_back("是否透明", "1");
      out.emplace_back("透明值", PlainNumber(static_cast<double>(shown.slider)));
    } else {
      out.emplace_back("是否透明", "0");
      out.emplace_back("透明值", "25");
    }
  }
  return out;
}

std::optional<SetingRangeError> CheckSetingRanges(const SetingState &shown) {
  struct Range {
    int box;
    const char *name;
    double low, high;
    bool whole;
  };
  static const Range kRanges[] = {{4, "平面取位", 0, 9, true},
                                  {5, "高程取位", 0, 9, true},
                                  {0, "自定义导线限差值P", 0, 3600, false},
                                  {13, "自定义导线限差值M", 0, 10, false}};
  for (const Range &r : kRanges) {
    const std::string text = TrimBlanks(shown.text[r.box]);
    if (text.empty()) continue;
    const auto v = ReadNumberOrNone(text);
    const bool sound = v && *v >= r.low && *v <= r.high && (!r.whole || *v == std::floor(*v));
    if (sound) continue;
    return SetingRangeError{r.box, std::string(r.name) + "应为" + PlainNumber(r.low) + "到" +
                                       PlainNumber(r.high) + "之间的" + (r.whole ? "整数" : "数") +
                                       "，“" + text + "”不能使用！"};
  }
  return std::nullopt;
}

std::string FloatMenuSelectorFor(int option) { return option == 1 ? "1" : option == 2 ? "2" : "0"; }

// --- the dialog ----------------------------------------------------------------

seting::seting(CsSet &settings, UiServices &ui, std::string &floatMenuSelector, QWidget *parent)
    : QDialog(parent), settings_(settings), ui_(ui), floatMenuSelector_(floatMenuSelector) {
  setObjectName("seting");
  setWindowTitle("参数设定");
  setModal(true);
  build();
  showState(InitialSetingState());
  atOpening_ = LoadSetingState([this](std::string_view key) { return settings_.GetCsSet(key); });
  if (atOpening_.failed) ui_.messageBox(kSetingLoadError, "错误", MsgIcon::Stop);
  showState(atOpening_);
  tabStrip1_->setCurrentIndex(0);  // 系统设定
}

void seting::build() {
  auto *root = new QVBoxLayout(this);
  tabStrip1_ = new QTabWidget(this);
  tabStrip1_->setObjectName("TabStrip1");
  root->addWidget(tabStrip1_);

  for (int i = 0; i < kSetingBoxSlots; ++i) {
    if (i == 2 || i == 3) continue;
    text28_[i] = new QLineEdit(this);
    text28_[i]->setObjectName(QString("Text28_%1").arg(i));
    GuardedConnect(text28_[i], &QLineEdit::textChanged, this, [this] { updateTooltips(); });
  }
  text28_[0]->setToolTip("城市测量规范：一级图根P=24;二级图根P=40、N为测站数");
  text28_[13]->setToolTip("规范规定：8秒导线为0.05;图根导线为0.1");

  // Tab 系统设定 (Frame1 index 2)
  auto *frame2 = new QWidget;
  frame2->setObjectName("Frame1_2");
  {
    auto *lay = new QVBoxLayout(frame2);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel("浮动条是否透明"));
    check1_ = new QCheckBox;
    check1_->setObjectName("Check1_0");
    row->addWidget(check1_);
    slider1_ = new QSlider(Qt::Horizontal);
    slider1_->setObjectName("Slider1");
    slider1_->setRange(kSliderMin, kSliderMax);
    slider1_->setSingleStep(1);
    slider1_->setPageStep(5);
    slider1_->setTickPosition(QSlider::NoTicks);
    slider1_->setValue(kSliderMin);
    row->addWidget(slider1_, 1);
    lay->addLayout(row);
    GuardedConnect(check1_, &QCheckBox::toggled, slider1_, &QSlider::setEnabled);

    auto *group = new QGroupBox("浮动条主显示:");
    auto *glay = new QHBoxLayout(group);
    const char *captions[] = {"CASS开发", "工程内业", "工    具"};
    for (int i = 0; i < 3; ++i) {
      option3_[i] = new QRadioButton(captions[i]);
      option3_[i]->setObjectName(QString("Option3_%1").arg(i));
      glay->addWidget(option3_[i]);
    }
    lay->addWidget(group);
    lay->addStretch(1);
  }

  auto browse = [this](const char *name) {
    auto *b = new QPushButton("浏览", this);
    b->setObjectName(name);
    return b;
  };
  command61_ = browse("Command61");
  comd1_ = browse("Comd1");
  command65_ = browse("Command65");
  command66_ = browse("Command66");
  GuardedConnect(command61_, &QPushButton::clicked, this, [this] { pickFolderInto(1); });
  GuardedConnect(comd1_, &QPushButton::clicked, this, [this] { pickFolderInto(14); });
  GuardedConnect(command66_, &QPushButton::clicked, this, [this] { pickFolderInto(7); });
  GuardedConnect(command65_, &QPushButton::clicked, this, [this] { pickKnownPointFile(); });

  // Tab 项目处理 (Frame1 index 0)
  auto *frame0 = new QWidget;
  frame0->setObjectName("Frame1_0");
  {
    auto *grid = new QGridLayout(frame0);
    int row = 0;
    auto line = [&](const char *label, int box, QPushButton *button) {
      grid->addWidget(new QLabel(label), row, 0);
      grid->addWidget(text28_[box], row, 1, 1, button ? 1 : 3);
      if (button) grid->addWidget(button, row, 2);
      ++row;
    };
    line("项目工作目录", 1, command61_);
    // A row of two boxes with a caption between them.
    auto pair = [&](const char *label, int first, const char *middle, int second) {
      grid->addWidget(new QLabel(label), row, 0);
      auto *boxes = new QHBoxLayout;
      boxes->addWidget(text28_[first]);
      boxes->addWidget(new QLabel(middle));
      boxes->addWidget(text28_[second]);
      grid->addLayout(boxes, row++, 1, 1, 3);
    };
    line("CASS安装路径", 14, comd1_);
    pair("成果位数 平面取位", 4, "高程取位", 5);
    line("已知点成果的文件名", 6, command65_);
    line("导线数据保存目录", 7, command66_);
    pair("自定义导线限差值 P*(Sqr(N)  P=", 0, "Mh*Sqr(N) M=", 13);
    grid->setRowStretch(row, 1);
  }

  // Tab 其它设定 (Frame1 index 1)
  auto *frame1 = new QWidget;
  frame1->setObjectName("Frame1_1");
  {
    auto *grid = new QGridLayout(frame1);
    struct {
      const char *label;
      int box;
    } rows[] = {{"工程名称：", 9},
                {"作业单位：", 8},
                {"坐标系统：", 12},
                {"高程系统：", 11},
                {"中央经度：", 10}};
    int r = 0;
    for (const auto &row : rows) {
      grid->addWidget(new QLabel(row.label), r, 0);
      grid->addWidget(text28_[row.box], r, 1);
      ++r;
    }
    grid->setRowStretch(r, 1);
  }

  tabStrip1_->addTab(frame2, "系统设定");
  tabStrip1_->addTab(frame0, "项目处理");
  tabStrip1_->addTab(frame1, "其它设定");

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  command62_[0] = new QPushButton("确定&D", this);
  command62_[0]->setObjectName("Command62_0");
  command62_[1] = new QPushButton("取消&C", this);
  command62_[1]->setObjectName("Command62_1");
  buttons->addWidget(command62_[0]);
  buttons->addWidget(command62_[1]);
  root->addLayout(buttons);
  GuardedConnect(command62_[0], &QPushButton::clicked, this, [this] { ok(); });
  GuardedConnect(command62_[1], &QPushButton::clicked, this, &QDialog::reject);
}

void seting::showState(const SetingState &state) {
  for (int i = 0; i < kSetingBoxSlots; ++i) {
    if (text28_[i]) text28_[i]->setText(Q(state.text[i]));
  }
  check1_->setChecked(state.transparent);
  slider1_->setValue(state.slider);
  slider1_->setEnabled(state.transparent);
  option3_[state.option]->setChecked(true);
  updateTooltips();
}

SetingState seting::shownState() const {
  SetingState s = atOpening_;
  for (int i = 0; i < kSetingBoxSlots; ++i) {
    if (text28_[i]) s.text[i] = S(text28_[i]->text());
  }
  s.transparent = check1_->isChecked();
  s.slider = slider1_->value();
  for (int i = 0; i < 3; ++i) {
    if (option3_[i]->isChecked()) s.option = i;
  }
  return s;
}

void seting::updateTooltips() {
  for (int box : {7, 1, 6}) text28_[box]->setToolTip(text28_[box]->text());
}

void seting::pickFolderInto(int box) {
  std::string folder = ui_.pickFolder("请选择目录");
  if (!folder.empty()) text28_[box]->setText(Q(folder));
}

void seting::pickKnownPointFile() {
  FileDialogRequest request;
  request.title = "已知点成果表文件";
  request.filter = "Txt fileS(*.txt)|*.txt";
  std::vector<std::string> chosen;
  try {
    chosen = ui_.fileDialog(request);
  } catch (const std::exception &) {
    return;
  }
  if (!chosen.empty()) text28_[6]->setText(Q(chosen.front()));
}

void seting::ok() {
  SetingState shown = shownState();
  // A number out of its range is refused: the dialog stays open on its box.
  if (const auto bad = CheckSetingRanges(shown)) {
    ui_.messageBox(bad->message, "参数设定", MsgIcon::Exclamation);
    tabStrip1_->setCurrentIndex(1);  // 项目处理
    text28_[bad->box]->setFocus();
    text28_[bad->box]->selectAll();
    return;
  }
  try {
    for (const auto &[key, value] : SetingStoreList(atOpening_, shown)) {
      settings_.SaveCsSet(key, value);
    }
  } catch (const std::exception &) {
    ui_.messageBox(kSetingLoadError, "错误", MsgIcon::Stop);
  }
  floatMenuSelector_ = FloatMenuSelectorFor(shown.option);
  accept();
}

void systemset_Click(Session &session) {
  seting dialog(session.settings, session.ui, session.FloatMenuSelector);
  dialog.exec();
}

void RegisterSetingDialog(CommandRegistry &registry) {
  registry.add("systemset_Click", [](Session &s, int) { systemset_Click(s); });
}

}  // namespace varnoth
