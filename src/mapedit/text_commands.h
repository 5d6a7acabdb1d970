#pragma once

// The text tools, masking, note walk, temporary blocks, image tools and
// command-alias file commands (text_commands.cpp).

#include "cad/automation/session.h"

namespace varnoth::mapedit {

void texttools_Click(Session &s);
void deletetextspace_Click(Session &s);
void DWGtextoutput_Click(Session &s);
void Textorder_Click(Session &s);
void shougongzhenshigaocheng_Click(Session &s);
void shengchenglinshikuai_Click(Session &s, int index);
void generaterblock_Click(Session &s);
void charnblock_Click(Session &s);
void tuxiangcaijian_Click(Session &s);
void tuxiangkuangjia_Click(Session &s);
void tuxiangtaomingtu_Click(Session &s);
void updataacadpgp_Click(Session &s);

}  // namespace varnoth::mapedit
