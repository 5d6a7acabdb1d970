#include "cad/view/mtext_format.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cad/geometry/geom.h"

namespace varnoth::cad {

namespace {

// A number at the start of the value ("2.5x": 2.5), and whether it ends
// in "x" (relative).
double NumberOf(const std::string &v, bool *relative) {
  char *end = nullptr;
  double n = std::strtod(v.c_str(), &end);
  if (relative) *relative = end && (*end == 'x' || *end == 'X');
  return n;
}

class Reader {
 public:
  Reader(const std::string &s, double height, bool continued)
      : s_(s), height_(height > 0 ? height : 1), continued_(continued) {}

  std::vector<MTextRun> run() {
    stack_.push_back(MTextRun{});
    for (i_ = 0; i_ < s_.size();) {
      const char c = s_[i_];
      if (c == '{') {
        flush();
        stack_.push_back(stack_.back());
        ++i_;
      } else if (c == '}') {
        flush();
        if (stack_.size() > 1) stack_.pop_back();
        ++i_;
      } else if (c == '\\' && i_ + 1 < s_.size()) {
        code();
      } else if (c == '\n') {  // a line end kept in the contents
        paragraph();
        ++i_;
      } else if (c == '^' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'I' || s_[i_ + 1] == 'J')) {
        if (s_[i_ + 1] == 'I')
          text_ += '\t';
        else
          paragraph();
        i_ += 2;
      } else {
        text_ += c;
        ++i_;
      }
    }
    flush();
    return paragraphs();
  }

 private:
  MTextRun &look() { return stack_.back(); }

  // The value of a code up to its ';' (or the end).
  std::string value() {
    std::size_t end = s_.find(';', i_);
    if (end == std::string::npos) end = s_.size();
    std::string v = s_.substr(i_, end - i_);
    i_ = end < s_.size() ? end + 1 : end;
    return v;
  }

  void flush() {
    if (text_.empty()) return;
    MTextRun r = look();
    r.text = QString::fromStdString(text_);
    r.stack = 0;
    runs_.push_back(std::move(r));
    text_.clear();
  }

  // A paragraph ends, at a line end or a column break; an empty one holds an empty run.
  void paragraph() {
    flush();
    const std::size_t from = ends_.empty() ? 0 : ends_.back();
    if (runs_.size() == from) runs_.push_back(look());
    ends_.push_back(runs_.size());
  }

  // The runs by paragraph, each paragraph's last run ending it (but the last's), as the
  // layout of the lines counts them: every paragraph holds a line, but for a column continued
  // in a later MTEXT, the empty last paragraph its last line end opens.
  std::vector<MTextRun> paragraphs() {
    std::vector<MTextRun> out;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= ends_.size(); ++k) {
      const bool last = k == ends_.size();
      const std::size_t to = last ? runs_.size() : ends_[k];
      bool empty = true;
      for (std::size_t i = from; i < to && empty; ++i)
        empty = runs_[i].text.isEmpty() && !runs_[i].stack;
      if (!(last && continued_ && empty && k > 0)) {
        // An empty last paragraph is the line the end of the one before opens.
        if (!out.empty()) out.back().paragraphEnd = true;
        out.insert(out.end(), runs_.begin() + long(from), runs_.begin() + long(to));
      }
      from = to;
    }
    if (out.empty()) out.push_back(stack_.front());
    return out;
  }

  void code() {
    const char k = s_[i_ + 1];
    i_ += 2;
    switch (k) {
      case 'P':
      case 'N':
        paragraph();
        return;
      case '~':
        text_ += "\xC2\xA0";
        return;
      case '\\':
      case '{':
      case '}':
        text_ += k;
        return;
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k':
        flush();
        (k == 'L' || k == 'l'   ? look().underline
         : k == 'O' || k == 'o' ? look().overline
                                : look().strike) = k < 'a';
        return;
      case 'f':
      case 'F': {
        flush();
        std::string v = value();
        std::size_t bar = v.find('|');
        look().font = v.substr(0, bar);
        look().bold = v.find("|b1") != std::string::npos;
        look().italic = v.find("|i1") != std::string::npos;
        return;
      }
      case 'H': {
        flush();
        bool rel = false;
        double n = NumberOf(value(), &rel);
        if (n > 0) look().heightFactor = rel ? look().heightFactor * n : n / height_;
        return;
      }
      case 'W': {
        flush();
        bool rel = false;
        double n = NumberOf(value(), &rel);
        if (n > 0) look().widthFactor = rel && look().widthFactor > 0 ? look().widthFactor * n : n;
        return;
      }
      case 'Q':
        flush();
        look().oblique = NumberOf(value(), nullptr);
        return;
      case 'C': {
        flush();
        int aci = static_cast<int>(NumberOf(value(), nullptr));
        look().trueColor = false;
        look().aci = aci >= 1 && aci <= 255 ? aci : -1;
        return;
      }
      case 'c': {
        flush();
        long v = static_cast<long>(NumberOf(value(), nullptr));
        look().trueColor = true;
        // Stored as BGR in the code's number.
        look().rgb =
            static_cast<std::uint32_t>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
        return;
      }
      case 'S':
        stacked();
        return;
      case 'U':  // \U+XXXX: a character by its code
        if (i_ + 5 <= s_.size() && s_[i_] == '+') {
          const char32_t c =
              static_cast<char32_t>(std::strtoul(s_.substr(i_ + 1, 4).c_str(), nullptr, 16));
          text_ += QString::fromUcs4(&c, 1).toStdString();
          i_ += 5;
        }
        return;
      case 'p':
        flush();
        paragraphLook(value());
        return;
      case 'A':
      case 'T':
      case 'X':
        value();  // alignment, tracking: not drawn
        return;
      default:
        // An unknown code: its letter is dropped.
        return;
    }
  }

