#include "traverse/word_books.h"
#include "common/chosen_path.h"

#include <filesystem>
#include <vector>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "office/word_document.h"
#include "office/word_paste.h"
#include "office/word_session.h"

namespace varnoth::traverse {

namespace fs = std::filesystem;
namespace word = office::word;

namespace {

std::string Number(long n) { return PlainNumber(double(n)); }

// Saves a changed document as its result file (opened on the desktop);
// false when the save failed (its reason already told), so that a command
// never announces success over a file it could not write.
bool SaveChanged(TraverseContext &ctx, word::Document &doc) {
  return doc.Saved() || !ctx.word->SaveResult(doc).empty();
}

// The selection set up for a search from the second paragraph on.
void FromSecondParagraph(word::Selection &sel, long end) {
  sel.SetRange(0, end);
  sel.MoveDown(word::kUnitParagraph, 1, word::kMove);
}

// A failure of the merge as it is reported: a document that cannot be
// opened by its path (a missing converter by what to install); a template
// that cannot take a paste by its number, the template and why; any other
// failure by its number only. `listed` is the place of the document's name
// in the list, empty when no document is concerned.
void ReportMergeFailure(TraverseContext &ctx, const word::WordStatus &s, const std::string &path,
                        const std::string &listed) {
  const std::string place = listed.empty() ? "" : "\n" + listed;
  if (s.number == word::kErrCannotOpen || s.number == word::kErrFileNotFound) {
    ctx.ui.messageBox(word::RunningWord::OpenFailureText(s, path) + place, "", MsgIcon::Stop);
  } else if (s.number == word::kErrPasteRefused) {
    ctx.ui.messageBox(ErrorNumberText(s.number) + "\n" + s.message + place, "", MsgIcon::Stop);
  } else {
    ctx.ui.messageBox(ErrorNumberText(s.number) + place, "");
  }
}

}  // namespace

IndexCell StationIndexCell(int station) {
  const int j = (station - 1) % 100;
  const int pair = j / 25;
  return {3 + (station - 1) / 100, j % 25 + 2, 1 + 3 * pair, 2 + 3 * pair};
}

int RequiredIndexTables(int stations) { return stations / 100 + 1; }

std::string ListedDocumentPath(const fs::path &folder, const std::string &line) {
  const std::string name = TrimBlanks(line);
  for (const char *ext : {".doc", ".docx"}) {
    const fs::path found = Paths::ResolveExisting(folder / (name + ext));
    std::error_code ec;
    if (fs::is_regular_file(found, ec)) return found.string();
  }
  return (folder / (name + ".doc")).string();
}

void hebingworddoc_Click(TraverseContext &ctx) {
  ctx.ui.messageBox(
      "首先打开模板文件，选择序列文件及DOC所在的目录，将目录中的doc文件合并到模板文件中。", "提示",
      MsgIcon::Exclamation);
  FileDialogRequest r;
  r.title = "数据序列";
  r.filter = "数据文件(*.txt)";
  r.filterIndex = 1;
  const std::vector<std::string> chosen = ctx.ui.fileDialog(r);
  if (chosen.empty()) return;
  const std::string folderText = ctx.ui.pickFolder("请选择要操作的目录");
  if (folderText.empty()) return;
  // A typed Windows path ("d:\list.txt") is mapped as in the other list commands.
  const fs::path list = ctx.paths.MapExistingPath(chosen.front());
  const fs::path folder = ctx.paths.MapExistingPath(folderText);
  if (!FolderOrSay(ctx.ui, folder)) return;
  std::vector<std::string> lines;
  try {
    lines = ReadLines(list);
  } catch (const FileError &e) {
    ctx.ui.messageBox(FileErrorText(e), "错误", MsgIcon::Stop);
    return;
  }
  if (lines.empty()) {
    ctx.ui.messageBox(ErrorNumberText(kErrInputPastEnd) + "\n" + FailurePlace(list.string(), 0), "",
                      MsgIcon::Stop);
    return;
  }
  // A template that cannot take the documents is told before any is
  // opened, damaged parts alike: nothing is inserted, and no result written.
  word::RunningWord::Damaged damaged;
  word::Document *book = ctx.word->ActiveDocument(&damaged);
  if (!book && !damaged.status.ok())
    ReportMergeFailure(ctx, word::PasteRefused(damaged.path, damaged.status.damage), "", "");
  if (!book) return;
  if (word::WordStatus s = word::CheckPasteTarget(*book); !s) {
    ReportMergeFailure(ctx, s, book->FullName(), "");
    return;
  }
  word::Selection &target = book->GetSelection();
  const long end = book->Content().End() - 1;
  target.SetRange(end, end);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string path = ListedDocumentPath(folder, lines[i]);
    const std::string listed = FailurePlace(list.string(), int(i + 1));
    // A word processor of its own for each document, quit after the copy.
    word::Application second;
    second.setDataDir(ctx.paths.dataDir().string());
    word::Document *doc = nullptr;
    if (word::WordStatus s = second.Open(path, &doc); !s) {
      second.Quit();
      ReportMergeFailure(ctx, s, path, listed);
      break;
    }
    doc->GetSelection().WholeStory();
    doc->GetSelection().Copy();
    second.Close(doc);
    word::WordStatus s = target.InsertBreak(word::kPageBreak);
    if (s) s = target.Paste();
    second.Quit();
    if (!s) {
      ReportMergeFailure(ctx, s, path, listed);
      break;
    }
  }
  SaveChanged(ctx, *book);
}

