#pragma once

// The commands over result documents of the adjustment program "平差易":
// coordinate lists of the active document and of chosen documents, the
// precision line of each traverse of a list, and the known points of chosen
// documents. Each chosen document is read in a word processor of its own,
// which is closed after it; results go to the result file (watch.txt).

#include "traverse/traverse_editor_commands.h"

namespace varnoth::traverse {

// 成果输出 of the active document.
void shuchudangqiancg_Click(TraverseContext &ctx);
// 成果输出 of chosen documents, with the table-count log d:\bak1.txt.
void piliangoutcg_Click(TraverseContext &ctx);
// 精度统计 of the documents of a traverse list in a chosen folder.
void outputpcynumber_Click(TraverseContext &ctx);
// The known points of chosen documents, for reading ...
void DXcheckprintout_yzd_Click(TraverseContext &ctx);
// ... and as the list compared with the office's known points.
void DXcheckprintout_outputyzd_Click(TraverseContext &ctx);

}  // namespace varnoth::traverse
