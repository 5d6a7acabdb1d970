#pragma once

// The settings dialog seting "参数设定": edits the settings store and chooses the
// floating bar's main pop-up menu. The loading and storing rules are plain
// functions (SetingState); the dialog class only shows them.

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace varnoth {

class CsSet;
class UiServices;
class Session;
class CommandRegistry;

// Indices of the dialog's text boxes (the Text28 control array; 2 and 3 are unused).
inline constexpr int kSetingBoxSlots = 15;

struct SetingState {
  std::array<std::string, kSetingBoxSlots> text;  // by box index
  std::array<bool, kSetingBoxSlots> loaded{};     // the box shows the stored value
  bool transparent = true;                        // check box "浮动条是否透明"
  int slider = 10;                                // 10 .. 25
  bool translucencyLoaded = false;                // the check box and slider show the store
  int option = 0;                                 // 0 CASS开发, 1 工程内业, 2 工    具
  bool failed = false;                            // loading stopped at a failure
};

// The texts the boxes are created with, before loading.
SetingState InitialSetingState();

// Fills a state from the store, in the dialog's order of keys. `get` reads a
// key and may throw; the first failure (also a "透明值" that is no number or
// rounds outside 10..25 while "是否透明" is "1") stops the loading and sets
// `failed`: what was loaded before stays, the rest keeps its initial text.
SetingState LoadSetingState(const std::function<std::string(std::string_view)> &get);

// The key/value pairs that OK stores, in order, given the state at opening
// and the state shown now. Texts are trimmed of blanks. A box whose value
// was not loaded from the store and that the user left unchanged is not
// stored, so a failed load never writes the boxes' initial texts over the
// stored settings; the same holds for the translucency pair.
std::vector<std::pair<std::string, std::string>> SetingStoreList(const SetingState &atOpening,
                                                                 const SetingState &shown);

// The first numeric box whose text is out of its range, and the message that
// says so; nullopt when every one is sound. An empty box passes (it stores
// an empty value). The decimals of coordinates and heights are whole
// numbers 0 to 9, the custom grade's P 0 to 3600 seconds and M 0 to 10.
struct SetingRangeError {
  int box;
  std::string message;
};
std::optional<SetingRangeError> CheckSetingRanges(const SetingState &shown);

// The floating bar's menu selector for an option index: "0", "1" or "2".
std::string FloatMenuSelectorFor(int option);

// Round half to even, as the slider takes a stored number.
long long RoundHalfEven(double v);

// The error message of a failed load (stop icon, title "错误").
extern const char *const kSetingLoadError;

class seting : public QDialog {
  Q_OBJECT

 public:
  // floatMenuSelector is the main window's selector; OK sets it.
  seting(CsSet &settings, UiServices &ui, std::string &floatMenuSelector,
         QWidget *parent = nullptr);

  // The state the controls show now.
  SetingState shownState() const;

  // The controls, for tests.
  QLineEdit *box(int index) const { return text28_[index]; }
  QCheckBox *check1() const { return check1_; }
  QSlider *slider1() const { return slider1_; }
  QRadioButton *option3(int index) const { return option3_[index]; }
  QPushButton *command62(int index) const { return command62_[index]; }
  QTabWidget *tabStrip1() const { return tabStrip1_; }
  QPushButton *command61() const { return command61_; }
  QPushButton *comd1() const { return comd1_; }
  QPushButton *command65() const { return command65_; }
  QPushButton *command66() const { return command66_; }

 private:
  void build();
  void showState(const SetingState &state);
  void pickFolderInto(int box);
  void pickKnownPointFile();
  void updateTooltips();
  void ok();

  CsSet &settings_;
  UiServices &ui_;
  std::string &floatMenuSelector_;
  SetingState atOpening_;

  QTabWidget *tabStrip1_ = nullptr;
  std::array<QLineEdit *, kSetingBoxSlots> text28_{};
  QCheckBox *check1_ = nullptr;
  QSlider *slider1_ = nullptr;
  std::array<QRadioButton *, 3> option3_{};
  std::array<QPushButton *, 2> command62_{};
  QPushButton *command61_ = nullptr;
  QPushButton *comd1_ = nullptr;
  QPushButton *command65_ = nullptr;
  QPushButton *command66_ = nullptr;
};

// 工具 > 参数 设定 (also the icon "参数设定"): the settings dialog, modal.
void systemset_Click(Session &session);
void RegisterSetingDialog(CommandRegistry &registry);

}  // namespace varnoth