  // A paragraph's look: "x" first where set by the editor, then items each led by its letter,
  // commas between (or none): i first line indent, l left and r right indent, q and an
  // alignment letter, t tab stops (a list of positions, each perhaps led by "c" or "r"), sm
  // and a multiple of single line spacing ("s*" the text's own); others (the spacing before
  // and after) are passed over.
  void paragraphLook(const std::string &v) {
    MTextRun &look = this->look();
    std::size_t k = 0;
    auto number = [&] {
      char *end = nullptr;
      const double n = std::strtod(v.c_str() + k, &end);
      k = static_cast<std::size_t>(end - v.c_str());
      return static_cast<float>(n);
    };
    auto atNumber = [&] {
      return k < v.size() && (std::isdigit(static_cast<unsigned char>(v[k])) || v[k] == '-' ||
                              v[k] == '+' || v[k] == '.');
    };
    while (k < v.size()) {
      const char c = v[k++];
      if (c == 'i' && atNumber()) {
        look.indent = number();
      } else if (c == 'l' && atNumber()) {
        look.left = number();
      } else if (c == 'r' && atNumber()) {
        look.right = number();
      } else if (c == 's' && k < v.size() && v[k] == '*') {
        ++k;
        look.lineSpacing = 0;
      } else if (c == 's' && k + 1 < v.size() && v[k] == 'm') {
        ++k;
        if (atNumber()) look.lineSpacing = std::max(0.0f, number());
      } else if (c == 'q' && k < v.size() && std::strchr("lcrjd", v[k])) {
        look.align = v[k++];
      } else if (c == 't') {
        look.tabs.clear();
        while (k < v.size()) {
          if (v[k] == 'c' || v[k] == 'r') ++k;
          if (!atNumber()) break;
          look.tabs.push_back(number());
          if (k + 1 < v.size() && v[k] == ',' &&
              (std::isdigit(static_cast<unsigned char>(v[k + 1])) || v[k + 1] == '.' ||
               ((v[k + 1] == 'c' || v[k + 1] == 'r') && k + 2 < v.size() &&
                std::isdigit(static_cast<unsigned char>(v[k + 2])))))
            ++k;
          else
            break;
        }
      }
    }
  }

  void stacked() {
    flush();
    std::string v = value();
    std::size_t sep = v.find_first_of("^/#");
    MTextRun r = look();
    r.stack = sep == std::string::npos ? '/' : v[sep];
    auto trim = [](std::string t) {
      while (!t.empty() && t.front() == ' ') t.erase(t.begin());
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return QString::fromStdString(t);
    };
    r.top = trim(v.substr(0, sep));
    r.bottom = sep == std::string::npos ? QString() : trim(v.substr(sep + 1));
    runs_.push_back(std::move(r));
  }

  const std::string &s_;
  const double height_;
  const bool continued_;
  std::size_t i_ = 0;
  std::string text_;
  std::vector<MTextRun> stack_;
  std::vector<MTextRun> runs_;
  // Where each paragraph ends: the number of runs before the end.
  std::vector<std::size_t> ends_;
};

}  // namespace

std::vector<MTextRun> ParseMText(const std::string &contents, double height, bool continued) {
  return Reader(contents, height, continued).run();
}

bool MTextHasFormatting(const std::string &contents, bool columnBreaks) {
  for (std::size_t i = 0; i + 1 < contents.size(); ++i) {
    if (contents[i] == '{') return true;
    if (contents[i] == '\\') {
      const char k = contents[i + 1];
      if (k != 'P' && k != '\\' && (columnBreaks || k != 'N')) return true;
      ++i;
    }
  }
  return false;
}

QString MTextSymbols(const QString &contents) {
  if (!contents.contains(QLatin1String("%%"))) return contents;
  QString text = contents;
  text.replace(QLatin1String("%%d"), QStringLiteral("°"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%c"), QStringLiteral("Ø"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%p"), QStringLiteral("±"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%%%"), QStringLiteral("%"));
  return text;
}

std::vector<QString> WrapMTextParagraph(const QString &paragraph, double width,
                                        const std::function<double(const QString &)> &measure) {
  std::vector<QString> lines;
  for (const std::string &line :
       geom::wrap_paragraph(paragraph.toStdString(), width, [&](std::string_view piece) {
         return measure(QString::fromUtf8(piece.data(), qsizetype(piece.size())));
       }))
    lines.push_back(QString::fromStdString(line));
  return lines;
}

}  // namespace varnoth::cad
