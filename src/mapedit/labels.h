#pragma once

// Control-point tools, coordinate annotation, length annotation with its
// side-ends file and record sort, distances and sequence numbers.

#include "cad/automation/session.h"

namespace varnoth::mapedit {

void biaozhukzdcoord_Click(Session &s);
void changekzdheight_Click(Session &s);
void gaibiankzdbili_Click(Session &s);
void zhuobiaozhuji_Click(Session &s);
void zjzbfangge_Click(Session &s);
void lenghtbiaozhu_Click(Session &s);
void setjmdlenght_Click(Session &s);
void shandianpaixu_Click(Session &s);
void caldist_Click(Session &s);
void xunxu_zhu_Click(Session &s);

}  // namespace varnoth::mapedit
