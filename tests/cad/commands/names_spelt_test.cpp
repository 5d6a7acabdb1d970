// Names in a drawing whose tables spell them otherwise than this program's
// writer would (a file of ANSI_1252 whose writer escaped Chinese names as
// \U+ with lower-case digits): what the program writes names each entry as
// its table spells it; a name the tables lack is escaped as CAD escapes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cad/automation/host.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

constexpr const char *kLayer = "图框 层", *kLayerSpelt = "\\U+56fe\\U+6846 \\U+5c42";
constexpr const char *kStyle = "注记", *kStyleSpelt = "\\U+6ce8\\U+8bb0";

void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

size_t Occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An R2000 drawing of code page ANSI_1252 as ezdxf writes one: its layer
// "图框 层" and text style "注记" spelt in escapes of lower-case digits, the
// layer and the style current.
std::string EzdxfShaped() {
  Drawing d;
  d.addLayer(kLayer);
  d.addTableEntry("STYLE", kStyle);
  d.setStringVariable("$CLAYER", kLayer, 8);
  d.setStringVariable("$TEXTSTYLE", kStyle, 7);
  std::string text = d.toDxf();
  ReplaceAll(text, Utf8ToGbk(kLayer), kLayerSpelt);
  ReplaceAll(text, Utf8ToGbk(kStyle), kStyleSpelt);
  ReplaceAll(text, "\nANSI_936", "\nANSI_1252");
  return text;
}

class NamesSpelt : public ImageHostFixture {
 public:
  NamesSpelt() : ImageHostFixture("varnoth-names-spelt") {}
  std::string Saved(const fs::path &file) {
    EXPECT_TRUE(doc->SaveAs(file.string()).ok());
    return ReadBytes(file);
  }
};

// A line and a text drawn on the current layer in the current style, and an
// old-style polyline with its vertices and end: each names the layer and
// the style as the tables spell them, never in the writer's upper-case
// escapes. ezdxf finds the very entries they name (its audit reports a
// backslash in a layer name, the file's own spelling, and mends nothing).
TEST_F(NamesSpelt, WhatIsDrawnNamesTheEntriesAsTheTablesSpellThem) {
  const std::string source = EzdxfShaped();
  ASSERT_TRUE(OpenText("drawing.dxf", source));
  ASSERT_NE(d().layer(kLayer), nullptr);
  EXPECT_EQ(Saved(dir / "unchanged.dxf"), source);

  doc->SendCommand("line 0,0 10,0  ");
  doc->SendCommand("text\r0,5\r2\r0\r注记\r");
  const fs::path drawn = dir / "drawn.dxf";
  const std::string text = Saved(drawn);
  // The layer: its entry, $CLAYER, the line and the text; the style: its
  // entry, $TEXTSTYLE and the text.
  EXPECT_EQ(Occurrences(text, std::string("\n") + kLayerSpelt + "\r\n"), 4u) << text;
  EXPECT_EQ(Occurrences(text, std::string("\n") + kStyleSpelt + "\r\n"), 3u) << text;
  EXPECT_EQ(text.find("\\U+56FE"), std::string::npos);
  auto r = test::ezdxfRun(drawn,
                          "names = [l.dxf.name for l in doc.layers]\n"
                          "styles = [s.dxf.name for s in doc.styles]\n"
                          "for e in doc.modelspace():\n"
                          "  print(e.dxftype(), e.dxf.layer in names)\n"
                          "  if e.dxftype() == 'TEXT': print('style', e.dxf.style in styles)\n");
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  const std::string found = "LINE True\nTEXT True\nstyle True\n";
  EXPECT_EQ(r.output.substr(0, found.size()), found) << r.output;
  EXPECT_FALSE(r.mended) << r.output;

  // An old-style polyline: the polyline, its three vertices and its end. A
  // layer the tables lack is escaped with upper-case digits, as CAD writes.
  ASSERT_TRUE(doc->GetModelSpace().AddPolyline({20, 0, 0, 30, 0, 0, 30, 10, 0}).ok());
  doc->SendCommand("-layer\rm\r新\r\r");
  doc->SendCommand("line 0,0 10,0  ");
  const std::string more = Saved(dir / "polyline.dxf");
  // The entry, the line, the text, the polyline, its vertices and its end
  // ($CLAYER names the new layer now).
  EXPECT_EQ(Occurrences(more, std::string("\n") + kLayerSpelt + "\r\n"), 8u) << more;
  EXPECT_EQ(Occurrences(more, "\n\\U+65B0\r\n"), 3u) << "entry, $CLAYER, line\n" << more;
}

}  // namespace
}  // namespace varnoth::cad
