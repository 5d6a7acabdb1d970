// Drawings read from files that lack sections (a header only, a layer
// template of header and tables, no blocks, no entities, no objects): what is
// drawn into them is saved, in the sections the file needs, and read back by
// this reader and by ezdxf.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cad/model/drawing.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// DXF text from groups written "code value" one after another, a blank
// between the code and the value; "|" between groups.
std::string Groups(std::string_view groups) {
  // Each group's code is written as given, without the right-aligned padding DXF writers use, so
  // every skeleton also checks that the reader accepts unpadded codes. For example, "0 SECTION|2
  // HEADER" gives "0\nSECTION\n2\nHEADER\n".
  std::string out;
  while (!groups.empty()) {
    const size_t bar = groups.find('|');
    std::string_view g = groups.substr(0, bar);
    while (!g.empty() && (g.front() == ' ' || g.front() == '\n')) g.remove_prefix(1);
    // Only the first blank splits code from value, so a value may hold blanks. A group with no
    // blank at all, such as "2", gets an empty value line.
    const size_t sp = g.find(' ');
    out.append(g.substr(0, sp)).append("\n");
    out.append(sp == std::string_view::npos ? "" : g.substr(sp + 1)).append("\n");
    // The last group has no bar after it, and this stops the loop there. A trailing bar empties
    // the view instead, and the while condition ends the loop.
    if (bar == std::string_view::npos) break;
    groups.remove_prefix(bar + 1);
  }
  return out;
}

// A named DXF text that stands for a file lacking some sections, read from memory as the starting
// drawing.
struct Skeleton {
  const char *name;
  std::string text;
};

// Built once in a function-local static and shared by every test. Every skeleton that has a header
// gives the ANSI_936 code page, so the Chinese names of the additions must be encoded as GBK when
// saved. "R12 entities only" has no header and no version at all.
const std::vector<Skeleton> &Skeletons() {
  static const std::vector<Skeleton> all = {
      {"R12 header only",
       Groups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|9 $DWGCODEPAGE|3 ANSI_936|0 ENDSEC|0 EOF")},
      {"R12 layer template",
       Groups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|9 $DWGCODEPAGE|3 ANSI_936|0 ENDSEC|"
              "0 SECTION|2 TABLES|0 TABLE|2 LAYER|70 2|0 LAYER|2 0|70 0|62 7|6 CONTINUOUS|"
              "0 LAYER|2 JMD|70 0|62 3|6 CONTINUOUS|0 ENDTAB|0 ENDSEC|0 EOF")},
      {"R12 entities only",
       Groups("0 SECTION|2 ENTITIES|0 POINT|8 KZD|10 1|20 2|30 0|0 ENDSEC|0 EOF")},
      {"R12 without entities",
       Groups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|9 $DWGCODEPAGE|3 ANSI_936|0 ENDSEC|"
              "0 SECTION|2 TABLES|0 TABLE|2 LAYER|70 1|0 LAYER|2 0|70 0|62 7|6 CONTINUOUS|"
              "0 ENDTAB|0 ENDSEC|0 SECTION|2 BLOCKS|0 ENDSEC|0 EOF")},
      {"R2000 header only",
       Groups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_936|"
              "9 $HANDSEED|5 20|0 ENDSEC|0 EOF")},
      {"R2000 layer template",
       Groups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_936|"
              "9 $HANDSEED|5 20|0 ENDSEC|0 SECTION|2 TABLES|0 TABLE|2 LAYER|5 2|330 0|100 "
              "AcDbSymbolTable|70 1|"
              "0 LAYER|5 10|330 2|100 AcDbSymbolTableRecord|100 AcDbLayerTableRecord|2 0|70 0|"
              "62 7|6 CONTINUOUS|0 ENDTAB|0 ENDSEC|0 EOF")},
      {"R2000 without blocks and objects",
       Groups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_936|"
              "9 $HANDSEED|5 20|0 ENDSEC|0 SECTION|2 ENTITIES|0 LINE|5 11|100 AcDbEntity|8 0|100 "
              "AcDbLine|10 0|20 0|30 0|"
              "11 1|21 1|31 0|0 ENDSEC|0 EOF")},
  };
  return all;
}

// One change drawn into a skeleton: draw makes it, check reads it back with this reader, and
// ezdxfLine must appear among the lines that ezdxfContents reports for the saved file.
struct Addition {
  const char *name;
  std::function<void(Drawing &)> draw;
  // What the file read back holds: as this reader reads it, and among the
  // lines of ezdxfContents.
  std::function<void(const Drawing &)> check;
  std::string ezdxfLine;
};

