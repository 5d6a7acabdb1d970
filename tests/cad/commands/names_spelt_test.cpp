// Names in a drawing whose tables spell them otherwise than this program's
// writer would (a file of ANSI_1252 whose writer escaped Chinese names as
// \U+ with lower-case digits): what the program writes names each entry as
// its table spells it; a name the tables lack is escaped as CAD escapes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "cad/automation/host.h"
#include "cad/model/dxf_codec.h"
#include "cad/model/record.h"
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

// The layers every record of a saved file names (group 8 of the entities,
// group 2 of the layer table), by the name each spelling stands for: the
// spellings of each name.
std::map<std::string, std::set<std::string>> LayerSpellings(const std::string &text,
                                                            const std::string &codePage) {
  const DxfTextCodec codec(codePage, false);
  const std::vector<std::string> lines = SplitLines(text);
  std::map<std::string, std::set<std::string>> out;
  std::string section, type;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    const std::string &value = lines[i + 1];
    if (code == 0) type = value;
    if (code == 2 && type == "SECTION") section = value;
    const bool entity = code == 8 && (section == "ENTITIES" || section == "BLOCKS");
    if (!entity && !(code == 2 && type == "LAYER")) continue;
    std::string name = value;
    codec.decode(name);
    out[name].insert(value);
  }
  return out;
}

// A drawing of GBK (its layers 宗地 and 地类_011, the hatch on 地类_011)
// inserted into hosts of GBK (R12 and R2000) and of ANSI_1252 (one of this
// program's, one whose table spells 地类_011 as ezdxf does): every record
// that names a layer names it as the layer table does, in the host's code
// page where it holds the name (no escape at all in a host of GBK, which
// ezdxf then reads with an audit finding nothing), otherwise escaped in
// upper-case digits unless the host's table spells the name otherwise.
TEST_F(NamesSpelt, AnInsertedDrawingNamesEachLayerOneWay) {
  std::string parcels = ReadBytes(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf"));
  const std::string hatchLayer = "HATCH\n  5\n7C\n330\n17\n100\nAcDbEntity\n  8\n";
  const size_t hatch = parcels.find(hatchLayer);
  ASSERT_NE(hatch, std::string::npos);
  parcels.replace(hatch + hatchLayer.size(), 1, Utf8ToGbk("地类_011"));
  const fs::path source = dir / "parcels.dxf";
  WriteBytes(source, parcels);

  Drawing western;
  western.setStringVariable("$DWGCODEPAGE", "ANSI_1252", 3);
  western.add<Line>("LINE");
  std::string spelt = EzdxfShaped();
  ReplaceAll(spelt, kLayerSpelt, "\\U+5730\\U+7c7b_011");
  const struct {
    const char *name;
    std::string host;
    const char *codePage;
  } cases[] = {
      {"R12 of GBK", ReadBytes(varnoth::test::fixture("cad/r12_gbk.dxf")), "ANSI_936"},
      {"R2000 of GBK", parcels, "ANSI_936"},
      {"R2000 of ANSI_1252", western.toDxf(), "ANSI_1252"},
      {"ANSI_1252 spelt by ezdxf", spelt, "ANSI_1252"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenText(std::string(c.name) + ".dxf", c.host));
    doc->SendCommand("insert\n" + source.string() + "\n0,0\n1\n1\n0\n");
    const fs::path saved = dir / (std::string(c.name) + "-inserted.dxf");
    const std::string text = Saved(saved);
    const auto spellings = LayerSpellings(text, c.codePage);
    ASSERT_TRUE(spellings.count("地类_011") && spellings.count("宗地")) << text;
    for (const auto &[name, ways] : spellings) EXPECT_EQ(ways.size(), 1u) << name;
    const std::string expected = c.codePage == std::string("ANSI_936") ? Utf8ToGbk("地类_011")
                                 : std::string(c.name).find("ezdxf") != std::string::npos
                                     ? "\\U+5730\\U+7c7b_011"
                                     : "\\U+5730\\U+7C7B_011";
    EXPECT_EQ(*spellings.at("地类_011").begin(), expected);
    if (c.codePage == std::string("ANSI_936")) {
      for (const auto &[name, ways] : spellings)
        EXPECT_EQ(ways.begin()->find("\\U+"), std::string::npos) << name;
      auto r = test::ezdxfRun(saved, "print('entities', len(doc.modelspace()))\n");
      if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
      EXPECT_TRUE(r.ok) << r.output;
    }
    interp.Forget(doc);
    doc->Close(false);
    doc = nullptr;
  }
}

}  // namespace
}  // namespace varnoth::cad
