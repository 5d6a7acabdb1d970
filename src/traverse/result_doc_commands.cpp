#include "traverse/result_doc_commands.h"
#include "common/chosen_path.h"

#include <filesystem>

#include "common/command_write.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "office/word_document.h"
#include "office/word_session.h"
#include "traverse/result_docs.h"
#include "traverse/word_books.h"

namespace varnoth::traverse {

namespace fs = std::filesystem;
using office::word::Document;
using office::word::Table;
using office::word::WordStatus;

namespace {

constexpr const char *kProgramTitle = "Varnoth";
constexpr const char *kNothingFound = "找不到指定的内容！";

// The box of a failure that has no message of its own: its number, then
// the file (and the place in it) where it arose.
void ShowErrorNumber(TraverseContext &ctx, int number, const std::string &place) {
  ctx.ui.messageBox(ErrorNumberText(number) + "\n" + place, kProgramTitle);
}

// A document that cannot be opened, named with why (a missing one too);
// `listed` is the place of its name in a list file, when it came from one.
void ReportOpenFailure(TraverseContext &ctx, const WordStatus &s, const std::string &path,
                       const std::string &listed = "") {
  const std::string where = listed.empty() ? "" : "\n" + listed;
  if (s.number != office::word::kErrCannotOpen && s.number != office::word::kErrFileNotFound)
    return ShowErrorNumber(ctx, s.number, FailurePlace(path, 0) + where);
  ctx.ui.messageBox(office::word::RunningWord::OpenFailureText(s, path) + where, kProgramTitle,
                    MsgIcon::Stop);
}

void Append(std::vector<std::string> &to, const std::vector<std::string> &lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// The table of `index` (from 1) as its cell texts; the cells are copied on
// as they stand, the heights through their pattern.
std::vector<std::string> CellsOfTable(Document &doc, int index) {
  Table t;
  if (const WordStatus s = doc.GetTable(index, &t); !s) throw VbError(s.number, s.message);
  return TableCellTexts(t);
}

struct BatchDocument {
  int position = 0;      // from 1
  std::string fileName;  // as chosen, with its extension
  Document *doc = nullptr;
};

enum class BatchEnd { Cancelled, Failed, Done };

// The run over the result documents chosen in one dialog: each opened in a
// word processor of its own, read by `read` (which may raise VbError), closed,
// and the word processor ended. A failure ends the run at its document after
// its message.
BatchEnd RunResultDocBatch(TraverseContext &ctx,
                           const std::function<void(const BatchDocument &)> &read) {
  FileDialogRequest r;
  r.title = "选择平差易成果文件";
  r.filter = "成果文件(*.doc;*.docx)|*.doc;*.docx";
  r.filterIndex = 1;
  r.clearFileName = true;
  r.multiSelect = true;
  const std::vector<std::string> chosen = ctx.ui.fileDialog(r);
  if (chosen.empty()) return BatchEnd::Cancelled;
  BatchEnd end = BatchEnd::Done;
  for (size_t i = 0; i < chosen.size() && end == BatchEnd::Done; ++i) {
    const std::string &path = chosen[i];
    const std::string fileName = fs::path(path).filename().string();
    ctx.caption("处理：" + fileName);
    ctx.ui.processEvents();
    office::word::Application word;
    word.setDataDir(ctx.paths.dataDir().string());
    Document *doc = nullptr;
    if (const WordStatus s = word.Open(path, &doc); !s) {
      ReportOpenFailure(ctx, s, path);
      end = BatchEnd::Failed;
    } else {
      try {
        read({int(i) + 1, fileName, doc});
      } catch (const VbError &e) {
        ShowErrorNumber(ctx, e.number, FailurePlace(e.file.empty() ? path : e.file, e.line));
        end = BatchEnd::Failed;
      }
      word.Close(doc);
    }
    word.Quit();
  }
  ctx.caption("");
  return end;
}

// The end of a batch that collected `lines` into the result file: written
// with what it holds (also after a failure), opened when the run completed.
// A run in which no document had a table leaves the result file alone.
bool FinishBatch(TraverseContext &ctx, BatchEnd end, bool anyTable,
                 const std::vector<std::string> &lines) {
  if (end == BatchEnd::Cancelled) return false;
  if (!anyTable) {
    if (end == BatchEnd::Done) ctx.ui.messageBox(kNothingFound, kProgramTitle, MsgIcon::Stop);
    return false;
  }
  const fs::path watch = ctx.paths.resultFile();
  if (!WriteOrSay(ctx.ui, watch, lines) || end != BatchEnd::Done) return false;
  ctx.ui.openInEditor(watch.string());
  return true;
}

}  // namespace

void shuchudangqiancg_Click(TraverseContext &ctx) {
  if (!ctx.word) return;
  Document *doc = ctx.word->ActiveDocument();
  if (!doc) return;
  const int tables = doc->TableCount();
  if (tables == 0) {
    ctx.ui.messageBox(kNothingFound, kProgramTitle, MsgIcon::Stop);
    ctx.ui.messageBox("错误号：" + ErrorNumberText(kErrSubscript), kProgramTitle);
    return;
  }
  const fs::path watch = ctx.paths.resultFile();
  std::vector<std::string> cells;
  try {
    cells = CellsOfTable(*doc, tables);
  } catch (const VbError &e) {
    return ShowErrorNumber(ctx, e.number, FailurePlace(doc->FullName(), 0));
  }
  if (!WriteOrSay(ctx.ui, watch, AdjustedPointLines(cells, 3))) return;
  ctx.ui.openInEditor(watch.string());
}

void piliangoutcg_Click(TraverseContext &ctx) {
  std::vector<std::string> lines, log;
  bool anyTable = false;
  const BatchEnd end = RunResultDocBatch(ctx, [&](const BatchDocument &d) {
    const int tables = d.doc->TableCount();
    if (tables == 0) return;
    anyTable = true;
    log.push_back(TableCountLogLine(d.position, d.fileName, tables));
    Append(lines, AdjustedPointLines(CellsOfTable(*d.doc, tables), 2));
  });
  const fs::path bak = ctx.paths.MapWindowsPath("d:\\bak1.txt");
  const bool shown = FinishBatch(ctx, end, anyTable, lines);
  if (anyTable && WriteOrSay(ctx.ui, bak, log) && shown) ctx.ui.openInEditor(bak.string());
}

void DXcheckprintout_yzd_Click(TraverseContext &ctx) {
  std::vector<std::string> lines;
  const BatchEnd end = RunResultDocBatch(ctx, [&](const BatchDocument &d) {
    const bool hasTable = d.doc->TableCount() > 0;
    Append(lines,
           KnownPointCheckLines(d.fileName, hasTable,
                                hasTable ? CellsOfTable(*d.doc, 1) : std::vector<std::string>{}));
  });
  FinishBatch(ctx, end, !lines.empty(), lines);
}

void DXcheckprintout_outputyzd_Click(TraverseContext &ctx) {
  std::vector<std::string> lines;
  bool anyTable = false;
  const BatchEnd end = RunResultDocBatch(ctx, [&](const BatchDocument &d) {
    if (d.doc->TableCount() == 0) return;
    anyTable = true;
    Append(lines, DocKnownPointList(d.fileName, CellsOfTable(*d.doc, 1)));
  });
  FinishBatch(ctx, end, anyTable, lines);
}

void outputpcynumber_Click(TraverseContext &ctx) {
  ctx.ui.messageBox("根据序列文件及文档所在的目录，查找精度数据！搜索1-60行。", "提示");
  FileDialogRequest r;
  r.title = "数据序列";
  r.filter = "数据文件(*.txt)|*.txt|所有文件(*.*)|*.*";
  r.filterIndex = 1;
  const std::vector<std::string> chosen = ctx.ui.fileDialog(r);
  if (chosen.empty()) return;
  const std::string folderText = ctx.ui.pickFolder("请选择要操作的目录");
  if (folderText.empty()) return;
  const fs::path folder = ctx.paths.MapExistingPath(folderText);
  if (!FolderOrSay(ctx.ui, folder)) return;
  std::vector<std::string> list, lines;
  const fs::path listFile = ctx.paths.MapExistingPath(chosen.front());
  try {
    list = ReadLines(listFile);
  } catch (const FileError &e) {
    ctx.ui.messageBox(FileErrorText(e), kProgramTitle, MsgIcon::Stop);
    return;
  }
  if (list.empty())
    return ShowErrorNumber(ctx, kErrInputPastEnd, FailurePlace(listFile.string(), 0));
  // One word processor serves the whole list.
  office::word::Application word;
  word.setDataDir(ctx.paths.dataDir().string());
  bool done = true;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string path = ListedDocumentPath(folder, list[i]);
    const std::string listed = FailurePlace(listFile.string(), int(i + 1));
    ctx.caption("处理>>" + path);
    ctx.ui.processEvents();
    Document *doc = nullptr;
    if (const WordStatus s = word.Open(path, &doc); !s) {
      ReportOpenFailure(ctx, s, path, listed);
      done = false;
      break;
    }
    try {
      PrecisionFigures f;
      for (long p = 1; p <= 60; ++p) {
        office::word::Paragraph par;
        if (const WordStatus s = doc->GetParagraph(p, &par); !s) throw VbError(s.number, s.message);
        if (!ScanPrecisionParagraph(doc->GetRange(par.range.Start(), par.range.End()).Text(), f))
          break;
      }
      lines.push_back(PrecisionLine(f));
    } catch (const VbError &e) {
      ShowErrorNumber(ctx, e.number, FailurePlace(path, 0) + "\n" + listed);
      done = false;
    }
    word.Close(doc);
    if (!done) break;
  }
  word.Quit();
  ctx.caption("");
  const fs::path watch = ctx.paths.resultFile();
  if ((done || !lines.empty()) && WriteOrSay(ctx.ui, watch, lines) && done)
    ctx.ui.openInEditor(watch.string());
}

}  // namespace varnoth::traverse
