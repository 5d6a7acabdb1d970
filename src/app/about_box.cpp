#include "app/about_box.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

#include "cad/automation/session.h"
#include "common/guarded_connect.h"
#include "common/lunar.h"
#include "common/ui.h"

namespace varnoth {

const std::array<AcadRelease, 14> AcadReleaseTable = {{
    {"SOFTWARE\\Autodesk\\AutoCAD\\R15.0\\ACAD-1:804", "2002中文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R15.0\\ACAD-1:409", "2002英文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R16.0\\ACAD-201:804", "2004中文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R16.0\\ACAD-201:409", "2004英文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R16.1\\ACAD-301:804", "2005中文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R16.1\\ACAD-301:409", "2005英文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:804", "2006中文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:409", "2006英文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R17.0\\ACAD-5001:804", "2007中文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R17.0\\ACAD-5001:409", "2007英文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R17.1\\ACAD-6001:804", "2008中文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R17.1\\ACAD-6001:409", "2008英文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R17.2\\ACAD-7001:804", "2009中文版"},
    {"SOFTWARE\\Autodesk\\AutoCAD\\R17.2\\ACAD-7001:409", "2009英文版"},
}};

const char *const kCompatibilityNote =
    "  图形操作支持以Autocad为平台的南方CASS成图系统及AutoCAD系统本身。由于程序是基于AutoCAD2002"
    "为开发基础,在其它版本的AutoCAD系统中可能存在兼容性问题,个别的操作可能引至错误,敬请注意！";

const char *const kMakerContact = "Varnoth 开发组\r请通过贵单位的技术支持人员与我们联系。";

bool AcadInstalled(std::string_view) { return false; }

std::string AcadReleaseListText(const std::function<bool(std::string_view)> &installed) {
  std::string text = "你的计算机中已安装的\rAutoCAD版本有：\r";
  int n = 0;
  for (const auto &release : AcadReleaseTable) {
    if (!installed(release.key)) continue;
    text += std::to_string(++n) + "： " + std::string(release.name) + "\r";
  }
  return text;
}

std::string AboutDateText(std::chrono::year_month_day today) {
  char date[16];
  std::snprintf(date, sizeof date, "%02u-%02u-%04d", static_cast<unsigned>(today.month()),
                static_cast<unsigned>(today.day()), static_cast<int>(today.year()));
  return std::string("当前日期：\r\n") + date + "\r\n" + LunarDateText(today);
}

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

QString DisplayLines(const std::string &s) {
  QString t = Q(s);
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

// The three pictures of the box, drawn here: a map sheet with contours, the
// program's mark (a survey target), a drafting triangle over a grid.
QPixmap AboutPicture(int index) {
  QPixmap pm(72, 72);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(4, 4, 64, 64);
  if (index == 0) {
    p.setPen(QPen(QColor(0x40, 0x60, 0x80), 1.5));
    p.setBrush(QColor(0xF4, 0xF1, 0xE4));
    p.drawRoundedRect(r, 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xA0, 0x6A, 0x30), 1.2));
    for (int k = 0; k < 4; ++k) {
      double s = 8 + k * 6;
      p.drawEllipse(QPointF(40, 38), s * 1.3, s);
    }
    p.setPen(QPen(QColor(0x30, 0x70, 0xC0), 2));
    QPainterPath river;
    river.moveTo(6, 58);
    river.cubicTo(20, 50, 26, 66, 66, 54);
    p.drawPath(river);
  } else if (index == 1) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x4E, 0x79));
    p.drawEllipse(r);
    p.setBrush(Qt::white);
    QPainterPath quarter;
    quarter.moveTo(36, 36);
    quarter.arcTo(QRectF(12, 12, 48, 48), 90, 90);
    quarter.closeSubpath();
    p.drawPath(quarter);
    quarter = QPainterPath();
    quarter.moveTo(36, 36);
    quarter.arcTo(QRectF(12, 12, 48, 48), 270, 90);
    quarter.closeSubpath();
    p.drawPath(quarter);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(12, 12, 48, 48));
  } else {
    p.setPen(QPen(QColor(0xC8, 0xD0, 0xD8), 1));
    for (int x = 8; x <= 64; x += 8) p.drawLine(x, 6, x, 66);
    for (int y = 8; y <= 64; y += 8) p.drawLine(6, y, 66, y);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    p.setBrush(QColor(0xE0, 0x40, 0x30, 0xC0));
    QPolygonF tri;
    tri << QPointF(10, 62) << QPointF(62, 62) << QPointF(10, 14);
    p.drawPolygon(tri);
    p.setBrush(Qt::white);
    QPolygonF hole;
    hole << QPointF(18, 54) << QPointF(40, 54) << QPointF(18, 33);
    p.drawPolygon(hole);
  }
  return pm;
}

}  // namespace

