// An R12 drawing stays R12: whatever the commands and the automation draw
// into it is saved in R12's own forms, which ezdxf reads and audits without
// an error, every entity on the layer it was drawn on; what R12 cannot hold
// in any form is named and the file is not written.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/view/drawing_view.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "r12_drawing.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// An R12 drawing as CASS saves one: no handles, GBK names, a closed square
// (0,0)-(20,20) and a line on JMD.
const std::string kR12 =
    R12HeaderAndTables("  9\n$HANDLING\n 70\n     0\n") +
    "  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\nPOLYLINE\n  8\nJMD\n 66\n     1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n     1\n"
    "  0\nVERTEX\n  8\nJMD\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
    "  0\nVERTEX\n  8\nJMD\n 10\n20.0\n 20\n0.0\n 30\n0.0\n"
    "  0\nVERTEX\n  8\nJMD\n 10\n20.0\n 20\n20.0\n 30\n0.0\n"
    "  0\nVERTEX\n  8\nJMD\n 10\n0.0\n 20\n20.0\n 30\n0.0\n"
    "  0\nSEQEND\n  8\nJMD\n"
    "  0\nLINE\n  8\nJMD\n 10\n0.0\n 20\n30.0\n 30\n0.0\n 11\n20.0\n 21\n30.0\n 31\n0.0\n"
    "  0\nENDSEC\n  0\nEOF\n";

class R12Save : public ImageHostFixture {
 public:
  R12Save() : ImageHostFixture("varnoth-r12") {}
  // Opens the drawing afresh from a file of its own, and makes the layer
  // "界址线" current.
  void OpenR12(const std::string &name) {
    ASSERT_TRUE(OpenText(name + ".dxf", kR12));
    ASSERT_EQ(d().version(), "AC1009");
    doc->SendCommand("-layer\rm\r界址线\r\r");
    ASSERT_EQ(d().stringVariable("$CLAYER"), "界址线");
  }
  Entity &Of(std::string_view type) {
    for (const auto &e : d().modelSpace())
      if (e->type() == type) return *e;
    throw std::runtime_error("none");
  }
};

struct Drawn {
  const char *name;
  std::function<void(R12Save &)> draw;
  // The entities added to model space, "TYPE layer" as ezdxf reads them.
  std::vector<std::string> added;
};

