#pragma once

// Fields of a text line and the small text helpers every file reader uses.
// Fields are counted from 1; every field comes back with blanks trimmed.
// Blank means the space character only.

#include <optional>
#include <string>
#include <string_view>

namespace varnoth {

class UiServices;

// The text without blanks (U+0020) at either end; tabs and other characters stay.
std::string TrimBlanks(std::string_view text);

// Length in characters (UTF-8 code points), not bytes: "测量点" has 3.
int TextLength(std::string_view text);

// Character columns, counting characters (UTF-8 code points), not bytes, as
// fixed-column formats of other programs count them: `count` characters from
// the 1-based column `start` (fewer at the end of the text); the first or
// last `count` characters.
std::string CharMid(std::string_view text, int start, int count);
std::string CharLeft(std::string_view text, int count);
std::string CharRight(std::string_view text, int count);

// The text with ASCII letters upper-cased (names compared without case:
// layers, blocks, keywords, file endings); other bytes are kept.
std::string UpperAscii(std::string_view text);

// Field n of a line split at each ",": every comma starts a new field and empty
// fields count ("a,,b" has field 2 empty); the empty line has no field.
// n outside 1 .. count raises SubscriptError() (run-time error 9).
std::string GetField(std::string_view line, int n);
// As GetField, but nullopt instead of the error when the line has no field n.
std::optional<std::string> TryGetField(std::string_view line, int n);

// As GetField, split at each "-" ("F-49-12", 3 gives "12").
std::string GetDashField(std::string_view text, int n);

// As GetField, split at each tab. A missing field (n outside 1 .. count) shows
// "指定的字符串没有第" + StrNumber(n) + "个！" titled "提示" with the stop icon and
// gives the empty result (nullopt; callers use it as "" or 0).
std::optional<std::string> GetTabField(std::string_view line, int n, UiServices &ui);

// Field n (1 .. 6) of the trimmed line split at runs of blanks (a tab is a field
// character). A field beyond the last one is the empty text; n outside 1 .. 6
// gives the empty result, also "".
std::string GetBlankField(std::string_view line, int n);

}  // namespace varnoth
