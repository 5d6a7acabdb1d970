#include "cad/view/text_fonts.h"

#include <QFontDatabase>
#include <QStringList>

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

}  // namespace varnoth::cad