TEST_F(R12Save, WhatIsDrawnIsSavedInR12Forms) {
  const std::vector<Drawn> rows = {
      {"LINE", [](R12Save &t) { t.doc->SendCommand("line 30,0 40,0  "); }, {"LINE 界址线"}},
      {"PLINE",
       [](R12Save &t) { t.doc->SendCommand("pline 30,0 40,0 40,10  "); },
       {"POLYLINE 界址线"}},
      {"RECTANG",
       [](R12Save &t) { t.doc->SendCommand("rectang 30,0 40,10 "); },
       {"POLYLINE 界址线"}},
      {"CIRCLE", [](R12Save &t) { t.doc->SendCommand("circle 35,5 3 "); }, {"CIRCLE 界址线"}},
      {"TEXT", [](R12Save &t) { t.doc->SendCommand("text\r30,0\r2\r0\r注记\r"); }, {"TEXT 界址线"}},
      {"TEXT justified",
       [](R12Save &t) {
         t.doc->SendCommand("text\rj\rmc\r30,0\r2\r0\r注记\r");
         t.doc->SendCommand("text\rj\ra\r30,0\r40,5\r注记\r");
       },
       {"TEXT 界址线", "TEXT 界址线"}},
      {"WIPEOUT",
       [](R12Save &t) { t.doc->SendCommand("wipeout 30,0 40,0 40,10  "); },
       {"POLYLINE 界址线"}},
      {"BOUNDARY",
       [](R12Save &t) { t.doc->SendCommand("_-Boundary\r5,5\r\r"); },
       {"POLYLINE 界址线"}},
      {"OFFSET",
       [](R12Save &t) { t.doc->SendCommand("_offset\r1.5\r" + H(t.Of("LINE")) + "\r5,35,0\r\r"); },
       {"LINE JMD"}},
      // Attach says that the version cannot hold images, and adds nothing.
      {"-IMAGE",
       [](R12Save &t) { t.doc->SendCommand("-image\r\rD:\\TINY.PNG\r30,0\r8\r0\r"); },
       {}},
      {"temporary block",
       [](R12Save &t) {
         t.doc->SendCommand("pline 30,0 40,0 40,10  ");
         t.input.answers = {InputAnswer::Selection({t.Last().handle()})};
         t.doc->SendCommand("-wblock d:\\TempDwg.dwg\r\r0,0\r");
         t.doc->SendCommand("-insert *d:/TempDwg.dwg\r0,0\r1\r\r");
       },
       {"POLYLINE 界址线"}},
      {"Add* of the automation",
       [](R12Save &t) {
         ModelSpace ms = t.doc->GetModelSpace();
         ASSERT_TRUE(ms.AddLightWeightPolyline({30, 0, 40, 0, 40, 10}).ok());
         ASSERT_TRUE(ms.AddMText({30, 20, 0}, 0, "宗地\\P图幅").ok());
         ASSERT_TRUE(ms.AddPolyline({30, 0, 0, 40, 0, 0}).ok());
         ASSERT_TRUE(ms.Add3DPoly({30, 0, 1, 40, 0, 2}).ok());
         ASSERT_TRUE(ms.AddArc({30, 0, 0}, 2, 0, 1).ok());
         ASSERT_TRUE(ms.AddPoint({30, 0, 0}).ok());
         ASSERT_TRUE(ms.AddText("控制点", {30, 0, 0}, 2).ok());
         auto ring = ms.AddCircle({50, 50, 0}, 5);
         ASSERT_TRUE(ring.ok());
         for (const char *pattern : {"SOLID", "ANSI31"}) {
           auto h = ms.AddHatch(1, pattern, false);
           ASSERT_TRUE(h.ok());
           ASSERT_TRUE(h.value.AppendOuterLoop({ring.value}).ok());
         }
       },
       {"POLYLINE 界址线", "TEXT 界址线", "TEXT 界址线", "POLYLINE 界址线", "POLYLINE 界址线",
        "ARC 界址线", "POINT 界址线", "TEXT 界址线", "CIRCLE 界址线", "INSERT 界址线",
        "INSERT 界址线"}},
  };
  std::vector<fs::path> files;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Drawn &row = rows[i];
    SCOPED_TRACE(row.name);
    OpenR12("r12_" + std::to_string(i));
    row.draw(*this);
    const fs::path out = dir / ("out_" + std::to_string(i) + ".dxf");
    ASSERT_TRUE(doc->SaveAs(out.string()).ok());
    const std::string text = ReadBytes(out);
    EXPECT_EQ(text.find("AcDb"), std::string::npos);
    EXPECT_EQ(text.find("LWPOLYLINE"), std::string::npos);
    EXPECT_EQ(Drawing::read(out)->version(), "AC1009");
    files.push_back(out);
  }
  auto r = test::ezdxfContents(files);
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << r.output;
  auto contents = test::contentsByFile(r.output);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    std::vector<std::string> entities;
    bool layerMade = false;
    for (std::string line : contents[files[i].string()]) {
      layerMade = layerMade || line == "layer 界址线";
      if (line.rfind("layer ", 0) == 0 || line.rfind("block ", 0) == 0) continue;
      // An INSERT line names its anonymous block: the layer is what counts.
      if (line.rfind("INSERT ", 0) == 0) line = line.substr(0, line.find(' ', 7));
      entities.push_back(line);
    }
    std::vector<std::string> expected = {"POLYLINE JMD", "LINE JMD"};
    expected.insert(expected.end(), rows[i].added.begin(), rows[i].added.end());
    EXPECT_EQ(entities, expected) << r.output;
    EXPECT_TRUE(layerMade);
  }
}

