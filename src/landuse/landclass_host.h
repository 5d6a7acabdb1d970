#pragma once

// What the land-class and area commands share in talking to the drawing host.

#include <string>

#include "cad/automation/acad_link.h"
#include "cad/automation/session.h"

namespace varnoth::landuse {

// Attached with the standard message when no host runs, then visible, in
// front and maximised; the active drawing, or null.
inline cad::Document *AttachedShown(Session &s, bool makeVisible = true) {
  if (!cad::AttachAcad(s)) return nullptr;
  cad::Document *doc = cad::ActiveDocument(s);
  if (doc) cad::ShowAcad(s, makeVisible);
  return doc;
}

// Attached without a message (the command then does nothing); visible.
inline cad::Document *AttachedQuiet(Session &s) {
  if (!cad::AttachAcad(s, cad::AttachReport::Silent)) return nullptr;
  cad::Document *doc = cad::ActiveDocument(s);
  if (doc) s.acadApp->Visible = true;
  return doc;
}

// The filter on the entity type (group code 0).
inline cad::Filter TypeFilter(const std::string &types) { return {{0, types}}; }

// The scratch selection set `name` made anew and filled by the person's
// selection of the entity types given; null without a drawing.
inline cad::SelectionSet *ScreenSelection(cad::Document *doc, const std::string &name,
                                          const std::string &types) {
  cad::SelectionSet *set = cad::ScratchSelectionSet(doc, name);
  if (set) set->SelectOnScreen(TypeFilter(types));
  return set;
}

}  // namespace varnoth::landuse
