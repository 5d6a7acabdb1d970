#include "cad/view/text_fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "cad/view/drawing_view.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {

// Font names (file stems or families, upper case) and the faces that stand
// for them, nearest first. A name not in the table is looked for as an
// installed family of its own; SHX fonts not in it draw in the sans face.
struct FontRow {
  const char *names;  // '|'-separated
  const char *faces;  // '|'-separated, nearest first
};
constexpr FontRow kFontTable[] = {
    // Song (Ming) faces: the serif CJK face.
    {"SIMSUN|NSIMSUN|宋体|新宋体|SONGTI|STSONG|HZFS0|FS|SONG",
     "SimSun|Noto Serif CJK SC|AR PL UMing CN|Noto Sans CJK SC"},
    // Fangsong: the survey office's note face; serif CJK is the nearest.
    {"SIMFANG|仿宋|仿宋_GB2312|FANGSONG|HZFS|HZFSO|FS64F|FSDB_E|HZTXTFS",
     "FangSong|Noto Serif CJK SC|AR PL UMing CN|Noto Sans CJK SC"},
    {"SIMKAI|楷体|楷体_GB2312|KAITI|HZKT|KT64F", "KaiTi|AR PL UKai CN|Noto Serif CJK SC"},
    {"SIMHEI|黑体|HEITI|HZHEI|HT64S|MSYH|微软雅黑|MICROSOFT YAHEI",
     "SimHei|Noto Sans CJK SC|WenQuanYi Micro Hei"},
    // SHX line fonts and their Chinese big fonts: a plain sans CJK face.
    {"TXT|HZTXT|HZTXT1|HZTXTW|SIMPLEX|ROMANS|ROMAND|ROMANC|ISOCP|ISOCT|GBENOR|GBEITC|GBCBIG|"
     "TSSDENG|TSSDCHN|CHINESET|MONOTXT|SCRIPTS|COMPLEX|ITALIC",
     "Noto Sans CJK SC|WenQuanYi Micro Hei|Noto Sans Mono CJK SC"},
    {"ARIAL|ARIALN|TAHOMA|VERDANA|CALIBRI", "Arial|Liberation Sans|DejaVu Sans"},
    {"TIMES|TIMES NEW ROMAN|GEORGIA|CAMBRIA", "Times New Roman|Liberation Serif|DejaVu Serif"},
    {"COUR|COURIER NEW|CONSOLAS", "Courier New|Liberation Mono|DejaVu Sans Mono"},
};

// The stem of a font file name, upper case: "C:\\fonts\\SimSun.ttc" gives
// "SIMSUN".
std::string Stem(std::string name) {
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name = name.substr(slash + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    std::string ext = UpperAscii(name.substr(dot));
    if (ext == ".SHX" || ext == ".TTF" || ext == ".TTC" || ext == ".OTF") name.resize(dot);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return UpperAscii(name);
}

QString FirstInstalled(const QString &faces) {
  static const QStringList have = QFontDatabase::families();
  for (const QString &f : faces.split('|'))
    if (have.contains(f, Qt::CaseInsensitive)) return f;
  return {};
}

QString Lookup(const std::string &stem) {
  static std::mutex lock;
  static std::unordered_map<std::string, QString> cache;
  std::lock_guard<std::mutex> g(lock);
  if (auto it = cache.find(stem); it != cache.end()) return it->second;
  QString family;
  for (const FontRow &row : kFontTable) {
    const QStringList names = QString::fromUtf8(row.names).split('|');
    if (names.contains(QString::fromStdString(stem))) {
      family = FirstInstalled(QString::fromUtf8(row.faces));
      break;
    }
  }
  if (family.isEmpty() && !stem.empty()) family = FirstInstalled(QString::fromStdString(stem));
  cache.emplace(stem, family);
  return family;
}

}  // namespace

QString FontFamilyForStyle(const std::string &fontFile, const std::string &bigFontFile) {
  const std::string font = Stem(fontFile), big = Stem(bigFontFile);
  // A Chinese big font decides the face of the text's Chinese characters,
  // which a survey drawing's notes mostly are.
  for (const std::string &name : {big, font}) {
    if (name.empty()) continue;
    QString f = Lookup(name);
    if (!f.isEmpty()) return f;
  }
  return drawingFontFamily();
}

