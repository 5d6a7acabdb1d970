#pragma once

// The commands of the 导线 menu over plain text files (data files of the
// adjustment program, known-point lists, observation texts, SJ files) and
// the items of the 输 出 menu that open the result and known-point files.

#include "traverse/traverse_editor_commands.h"

namespace varnoth::traverse {

// 导线 > 修改已知点数据, 概算表转换.
void huoquyichengguo_Click(TraverseContext &ctx);
void printoutgxb_Click(TraverseContext &ctx);
// 导线 > 检查 > 检查DOC坐标与已知坐标.
void DXcheckprintout_checkyzdzb_Click(TraverseContext &ctx);
// 导线 > 合并观测数据, 获取测站数, 查找重复测站.
void hubinggcsj_Click(TraverseContext &ctx);
void huoqucezhanshu_Click(TraverseContext &ctx);
void findchongfucezhan_Click(TraverseContext &ctx);
// 导线 > 检查SJ文件.
void dxchecksjfile_Click(TraverseContext &ctx);
// 输 出 > item `index`: 0 the result file, 1 the known-point file; 2 is the
// separator and 3 (导线成果文件) has nothing to open.
void outfilew_Click(TraverseContext &ctx, int index);

}  // namespace varnoth::traverse
