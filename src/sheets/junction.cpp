/*
 * Computes and writes the junction table. JunctionTable derives the eight neighbour numbers and
 * their text positions from a frame's insertion point, and WriteJunctionTable or
 * WriteJunctionTableAt add them to model space. FindFrameReference locates the frame by block
 * name, OldTableWindow bounds the area cleared first when asked, and ReplaceOwnNumber rewrites the
 * sheet's own number text. Every selection goes through a named scratch set, so the sets "text",
 * "text1" and "text3" are reused from call to call.
 */
#include "sheets/junction.h"

#include "cad/automation/acad_link.h"
#include "sheets/sheets.h"

namespace varnoth::sheets {

using cad::Point3;

std::array<JunctionCell, 8> JunctionTable(const Point3 &p, const JunctionGeometry &g,
                                          NumberFunction numbers) {
  const double e0 = p.x;
  // The sheet's south-west corner: e.g. P = (1000, 2000) with cornerOffset -207.5 gives n0 =
  // 1792.5.
  const double n0 = p.y + g.cornerOffset;
  // Columns i and rows j of the neighbours, in writing order.
  static constexpr std::array<std::array<int, 2>, 8> kOrder = {
      {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};
  std::array<JunctionCell, 8> cells;
  for (size_t k = 0; k < kOrder.size(); ++k) {
    const int i = kOrder[k][0], j = kOrder[k][1];
    // The neighbour's corner is one 250 m column and one sheetHeight row away; e.g. i = -1, j = 1,
    // height 200 gives (e0 - 250, n0 + 200).
    const double e = e0 + 250 * i, n = n0 + g.sheetHeight * j;
    JunctionCell &c = cells[k];
    // Sheet numbers always exist, while a company number may be none and then leaves the cell
    // empty.
    c.text = numbers == NumberFunction::kSheet ? std::optional<std::string>(FormatTfh500(e, n))
                                               : CompanyTfh500(e, n);
    // Columns 7.5 apart and rows 4 apart: i = -1 starts at e0 + 0.2 and i = 1 at e0 + 15.2; with
    // tableBase 207.7, the lowest row (j = -1) sits at n0 + 209.3.
    c.at = {e0 + 0.2 + 7.5 * (i + 1), n0 + g.tableBase + 1.6 + 4 * (j + 1), p.z};
  }
  return cells;
}

std::vector<double> OldTableWindow(const Point3 &p) {
  const double x0 = p.x, y0 = p.y, x1 = p.x + kTableWidth, y1 = p.y + kTableHeight;
  // Five x, y, z triples, the last repeating the first to close the rectangle.
  return {x0, y0, 0, x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0};
}

std::optional<Point3> FindFrameReference(cad::Document &doc, const std::string &block) {
  cad::SelectionSet *set = cad::ScratchSelectionSet(&doc, "text");
  if (!set) return std::nullopt;
  // Group code 2 filters on block name over the whole drawing.
  set->Select(cad::SelectMode::All, {}, {}, {{2, block}});
  if (set->Count() == 0) return std::nullopt;
  // Only the first reference is used when the block is inserted more than once.
  auto p = set->Item(0).value.InsertionPoint();
  if (!p) return std::nullopt;
  return p.value;
}

void WriteJunctionTableAt(cad::Document &doc, const JunctionParams &params, const Point3 &p) {
  if (params.eraseOldTable) {
    if (cad::SelectionSet *old = cad::ScratchSelectionSet(&doc, "text1")) {
      // The crossing polygon catches texts touching the window as well as those inside it; group
      // code 0 limits the selection to text entities.
      old->SelectByPolygon(cad::SelectMode::CrossingPolygon, OldTableWindow(p),
                           {{0, std::string("text")}});
      old->Erase();
    }
  }
  cad::ModelSpace ms = doc.GetModelSpace();
  for (const JunctionCell &c : JunctionTable(p, params.geometry, params.numbers)) {
    // Empty cells (no company number) are skipped, so fewer than eight texts may be written.
    if (!c.text) continue;
    auto t = ms.AddText(*c.text, c.at, params.textHeight);
    if (!t) continue;
    t.value.SetLayer(params.layer);
    t.value.SetScaleFactor(params.widthFactor);
    t.value.Update();
  }
}

std::optional<Point3> WriteJunctionTable(cad::Document &doc, const JunctionParams &params) {
  // OSMODE is set before the search, whether or not a frame is then found.
  doc.SetVariable("OSMODE", 1L);
  std::optional<Point3> p = FindFrameReference(doc, params.frameBlock);
  if (p) WriteJunctionTableAt(doc, params, *p);
  return p;
}

bool ReplaceOwnNumber(cad::Document &doc, const std::string &number,
                      const std::string &replacement) {
  cad::SelectionSet *set = cad::ScratchSelectionSet(&doc, "text3");
  if (!set) return false;
  set->Select(cad::SelectMode::All, {}, {}, {{0, std::string("text")}});
  // Stops at the first match: any later texts with the same number keep it.
  for (cad::EntityRef &t : set->Items()) {
    auto s = t.TextString();
    if (!s || s.value != number) continue;
    t.SetTextString(replacement);
    t.SetScaleFactor(1.0);
    t.Update();
    return true;
  }
  return false;
}

}  // namespace varnoth::sheets