QString FontFamilyForFiles(const QString &fontFiles) {
  if (fontFiles.isEmpty()) return {};
  const qsizetype bar = fontFiles.indexOf('|');
  return FontFamilyForStyle(fontFiles.left(bar).toStdString(),
                            bar < 0 ? std::string() : fontFiles.mid(bar + 1).toStdString());
}

QString FontFamilyForName(const std::string &name) { return FontFamilyForStyle(name, {}); }

const FontScale &FontScaleOf(const QString &family) {
  static std::mutex lock;
  static std::map<QString, FontScale> known;
  std::lock_guard<std::mutex> hold(lock);
  auto it = known.find(family);
  if (it != known.end()) return it->second;
  QFont font(family);
  font.setPixelSize(1000);
  font.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF fm(font);
  double cap = fm.capHeight();
  if (!(cap > 0)) cap = -fm.tightBoundingRect(QStringLiteral("H")).top();
  FontScale scale;
  // A face without a sound height of its capitals keeps the em of the wide characters.
  if (cap > 200 && cap < 1000) scale.narrow = 1000 / cap;
  return known.emplace(family, scale).first->second;
}

namespace {

// The advances of a family's characters in text heights, each measured once, at the pixel
// sizes the painter lays texts out at (a text height of 100 pixels).
class Advances {
 public:
  explicit Advances(const QString &family) : scale_(FontScaleOf(family)) {
    for (std::atomic<float> &a : known_) a.store(-1, std::memory_order_relaxed);
    for (int wide = 0; wide < 2; ++wide) {
      QFont &f = fonts_[std::size_t(wide)];
      f.setFamily(family);
      f.setPixelSize(std::max(
          1, static_cast<int>(std::lround(kUnitPx * (wide ? scale_.wide : scale_.narrow)))));
      f.setHintingPreference(QFont::PreferNoHinting);
    }
  }

  double of(char32_t c) {
    if (c >= known_.size()) return measure(c);
    float a = known_[c].load(std::memory_order_relaxed);
    if (a < 0) {
      a = measure(c);
      known_[c].store(a, std::memory_order_relaxed);
    }
    return a;
  }

 private:
  static constexpr double kUnitPx = 100;

  float measure(char32_t c) {
    std::lock_guard<std::mutex> hold(lock_);
    const QFontMetricsF fm(fonts_[geom::full_width(static_cast<int>(c)) ? 1 : 0]);
    return static_cast<float>(fm.horizontalAdvance(QString::fromUcs4(&c, 1)) / kUnitPx);
  }

  const FontScale scale_;
  std::mutex lock_;
  std::array<QFont, 2> fonts_;
  std::array<std::atomic<float>, 0x10000> known_;
};

Advances &AdvancesOf(std::string_view fontFiles) {
  static std::mutex lock;
  static std::unordered_map<std::string, Advances *> byFiles;
  static std::map<QString, std::unique_ptr<Advances>> byFamily;
  // A layout measures its pieces with one style's files after another.
  thread_local std::string lastFiles;
  thread_local Advances *last = nullptr;
  if (last && lastFiles == fontFiles) return *last;
  std::lock_guard<std::mutex> hold(lock);
  const std::string key(fontFiles);
  auto it = byFiles.find(key);
  if (it == byFiles.end()) {
    QString family = FontFamilyForFiles(QString::fromStdString(key));
    if (family.isEmpty()) family = drawingFontFamily();
    std::unique_ptr<Advances> &a = byFamily[family];
    if (!a) a = std::make_unique<Advances>(family);
    it = byFiles.emplace(key, a.get()).first;
  }
  lastFiles = key;
  last = it->second;
  return *last;
}

// Fonts are measured where the program shows or prints drawings (a GUI application runs).
bool FontsAtHand() {
  static std::atomic<int> known{-1};
  int k = known.load(std::memory_order_relaxed);
  if (k < 0) {
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app) return false;
    k = app->inherits("QGuiApplication") ? 1 : 0;
    known.store(k, std::memory_order_relaxed);
  }
  return k == 1;
}

[[maybe_unused]] const bool kMeasureInstalled = (geom::set_text_measure(&TextAdvanceUnits), true);

}  // namespace

double TextAdvanceUnits(std::string_view utf8, std::string_view fontFiles) {
  if (!FontsAtHand()) return geom::text_width_units(utf8);
  Advances &a = AdvancesOf(fontFiles);
  double units = 0;
  geom::for_each_shown_char(utf8, [&](char32_t c) { units += a.of(c); });
  return units;
}

}  // namespace varnoth::cad