void tiquyimapcsj_Click(TraverseContext &ctx) {
  word::Document *doc = ctx.word->ActiveDocument();
  if (!doc) return;
  word::Selection &sel = doc->GetSelection();
  FromSecondParagraph(sel, 1);
  std::vector<word::Document::CellText> cells;
  for (int k = 1; sel.FindExecute("控 制 网", true); ++k)
    cells.push_back({3, k + 1, 4, Number(sel.Information(word::kInfoPage) - 1)});
  const word::WordStatus s = doc->SetCellTexts(cells);
  if (!SaveChanged(ctx, *doc)) return;
  if (!s)
    ctx.ui.messageBox("处理时遇到错误！请检查。", "提示", MsgIcon::Stop);
  else
    ctx.ui.messageBox("程序处理完成！请检查。", "提示", MsgIcon::Exclamation);
}

void tableshiying_Click(TraverseContext &ctx) {
  if (word::Document *doc = ctx.word->ActiveDocument()) {
    const int n = doc->TableCount();
    for (int i = 1; i <= n; ++i) {
      ctx.caption("处理第" + Number(i) + "个表格");
      word::Table t;
      if (!doc->GetTable(i, &t)) continue;
      t.SetAllowAutoFit(true);
      t.SetAllowPageBreaks(true);
    }
    SaveChanged(ctx, *doc);
  }
  ctx.caption("");
}

namespace {

constexpr const char *kRecordTitle = "观测记录手簿";

// The leading and trailing blanks of a text, in characters.
std::pair<long, long> OuterBlanks(const std::string &text) {
  const std::string trimmed = TrimBlanks(text);
  const size_t lead = trimmed.empty() ? text.size() : text.find(trimmed);
  return {long(lead), long(text.size() - lead - trimmed.size())};
}

// The record blocks' edits planned on the book as it stands: each title line
// gets a page break before it, the 36 characters after the break lose their
// outer blanks and their paragraphs are centred. False when two blocks come
// so close that one's edit reaches the next (they are then done one by one).
bool PlanPagination(word::Document &doc, std::vector<word::Document::Edit> *edits) {
  word::Selection &sel = doc.GetSelection();
  FromSecondParagraph(sel, 10);
  long reached = -1;
  while (sel.FindExecute(kRecordTitle, true)) {
    sel.MoveLeft(word::kUnitCharacter, 1);
    sel.HomeKey(word::kUnitLine, word::kMove);
    const long home = sel.Start();
    if (home < reached) return false;
    sel.MoveRight(word::kUnitCharacter, 36, word::kExtend);
    const long end = sel.End();
    const auto [lead, trail] = OuterBlanks(sel.Text());
    word::Document::Edit trimEnd;
    trimEnd.start = end - trail;
    trimEnd.end = end;
    word::Document::Edit trimStart;
    trimStart.start = home;
    trimStart.end = home + lead;
    trimStart.pageBreakBefore = true;
    trimStart.alignment = word::kAlignParagraphCenter;
    trimStart.alignStart = home + lead;
    trimStart.alignEnd = end - trail;
    edits->push_back(trimEnd);
    edits->push_back(trimStart);
    reached = end;
    sel.SetRange(home + lead, end - trail);
    sel.MoveDown(word::kUnitParagraph, 1, word::kMove);
  }
  return true;
}

// The same, block by block on the changing document.
bool PaginateOneByOne(word::Document &doc) {
  word::Selection &sel = doc.GetSelection();
  FromSecondParagraph(sel, 10);
  while (sel.FindExecute(kRecordTitle, true)) {
    sel.MoveLeft(word::kUnitCharacter, 1);
    sel.HomeKey(word::kUnitLine, word::kMove);
    if (!sel.InsertBreak(word::kPageBreak)) return false;
    sel.MoveRight(word::kUnitCharacter, 36, word::kExtend);
    // The selection's text written back without its leading and trailing
    // blanks: the blanks go, what lies between stays as it is.
    const auto [lead, trail] = OuterBlanks(sel.Text());
    const long start = sel.Start(), stop = sel.End();
    if (trail > 0 && !doc.GetRange(stop - trail, stop).SetText("")) return false;
    if (lead > 0 && !doc.GetRange(start, start + lead).SetText("")) return false;
    sel.SetRange(start, stop - lead - trail);
    sel.SetAlignment(word::kAlignParagraphCenter);
    sel.MoveDown(word::kUnitParagraph, 1, word::kMove);
  }
  return true;
}

}  // namespace