const std::vector<Addition> &Additions() {
  static const std::vector<Addition> all = {
      {"a line",
       [](Drawing &d) {
         auto &l = d.add<Line>("LINE");
         l.setStart({438500, 2530200, 0});
         l.setEnd({438510, 2530205, 0});
       },
       [](const Drawing &d) {
         // Each check reads the last model-space entity, so draw must add the checked entity last.
         // For the insert, the circle goes into the block's own list, so the INSERT is still the
         // last model-space entity.
         const Entity &e = *d.modelSpace().back();
         ASSERT_EQ(e.type(), "LINE");
         // Groups 11 and 21 are the end point's x and y, so the end set at 461 must come back
         // exactly.
         EXPECT_EQ(e.real(11), 438510);
         EXPECT_EQ(e.real(21), 2530205);
       },
       "LINE 0"},
      {"a new layer", [](Drawing &d) { d.addLayer("宗地").setColor(5); },
       [](const Drawing &d) {
         ASSERT_NE(d.layer("宗地"), nullptr);
         EXPECT_EQ(d.layer("宗地")->color(), 5);
       },
       "layer 宗地"},
      {"an insert of a new block",
       [](Drawing &d) {
         Block &b = d.addBlock("点位符号");
         auto &c = d.add<Circle>("CIRCLE", &b.entities);
         c.setRadius(0.5);
         d.add<Insert>("INSERT").setBlockName("点位符号");
       },
       [](const Drawing &d) {
         ASSERT_NE(d.block("点位符号"), nullptr);
         EXPECT_EQ(d.block("点位符号")->entities.size(), 1u);
         // Group 2 of an INSERT is the block name it refers to.
         EXPECT_EQ(d.modelSpace().back()->str(2), "点位符号");
       },
       "INSERT 0 点位符号"},
  };
  return all;
}

// Crosses every skeleton with every addition: 7 × 3 = 21 files, each drawn into a drawing read
// fresh from memory, so additions never pile up across rows.
TEST(DxfSections, WhatIsDrawnIntoASkeletalFileIsSaved) {
  varnoth::test::TempDir dir("varnoth_sections");
  std::vector<fs::path> files;
  std::vector<std::string> expected;
  for (const Skeleton &s : Skeletons()) {
    for (const Addition &a : Additions()) {
      SCOPED_TRACE(std::string(s.name) + " + " + a.name);
      auto d = Drawing::readFromMemory(s.text, s.name);
      // The version is taken before drawing, so a save that raised or lowered the version, even
      // for the skeleton without a header, fails at 506.
      const std::string version = d->version();
      a.draw(*d);
      // Named by the running count of files, so each of the 21 outputs has its own file.
      const fs::path file = dir.path / ("out_" + std::to_string(files.size()) + ".dxf");
      d->save(file);
      auto back = Drawing::read(file);
      EXPECT_EQ(back->version(), version);
      a.check(*back);
      // The sections stand in their order.
      std::vector<std::string> order = back->sectionOrder();
      std::vector<std::string> sorted = order;
      const std::vector<std::string> rank = {"HEADER", "CLASSES",  "TABLES",
                                             "BLOCKS", "ENTITIES", "OBJECTS"};
      // A name missing from rank maps to rank.end(), which sorts after every known section while
      // the stable sort keeps unknown names in their own order. The check therefore passes only
      // when the known sections stand in rank order, with any others after them.
      auto at = [&](const std::string &n) { return std::find(rank.begin(), rank.end(), n); };
      std::stable_sort(sorted.begin(), sorted.end(),
                       [&](const auto &x, const auto &y) { return at(x) < at(y); });
      EXPECT_EQ(order, sorted);
      files.push_back(file);
      expected.push_back(a.ezdxfLine);
    }
  }
  // ezdxf runs once over all files, not once per file.
  auto r = test::ezdxfContents(files);
  // Only the ezdxf half is skipped: the reader checks in the loop above have already run and been
  // counted.
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << r.output;
  auto contents = test::contentsByFile(r.output);
  for (size_t i = 0; i < files.size(); ++i) {
    // operator[] yields an empty list for a file ezdxf did not report, so the find below fails and
    // prints the full output.
    const auto &lines = contents[files[i].string()];
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected[i]), lines.end())
        << files[i] << " lacks " << expected[i] << "\n"
        << r.output;
  }
}

}  // namespace
}  // namespace varnoth::cad