Form2::Form2(UiServices &ui, QWidget *parent, std::chrono::year_month_day today)
    : QDialog(parent), ui_(ui) {
  setObjectName("Form2");
  setWindowTitle("关于");
  setModal(true);
  setFixedSize(460, 300);
  setStyleSheet("QDialog#Form2 { background: white; }");

  label1_6_ = new QLabel("Varnoth", this);
  label1_6_->setObjectName("Label1_6");
  QFont titleFont = label1_6_->font();
  titleFont.setPointSize(20);
  titleFont.setBold(true);
  label1_6_->setFont(titleFont);
  label1_6_->setStyleSheet("color: #1F4E79;");
  label1_6_->adjustSize();
  label1_6_->move(width(), 12);

  for (int i = 0; i < 3; ++i) {
    picture1_[i] = new QLabel(this);
    picture1_[i]->setObjectName(QString("Picture1_%1").arg(i));
    picture1_[i]->setPixmap(AboutPicture(i));
    picture1_[i]->setGeometry(20 + i * 84, 60, 72, 72);
    picture1_[i]->installEventFilter(this);
  }
  picture1_[0]->setToolTip("南方CASS数字化成图系统");
  picture1_[2]->setToolTip("AutoCAD 2000平台");
  picture1_[1]->setCursor(Qt::PointingHandCursor);

  label2_ = new QLabel(this);
  label2_->setObjectName("Label2");
  label2_->setText(DisplayLines(AboutDateText(today)));
  label2_->setGeometry(280, 60, 170, 72);

  label1_7_ = new QLabel(this);
  label1_7_->setObjectName("Label1_7");
  label1_7_->setText(kCompatibilityNote);
  label1_7_->setWordWrap(true);
  label1_7_->setGeometry(20, 145, 420, 90);

  const char *captions[] = {"电子函件", "确 定", "AutoCAD版本信息"};
  const int lefts[] = {20, 190, 300};
  for (int i = 0; i < 3; ++i) {
    label3_[i] = new QLabel(captions[i], this);
    label3_[i]->setObjectName(QString("Label3_%1").arg(i));
    label3_[i]->setCursor(Qt::PointingHandCursor);
    label3_[i]->setStyleSheet("color: #1F4E79; text-decoration: underline;");
    label3_[i]->setGeometry(lefts[i], 255, 140, 24);
    label3_[i]->installEventFilter(this);
  }

  timer1_ = new QTimer(this);
  timer1_->setInterval(100);
  GuardedConnect(timer1_, &QTimer::timeout, this, &Form2::scrollTitle);
  timer1_->start();
}

std::chrono::year_month_day Form2::Today() {
  // The calendar date where the user is, not the UTC date.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::chrono::year{local.tm_year + 1900} /
         std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
         std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

void Form2::scrollTitle() {
  // 15 twips: one pixel at the usual 96 dots per inch.
  int x = label1_6_->x() - 1;
  if (x <= -label1_6_->width()) x = width();
  label1_6_->move(x, label1_6_->y());
}

bool Form2::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (int i = 0; i < 3; ++i) {
      if (watched == label3_[i]) {
        RunAction(this, label3_[i], [&] { labelClicked(i); });
        return true;
      }
    }
    if (watched == picture1_[1]) {
      ui_.messageBox(kMakerContact, "联系", MsgIcon::Exclamation);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void Form2::mousePressEvent(QMouseEvent *event) {
  // The box is moved by dragging its background.
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  QDialog::mousePressEvent(event);
}

void Form2::labelClicked(int index) {
  switch (index) {
    case 0:
      ui_.messageBox(std::string("联系：\r\r") + kMakerContact, "电子邮件", MsgIcon::Exclamation);
      break;
    case 1:
      accept();
      break;
    default:
      ui_.messageBox(AcadReleaseListText(AcadInstalled), "信息", MsgIcon::Exclamation);
      break;
  }
}

void guanyu_Click(Session &session) {
  Form2 box(session.ui);
  box.exec();
}

void RegisterAboutBox(CommandRegistry &registry) {
  registry.add("guanyu_Click", [](Session &s, int) { guanyu_Click(s); });
}

}  // namespace varnoth