void guanceshoubufy_Click(TraverseContext &ctx) {
  word::Document *doc = ctx.word->ActiveDocument();
  if (!doc) return;
  // Planned on the book as it stands and done in one pass, which gives what
  // block by block would: each block's edits stay within its own lines.
  std::vector<word::Document::Edit> edits;
  const bool ok =
      PlanPagination(*doc, &edits) ? bool(doc->ApplyEdits(edits)) : PaginateOneByOne(*doc);
  if (!SaveChanged(ctx, *doc)) return;
  if (!ok)
    ctx.ui.messageBox("有错误！请检查。", "", MsgIcon::Stop);
  else
    ctx.ui.messageBox("已完成处理！请检查。", "提示", MsgIcon::Exclamation);
}

void cezhanymtobiaoge_Click(TraverseContext &ctx) {
  word::Document *doc = ctx.word->ActiveDocument();
  if (!doc) return;
  word::Selection &sel = doc->GetSelection();
  FromSecondParagraph(sel, 1);
  ctx.caption("处理前检查...");
  int n = 0;
  while (sel.FindExecute("测站：", true)) ++n;
  const int r = RequiredIndexTables(n);
  if (doc->TableCount() != r + 2) {
    ctx.ui.messageBox("索引表个数不正确！应为" + Number(r) + "个。\r\n检查模板是否正确。", "错误",
                      MsgIcon::Stop);
    ctx.caption("");
    return;
  }
  ctx.caption("");
  FromSecondParagraph(sel, 1);
  // Every station's name and page are read first, then the cells written
  // together (positions counted once for all).
  std::vector<word::Document::CellText> cells;
  for (int i = 1; sel.FindExecute("测站：", true); ++i) {
    sel.MoveRight(word::kUnitCharacter, 1, word::kMove);
    sel.MoveRight(word::kUnitCharacter, 20, word::kExtend);
    const std::string name = TrimBlanks(sel.Text());
    const std::string page = Number(sel.Information(word::kInfoPage) - 1);
    sel.MoveDown(word::kUnitParagraph, 1, word::kMove);
    const IndexCell at = StationIndexCell(i);
    cells.push_back({at.table, at.row, at.nameColumn, name});
    cells.push_back({at.table, at.row, at.pageColumn, page});
    ctx.caption("处理第:" + Number(i) + "站；" + name + "位于第：" + page + "页");
  }
  const word::WordStatus s = doc->SetCellTexts(cells);
  if (!SaveChanged(ctx, *doc)) {
    ctx.caption("");
    return;
  }
  if (s.number == word::kErrNoMember) {
    ctx.ui.messageBox("错误号：" + Number(s.number) + "。已到达数据结尾(5941)！请检查。", "提示",
                      MsgIcon::Exclamation);
    ctx.caption("");
  } else if (!s) {
    ctx.ui.messageBox(ErrorNumberText(s.number), "");
  } else {
    ctx.ui.messageBox("已成功处理！请检查。", "", MsgIcon::Exclamation);
    ctx.caption("");
  }
}

}  // namespace varnoth::traverse
