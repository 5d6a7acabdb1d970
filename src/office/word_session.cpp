#include "office/word_session.h"

#include <filesystem>

#include "office/docx.h"

namespace fs = std::filesystem;

namespace varnoth::office::word {

namespace {

bool SameFile(const std::string &a, const std::string &b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

}  // namespace

RunningWord::RunningWord(UiServices &ui, std::string workDir, std::string dataDir)
    : ui_(ui), workDir_(std::move(workDir)) {
  app.setDataDir(std::move(dataDir));
}

std::string RunningWord::OpenFailureText(const WordStatus &s, const std::string &path) {
  if (s.message.rfind("读取Word", 0) == 0 || s.message.rfind("文档“", 0) == 0 ||
      s.message.rfind("不能打开文件:", 0) == 0)
    return s.message;
  return "不能打开文件:" + path;
}

Document *RunningWord::OpenDocument(const std::string &path, Damaged *damaged) {
  for (int i = 1; i <= app.Count(); ++i) {
    Document *d = app.Item(i);
    if (!d->FullName().empty() && SameFile(d->FullName(), path)) {
      lastDocument = d->FullName();
      return d;
    }
  }
  Document *doc = nullptr;
  const WordStatus s = app.Open(path, &doc);
  if (!s) {
    if (damaged && !s.damage.empty())
      *damaged = {path, s};
    else
      ui_.messageBox(OpenFailureText(s, path), "提示", MsgIcon::Exclamation);
    return nullptr;
  }
  lastDocument = path;
  return doc;
}

Document *RunningWord::ActiveDocument(Damaged *damaged) {
  FileDialogRequest r;
  r.title = "选择Word文档";
  r.filter = "Word文档(*.docx;*.doc)|*.docx;*.doc|所有文件(*.*)|*.*";
  r.filterIndex = 1;
  if (!lastDocument.empty()) {
    r.initialDir = fs::path(lastDocument).parent_path().string();
    r.fileName = lastDocument;
  } else {
    r.initialDir = workDir_;
    r.clearFileName = true;
  }
  const std::vector<std::string> chosen = ui_.fileDialog(r);
  if (chosen.empty()) return nullptr;
  return OpenDocument(chosen.front(), damaged);
}

std::string RunningWord::SaveResult(Document &doc) {
  const std::string source =
      doc.FullName().empty() ? (fs::path(workDir_) / "文档.docx").string() : doc.FullName();
  const std::string path = ResultDocumentPath(source, workDir_);
  const WordStatus s = doc.SaveAs(path);
  if (!s) {
    ui_.messageBox(s.message, "提示", MsgIcon::Exclamation);
    return "";
  }
  lastDocument = path;
  ui_.openWithDesktop(path);
  return path;
}

}  // namespace varnoth::office::word
