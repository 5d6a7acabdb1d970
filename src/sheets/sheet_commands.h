#pragma once

// The sheet commands in the drawing: the three runs of the junction-table
// dialog, the junction tables on CASS frames (one drawing, a folder), the
// company renumbering of a folder, and the sheet outlines, sheet files,
// sheet marks and sheet labels. Procedures over the session and its drawing
// host; the dialog only passes its frame option in.

#include <string>

#include "cad/automation/acad_link.h"
#include "sheets/junction.h"

namespace varnoth {
class Session;
}

namespace varnoth::sheets {

// The frame option of the junction-table dialog.
enum class FrameOption { k5040 = 0, k5050 = 1 };
// What the option reads whenever the dialog is not open: its start value,
// "50-40图框". The CASS-frame commands run only while the dialog is closed.
inline constexpr FrameOption kJhbStartFrame = FrameOption::k5040;

// The values of the writer for each family of commands.
JunctionParams JhbParams(FrameOption frame);         // the dialog's three runs
JunctionParams CassSingleParams(FrameOption frame);  // "ACDJTK6B", one drawing
JunctionParams CassBatchParams();                    // "actkf1", a folder
JunctionParams CompanyParams();                      // "actkf1", company numbers

// The texts of these commands.
inline constexpr const char *kOneDrawingDone = "OK！finish";
inline constexpr const char *kBatchDone = "已经完成该操作!";
inline constexpr const char *kLabelsDone = "程序运行结束";
inline constexpr const char *kPickInSheet = "\r\n图幅内点:";

// One message naming the drawings a folder run could not list, open or save,
// with why; nothing when every drawing was worked on.
void ReportFolderFailures(Session &session, const cad::FolderReport &r);

// The dialog's runs: the active drawing (Command1 with the batch box clear),
// the drawings chosen in the file dialog (box set), and every drawing of a
// folder (Command2).
void jhbdangqian(Session &session, FrameOption frame);
void jhbpiliang(Session &session, FrameOption frame);
void jhbFolderRun(Session &session, FrameOption frame);

// 加图幅接合表[单个] and 加图幅接合表[批量].
void addtujhbgongshi_Click(Session &session);
void addtujhbgongshipl_Click(Session &session);
// 公司定义图幅.
void cehuigongshidingyi_Click(Session &session);
// 加250*200图框, 调入指定图幅, 标绘图幅数 and 注记图幅号.
void add250200tk_Click(Session &session);
void openzhidingtufu_Click(Session &session);
void biaohuitufushu_Click(Session &session);
void zhutufuhao_Click(Session &session);

}  // namespace varnoth::sheets