// What is put into an R12 drawing is drawn at once, in the kinds it holds
// them in: a multi-line text, a hatch and a lightweight polyline written
// out as a temporary block and inserted again stand in the scene and its
// extents (ZOOM E) before any save.
TEST_F(R12Save, WhatIsInsertedIsDrawnAtOnce) {
  OpenR12("inserted");
  DrawingScene scene;
  scene.build(&d());
  ModelSpace ms = doc->GetModelSpace();
  ASSERT_TRUE(ms.AddLightWeightPolyline({100, 0, 120, 0, 120, 10}).ok());
  ASSERT_TRUE(ms.AddMText({100, 40, 0}, 0, "宗地\\P图幅").ok());
  auto ring = ms.AddCircle({150, 50, 0}, 5);
  ASSERT_TRUE(ring.ok());
  auto hatch = ms.AddHatch(1, "SOLID", false);
  ASSERT_TRUE(hatch.ok());
  ASSERT_TRUE(hatch.value.AppendOuterLoop({ring.value}).ok());
  ASSERT_TRUE(ring.value.Delete().ok());
  std::vector<std::uint64_t> made;
  for (size_t i = 2; i < Count(); ++i) made.push_back(d().modelSpace().at(i).handle());
  ASSERT_EQ(made.size(), 3u);
  input.answers = {InputAnswer::Selection(made)};
  doc->SendCommand("-wblock d:\\TempDwg.dwg\r\r0,0\r");
  ASSERT_EQ(Count(), 2u);
  scene.update(&d());
  EXPECT_LT(scene.extents().max.x, 100);
  for (const char *insert :
       {"-insert *d:/TempDwg.dwg\r0,0\r1\r\r", "-insert *d:/TempDwg.dwg\r0,100\r1\r\r"}) {
    SCOPED_TRACE(insert);
    const size_t before = Count();
    doc->SendCommand(insert);
    ASSERT_EQ(Count(), before + 3);
    scene.update(&d());
    for (size_t i = before; i < Count(); ++i) {
      const Entity &e = d().modelSpace().at(i);
      EXPECT_GE(scene.itemOf(e.handle()), 0) << e.type();
    }
  }
  EXPECT_NEAR(scene.extents().max.x, 155, 1e-6);
  EXPECT_NEAR(scene.extents().max.y, 155, 1e-6);
}

// An R12 file without $DWGCODEPAGE whose tables spell a name partly in
// \U+ escapes ("ΛΑ" escaped, "站" in GBK bytes): a layer, a text style and
// a block of that name, and a line on the layer.
constexpr const char *kEscapedName = "\\U+039B\\U+0391\xD5\xBE";
std::string EscapedR12(bool block = true) {
  std::string text =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$CLAYER\n  8\n0\n"
      "  9\n$TEXTSTYLE\n  7\nSTANDARD\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n 70\n     1\n"
      "  0\nLTYPE\n  2\nCONTINUOUS\n 70\n     0\n  3\nSolid line\n 72\n    65\n 73\n     0\n"
      " 40\n0.0\n  0\nENDTAB\n  0\nTABLE\n  2\nLAYER\n 70\n     2\n"
      "  0\nLAYER\n  2\n0\n 70\n     0\n 62\n     7\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n@\n 70\n     0\n 62\n     3\n  6\nCONTINUOUS\n  0\nENDTAB\n"
      "  0\nTABLE\n  2\nSTYLE\n 70\n     2\n  0\nSTYLE\n  2\nSTANDARD\n 70\n     0\n"
      " 40\n0.0\n 41\n1.0\n 50\n0.0\n 71\n     0\n 42\n2.5\n  3\ntxt\n  4\n\n"
      "  0\nSTYLE\n  2\n@\n 70\n     0\n 40\n0.0\n 41\n1.0\n 50\n0.0\n 71\n     0\n"
      " 42\n2.5\n  3\ntxt\n  4\n\n  0\nENDTAB\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nBLOCKS\n#  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n"
      "  0\nLINE\n  8\n@\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n20.0\n 21\n0.0\n 31\n0.0\n"
      "  0\nENDSEC\n  0\nEOF\n";
  text.replace(text.find('#'), 1,
               block ? "  0\nBLOCK\n  8\n0\n  2\n@\n 70\n     0\n"
                       " 10\n0.0\n 20\n0.0\n 30\n0.0\n  3\n@\n"
                       "  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n"
                       " 21\n1.0\n 31\n0.0\n  0\nENDBLK\n  8\n0\n"
                     : "");
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
    text.replace(at, 1, kEscapedName);
  return text;
}

