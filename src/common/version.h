#pragma once

// The start-up version check: the stored version record against this
// program's version decides the welcome message and whether the default
// settings are written again.

#include <optional>
#include <string>
#include <string_view>

#include "common/ui.h"

namespace varnoth {

class CsSet;

inline constexpr std::string_view kProgramVersion = "20100311";

struct VersionMessage {
  std::string text;
  std::string title;
  MsgIcon icon = MsgIcon::Information;
  bool operator==(const VersionMessage &) const = default;
};

struct VersionDecision {
  std::optional<VersionMessage> message;  // shown first, when present
  std::optional<std::string> newRecord;   // record to store; nullopt keeps it
  bool writeDefaults = false;             // write_inifile, at most once
  bool operator==(const VersionDecision &) const = default;
};

// `record` is the stored version record as read (may be empty or blank);
// `dateKeyPresent` whether "版本更新日期=" holds a non-blank value.
VersionDecision DecideVersion(std::string_view record, bool dateKeyPresent,
                              std::string_view programVersion = kProgramVersion);

// The whole check over the settings store: reads the record and the date
// key, shows the message, stores the record, writes the defaults. Returns
// the decision taken. Throws FileError when the settings file fails.
VersionDecision RunStartupVersionCheck(CsSet &settings, UiServices &ui,
                                       std::string_view programVersion = kProgramVersion);

}  // namespace varnoth
