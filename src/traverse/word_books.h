#pragma once

// The calculation book (计算手簿) and the observation record book (观测手簿)
// in the word processor: merging the result documents of a traverse list
// into the book's template, the page numbers of its control-network
// headings, tables fitted to their text, record blocks each on a page of its
// own, and the index tables of the stations with their pages.
//
// The commands work on the document the person chooses as the active one
// (office/word_session.h); a document they change is saved as its result
// file beside it and opened with the desktop's program. Progress goes to the
// main window's title (TraverseContext::showCaption).

#include <string>

#include "traverse/traverse_editor_commands.h"

namespace varnoth::traverse {

// The cell of a record book's index that station `station` (from 1) goes to:
// 100 stations an index table (the document's third table and those after
// it), 25 a column pair (1/2, 4/5, 7/8, 10/11), rows 2 to 26.
struct IndexCell {
  int table = 0;  // the document's table number
  int row = 0;
  int nameColumn = 0, pageColumn = 0;
};
IndexCell StationIndexCell(int station);
// The index tables that `stations` stations require: Int(n / 100) + 1.
int RequiredIndexTables(int stations);

// The document a traverse list line names in `folder`: the trimmed line with
// ".doc", else ".docx", found in any letter case; the ".doc" path when
// neither is there.
std::string ListedDocumentPath(const std::filesystem::path &folder, const std::string &line);

// 导线 > 平差文档合并..[计算手簿]
void hebingworddoc_Click(TraverseContext &ctx);
// 导线 > 提取页码......[计算手簿]
void tiquyimapcsj_Click(TraverseContext &ctx);
// 导线 > 表格适应文字
void tableshiying_Click(TraverseContext &ctx);
// 导线 > 数据分页......[观测手簿]
void guanceshoubufy_Click(TraverseContext &ctx);
// 导线 > 填写索引表....[观测手簿]
void cezhanymtobiaoge_Click(TraverseContext &ctx);

}  // namespace varnoth::traverse