// What is drawn into such a file names the layer, the style and the block
// with the bytes their tables spell them with, as does the changed layer
// itself and the current layer of the header: a reader that decodes the
// file by a code page of its own finds each in its table. Saved unchanged,
// the file comes back byte for byte.
TEST_F(R12Save, WhatIsDrawnNamesTheEntriesAsTheTablesSpellThem) {
  const std::string source = EscapedR12();
  const std::string name = "ΛΑ站";
  ASSERT_TRUE(OpenText("escaped.dxf", source));
  ASSERT_NE(d().layer(name), nullptr);
  const fs::path unchanged = dir / "unchanged.dxf";
  ASSERT_TRUE(doc->SaveAs(unchanged.string()).ok());
  EXPECT_EQ(ReadBytes(unchanged), source);

  doc->SendCommand("-layer\rs\r" + name + "\rc\r1\r" + name + "\r\r");
  ASSERT_EQ(d().stringVariable("$CLAYER"), name);
  d().setStringVariable("$TEXTSTYLE", name, 7);
  doc->SendCommand("line 30,0 40,0  ");
  doc->SendCommand("text\r30,0\r2\r0\r注记\r");
  doc->SendCommand("-insert\r" + name + "\r50,0\r1\r\r0\r");
  ASSERT_EQ(Count(), 4u);
  const fs::path out = dir / "inserted.dxf";
  ASSERT_TRUE(doc->SaveAs(out.string()).ok());
  const std::string text = ReadBytes(out);
  // Every name: the layer entry, the style entry, the block's two, the line
  // read, $CLAYER and $TEXTSTYLE, the new line's layer, the text's layer and
  // style, the reference's layer and block.
  const std::string spelt = std::string("\n") + kEscapedName + "\n";
  size_t count = 0;
  for (size_t at = text.find(spelt); at != std::string::npos; at = text.find(spelt, at + 1))
    ++count;
  EXPECT_EQ(count, 12u) << text;
  EXPECT_EQ(text.find("\xA6\xAB\xA6\xA1\xD5\xBE"), std::string::npos) << "spelt in GBK";

  // ezdxf takes no backslash in a block's name: it reads the same drawn into
  // the file without the block.
  ASSERT_TRUE(OpenText("plain.dxf", EscapedR12(false)));
  doc->SendCommand("-layer\rs\r" + name + "\rc\r1\r" + name + "\r\r");
  d().setStringVariable("$TEXTSTYLE", name, 7);
  doc->SendCommand("line 30,0 40,0  ");
  doc->SendCommand("text\r30,0\r2\r0\r注记\r");
  const fs::path drawn = dir / "drawn.dxf";
  ASSERT_TRUE(doc->SaveAs(drawn.string()).ok());
  auto r = test::ezdxfRun(
      drawn,
      "for e in doc.modelspace():\n"
      "  print(e.dxftype(), 'layer', doc.layers.has_entry(e.dxf.layer))\n"
      "  if e.dxftype() == 'TEXT': print('style', doc.styles.has_entry(e.dxf.style))\n"
      "print('current', doc.layers.has_entry(doc.header['\\$CLAYER']))\n");
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  // Its audit then calls a backslash in a layer name invalid, the file's own spelling.
  const std::string found =
      "LINE layer True\nLINE layer True\nTEXT layer True\nstyle True\ncurrent True\n";
  EXPECT_EQ(r.output.substr(0, found.size()), found) << r.output;
}

TEST_F(R12Save, WhatR12CannotHoldIsNamedAndNothingIsWritten) {
  OpenR12("region");
  d().add("3DSOLID");
  d().add("3DSOLID");
  d().add("RAY");
  const fs::path out = dir / "solids.dxf";
  const Status s = doc->SaveAs(out.string());
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("3DSOLID 2 个、RAY 1 个"), std::string::npos) << s.message;
  EXPECT_FALSE(fs::exists(out));
}

// CHANGE's linetype scale and lineweight, which R12 keeps for no entity, are
// refused on an R12 drawing and the line saved as it was; its thickness,
// which R12 keeps, is written.
TEST_F(R12Save, ChangeKeepsToWhatR12Holds) {
  OpenR12("change");
  const std::string line = HandentText(handleText(Of("LINE").handle()));
  struct Case {
    const char *answers;  // after 特性(P)
    bool said;            // the refusal
    double thickness;
  } const cases[] = {{"s\r48\r\r", true, 0}, {"lw\r0.3\r\r", true, 0}, {"t\r39\r\r", false, 39}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answers);
    interp.transcript.clear();
    doc->SendCommand("change\r" + line + "\r\rp\r" + c.answers);
    EXPECT_EQ(std::count(interp.transcript.begin(), interp.transcript.end(),
                         "此图形的版本不能保存该特性。"),
              c.said ? 1 : 0);
    EXPECT_FALSE(Of("LINE").has(48));
    EXPECT_FALSE(Of("LINE").has(370));
    EXPECT_EQ(Of("LINE").real(39), c.thickness);
  }
}

}  // namespace
}  // namespace varnoth::cad
