#pragma once

// The about box Form2 "关于": the scrolling product name, today's date with its
// lunar date, the compatibility note, the contact texts and the list of
// installed AutoCAD releases.

#include <QDialog>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QTimer;

namespace varnoth {

class Session;
class CommandRegistry;
class UiServices;

struct AcadRelease {
  std::string_view key;   // the product key the release registers
  std::string_view name;  // as the list shows it
};
extern const std::array<AcadRelease, 14> AcadReleaseTable;

// Whether the release of a product key is installed. There is no registry
// of AutoCAD installs here, so the answer is always no.
bool AcadInstalled(std::string_view key);

// The text of the release list: two heading lines, then one numbered line
// per installed release ("1： 2004中文版").
std::string AcadReleaseListText(const std::function<bool(std::string_view)> &installed);

// The date text of the box: "当前日期：", CR LF, mm-dd-yyyy, CR LF, the lunar date.
std::string AboutDateText(std::chrono::year_month_day today);

extern const char *const kCompatibilityNote;
extern const char *const kMakerContact;

class Form2 : public QDialog {
  Q_OBJECT

 public:
  explicit Form2(UiServices &ui, QWidget *parent = nullptr,
                 std::chrono::year_month_day today = Today());

  static std::chrono::year_month_day Today();

  QLabel *titleLabel() const { return label1_6_; }
  QLabel *dateLabel() const { return label2_; }
  QLabel *noteLabel() const { return label1_7_; }
  QLabel *label3(int index) const { return label3_[index]; }
  QLabel *picture1(int index) const { return picture1_[index]; }
  QTimer *timer1() const { return timer1_; }

  // One tick of the title's scroll.
  void scrollTitle();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  void labelClicked(int index);

  UiServices &ui_;
  QLabel *label1_6_ = nullptr;
  QLabel *label1_7_ = nullptr;
  QLabel *label2_ = nullptr;
  std::array<QLabel *, 3> label3_{};
  std::array<QLabel *, 3> picture1_{};
  QTimer *timer1_ = nullptr;
};

// 关于 > 关于..: the about box, modal.
void guanyu_Click(Session &session);
void RegisterAboutBox(CommandRegistry &registry);

}  // namespace varnoth
