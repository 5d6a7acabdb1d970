#include "common/version.h"

#include <cmath>
#include <cstdlib>

#include "common/settings.h"

namespace varnoth {

namespace {

// The number at the start of a text, read as a decimal (blanks ignored); a
// text that does not begin with a number counts 0.
double LeadingNumber(std::string_view s) {
  std::string digits;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  const auto takeDigits = [&] {
    std::size_t n = 0;
    for (skipBlanks(); i < s.size() && s[i] >= '0' && s[i] <= '9'; skipBlanks()) {
      digits += s[i++];
      ++n;
    }
    return n;
  };
  skipBlanks();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) digits += s[i++];
  std::size_t n = takeDigits();
  if (i < s.size() && s[i] == '.') {
    digits += s[i++];
    n += takeDigits();
  }
  if (n == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t save = i;
    std::string exp = "e";
    ++i;
    skipBlanks();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp += s[i++];
    std::size_t before = digits.size();
    if (takeDigits() > 0) {
      exp += digits.substr(before);
      digits.resize(before);
      digits += exp;
    } else {
      i = save;
    }
  }
  return std::strtod(digits.c_str(), nullptr);
}

bool IsBlankText(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

VersionDecision DecideVersion(std::string_view record, bool dateKeyPresent,
                              std::string_view programVersion) {
  VersionDecision d;
  const std::string welcome = "欢迎使用Varnoth！";
  double diff = LeadingNumber(programVersion) - LeadingNumber(record);
  if (IsBlankText(record)) {
    d.message = VersionMessage{welcome, "使用", MsgIcon::Information};
    d.newRecord = std::string(programVersion);
    d.writeDefaults = true;
  } else if (diff > 0) {
    d.message = VersionMessage{welcome, "更新", MsgIcon::Information};
    d.newRecord = std::string(programVersion);
    d.writeDefaults = true;
  } else if (record != programVersion && diff < 0) {
    d.message =
        VersionMessage{"将要使用的Varnoth版本比之前的要低！", "使用", MsgIcon::Information};
    d.newRecord = std::string(programVersion);
  }
  if (!dateKeyPresent) d.writeDefaults = true;
  return d;
}

VersionDecision RunStartupVersionCheck(CsSet &settings, UiServices &ui,
                                       std::string_view programVersion) {
  std::string record = settings.versionRecord();
  bool datePresent = !IsBlankText(settings.GetCsSet(CsSet::kDateKey));
  VersionDecision d = DecideVersion(record, datePresent, programVersion);
  if (d.message) ui.messageBox(d.message->text, d.message->title, d.message->icon);
  if (d.newRecord) settings.setVersionRecord(*d.newRecord);
  if (d.writeDefaults) settings.write_inifile();
  return d;
}

}  // namespace varnoth
