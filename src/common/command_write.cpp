#include "common/command_write.h"

#include <algorithm>

#include "common/file_replace.h"
#include "common/textfile.h"

namespace varnoth {

namespace fs = std::filesystem;

namespace {

void Say(UiServices &ui, const WriteFailureBox &box, const fs::path &path,
         std::string_view reason) {
  const std::string words = box.text.empty() ? "无法写入文件：" + path.string() : box.text;
  ui.messageBox(WriteFailureText(words, path, reason), box.title, box.icon);
}

// The 1-based line of a byte offset in text.
std::size_t LineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

}  // namespace

std::string WriteFailureText(std::string_view words, const fs::path &path,
                             std::string_view reason) {
  std::string text(words);
  if (!text.empty()) text += "\n";
  if (words.find(path.string()) == std::string_view::npos) text += "文件：" + path.string() + "\n";
  return text + std::string(reason);
}

std::string GbkFileBytes(const std::vector<std::string> &lines) {
  return Utf8ToGbk(JoinLines(lines));
}

bool WriteOrSay(UiServices &ui, const fs::path &path, std::string_view bytes,
                const WriteFailureBox &box) {
  const FileReplace r = ReplaceFile(path, bytes);
  if (r.ok()) return true;
  Say(ui, box, path, ReplaceFailureReason(r));
  return false;
}

std::string Utf8ToGbkOrQuestion(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    try {
      return out + Utf8ToGbk(utf8);
    } catch (const ConversionError &e) {
      const std::size_t at = std::min(e.offset(), utf8.size() - 1);
      out += Utf8ToGbk(utf8.substr(0, at)) + '?';
      // The character that failed: its length by its lead byte.
      const auto lead = static_cast<unsigned char>(utf8[at]);
      std::size_t len = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
      std::size_t n = 1;
      while (n < len && at + n < utf8.size() &&
             (static_cast<unsigned char>(utf8[at + n]) & 0xC0) == 0x80)
        ++n;
      utf8.remove_prefix(at + n);
    }
  }
  return out;
}

bool WriteDrawingTextOrSay(UiServices &ui, const fs::path &path,
                           const std::vector<std::string> &lines, const WriteFailureBox &box) {
  return WriteOrSay(ui, path, Utf8ToGbkOrQuestion(JoinLines(lines)), box);
}

bool WriteOrSay(UiServices &ui, const fs::path &path, const std::vector<std::string> &lines,
                const WriteFailureBox &box) {
  const std::string text = JoinLines(lines);
  std::string bytes;
  try {
    bytes = Utf8ToGbk(text);
  } catch (const ConversionError &e) {
    Say(ui, box, path, "第" + std::to_string(LineAt(text, e.offset())) + "行有GBK编码中没有的字");
    return false;
  }
  return WriteOrSay(ui, path, bytes, box);
}

bool WriteAllOrSay(UiServices &ui, const std::vector<std::pair<fs::path, std::string>> &files,
                   const WriteFailureBox &box) {
  std::size_t failed = 0;
  const FileReplace r = ReplaceFiles(files, &failed);
  if (r.ok()) return true;
  Say(ui, box, files[failed].first, ReplaceFailureReason(r));
  return false;
}

}  // namespace varnoth
