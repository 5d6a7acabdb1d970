#pragma once

// CASS text notes (the note menu, the clean-up, water-surface notes),
// road-name lettering, elevation points by contour interpolation and the
// elevation note tools.

#include "cad/automation/session.h"

namespace varnoth::mapedit {

void CASSTEXTZJ1_Click(Session &s, int index);
void yuaddkuaohao_Click(Session &s);
void shuimiangaochenzj_Click(Session &s);
void crooslinetext_Click(Session &s);
void addgcd_Click(Session &s);
void laheightaddnumber_Click(Session &s);
void laheightgcdqw_Click(Session &s);

}  // namespace varnoth::mapedit
