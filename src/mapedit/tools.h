#pragma once

// Selection tools, the group-selection switch, boundaries by interior
// points, regions from polylines, curve conversion and constant width.

#include "cad/automation/session.h"

namespace varnoth::mapedit {

void selectforcass_polyline_Click(Session &s);
void Selectline_Click(Session &s);
void selectforcass_text_Click(Session &s);
void selectforcass_block_Click(Session &s);
void selectforcass_color_Click(Session &s);
void Selectpoint_Click(Session &s);
void Select_layer_Click(Session &s);
void entitybianzhou_Click(Session &s);
void addareaatboxboundary_Click(Session &s);
void addnewgroup_Click(Session &s);
void AddRegFromPLline(Session &s);
void plineatspline_Click(Session &s, int index);
void polylinewidth_Click(Session &s);

}  // namespace varnoth::mapedit
