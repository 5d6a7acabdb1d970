#pragma once

// The engineering-frame and drawing-output commands: the engineering frame
// and its template, frames from the template, clearing texts along a frame,
// sheet files by picked frames, free sheet trimming, rotation and print
// frames, the batch insertion (its merge and its script way), the folder
// jobs and the output by layer. Procedures over the session and its drawing
// host.

#include <filesystem>
#include <string>

#include "sheets/frames.h"

namespace varnoth {
class Session;
}

namespace varnoth::sheets {

// The frame template: "工程图纸图框.dxf" in the work folder (drive D:).
std::filesystem::path FrameTemplatePath(Session &session);
// The insertion script "插图.SCR" in the program folder.
std::filesystem::path InsertScriptPath(Session &session);

inline constexpr const char *kFrameSaved = "工程图框生成成功[D:\\工程图纸图框]";
inline constexpr const char *kNoFrameFile = "请在[输出]菜单中的[通用文件名为空]下选择所需的文件！";
inline constexpr const char *kNoTemplateHint = "或在D盘创建名为“工程图纸图框”的文件";
inline constexpr const char *kMergeDone = "OK！Finish:";
inline constexpr const char *kScriptDone = "文件合并完成";
inline constexpr const char *kPurgeDone = "已完成对图形文件的全图显示保存！";

// 生成工程图框, 添加工程图框, 插入指定文件, 删除边界文字.
void shengchenggongchengtk_Click(Session &session);
void tukuang2000_Click(Session &session);
void insertdwgfiles_Click(Session &session);
void deletetextfortk_Click(Session &session);
// 地形图幅输出 and 批量带状图分幅.
void zhenggui_fenfu_Click(Session &session);
void piliangfenfu_Click(Session &session);
// 自由图幅修剪, 图形旋转打印, 生成打印图框.
void trimdwgfile_Click(Session &session);
void rotatedwgfile_Click(Session &session);
void greatusersize_Click(Session &session);
// 统一图幅颜色, 全图保存文件, 按图层输出文件.
void tongyituyanse_Click(Session &session);
void zoomalldwg_Click(Session &session);
void layeratoutputfile_Click(Session &session);

// The merge of the batch insertion window: each marked entry inserted at the
// origin in list order, exploded and its reference deleted when asked; the
// count on the command line. A drawing that cannot be inserted ends the
// merge with a message naming it.
void MergeDrawings(Session &session, const DrawingList &list, bool explode);
// The script way: the drawings chosen in the file dialog inserted exploded
// by the script 插图.SCR.
void InsertByScript(Session &session);

}  // namespace varnoth::sheets
