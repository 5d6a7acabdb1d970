#pragma once

// CASS attribute tools (attribute copy, target layer alone, extended-data
// listing, entity marking), balconies and feature redraw (circle reversal,
// three-point feature, wall gate).

#include "cad/automation/session.h"

namespace varnoth::mapedit {

void addcassshuxing_Click(Session &s);
void mubiaoweidangqian_Click(Session &s);
void findxdataxtype_Click(Session &s);
void biaojiwushuxingdiwu_Click(Session &s);
void breakpolytype2_Click(Session &s);
void danbianyangtai_Click(Session &s);
void circlechange_Click(Session &s);
void sdcassobj_Click(Session &s);
void weiqiangmen_Click(Session &s);

}  // namespace varnoth::mapedit
