// Control points, coordinate labels, lengths and their files, distances and
// sequence numbers in the host.

#include <gtest/gtest.h>

#include <filesystem>

#include "../cad/ezdxf_check.h"
#include "common/textfile.h"
#include "mapedit_host.h"

namespace varnoth::mapedit {
namespace {

using cad::EntityRef;
using cad::Point3;
using test::MapEditHost;

TEST(MapEditLabels, ControlPointLabelRemovesItsMarkerOnCancel) {
  MapEditHost h;
  EntityRef sym = h.Ms().InsertBlock({500.123, 300.456, 12.3}, "gc115", 1, 1, 1, 0).value;
  sym.SetLayer("KZD");
  EntityRef sym2 = h.Ms().InsertBlock({600, 300, 10}, "gc115", 1, 1, 1, 0).value;
  sym2.SetLayer("KZD");
  // A denominator of 0 is asked again.
  h.Answers({"real 0", "real 500", "select " + sym.Handle() + " " + sym2.Handle(), "point 510,310",
             "esc"});
  h.Run("biaozhukzdcoord_Click");
  ASSERT_EQ(h.Ms().Count(), 5);  // the two symbols, the leader and two texts; no circle
  auto leader = h.Points(h.Ms().Item(2).value);
  ASSERT_EQ(leader.size(), 3u);
  EXPECT_NEAR(leader[2].x, 521, 1e-9);
  EntityRef upper = h.Ms().Item(3).value;
  EXPECT_EQ(upper.TextString().value, "X=300.456  H=12.30");
  EXPECT_NEAR(upper.InsertionPoint().value.y, 311, 1e-9);
  EXPECT_EQ(upper.Height().value, 1.2);
  EXPECT_EQ(h.Ms().Item(4).value.TextString().value, "Y=500.123");
  EXPECT_EQ(h.doc->ActiveLayer().value, "ZB_ZJ");
}

TEST(MapEditLabels, HeightCorrectionAndSymbolScale) {
  MapEditHost h;
  h.Ms().InsertBlock({100, 100, 12.345}, "gc115", 1, 1, 1, 0);
  auto note = [&](const char *s, double x, double y) {
    EntityRef t = h.Ms().AddText(s, {x, y, 0}, 1).value;
    t.SetLayer("KZD");
    return t;
  };
  EntityRef near = note("12.30", 102, 100);
  EntityRef same = note("12.345", 102, 98);
  EntityRef far = note("13.5", 102, 96);
  EntityRef outside = note("12.30", 109.5, 100);  // runs past the square
  EntityRef huge = note("1e999", 102, 102);       // no number to compare: kept
  h.Run("changekzdheight_Click");
  EXPECT_EQ(huge.TextString().value, "1e999");
  EXPECT_EQ(near.TextString().value, "12.345");
  EXPECT_EQ(near.Color().value, 7);
  EXPECT_EQ(same.Color().value, 256);
  EXPECT_EQ(far.TextString().value, "13.5");
  EXPECT_EQ(outside.TextString().value, "12.30");
  EXPECT_EQ(h.input.commandLine.back(), "\r\n共处理 1 个数据!");

  // Two symbols whose rectangles both hold one note: it is scaled once.
  MapEditHost g;
  EntityRef a = g.Ms().InsertBlock({0, 0, 0}, "gc115", 1, 1, 1, 0).value;
  EntityRef b = g.Ms().InsertBlock({4, 0, 0}, "gc115", 1, 1, 1, 0).value;
  EntityRef t = g.Ms().AddText("1", {3, 0, 0}, 1).value;
  g.Answers({"select " + a.Handle() + " " + b.Handle() + " " + t.Handle(), "enter", "real 2"});
  g.Run("gaibiankzdbili_Click");
  EXPECT_EQ(t.Height().value, 2);
  EXPECT_NEAR(t.InsertionPoint().value.x, 6, 1e-9);
}

TEST(MapEditLabels, VertexAndGridCoordinates) {
  MapEditHost h;
  EntityRef pl = h.Ms().AddLightWeightPolyline({512.25, 100, 520, 110}).value;
  h.Answers({"entity " + pl.Handle(), "real 1000", "point 530,120", "point 500,90"});
  h.Run("zhuobiaozhuji_Click");
  ASSERT_EQ(h.Ms().Count(), 7);
  auto groups = h.doc->GetGroups().Names();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(h.doc->GetGroups().Members(groups[0]).value.size(), 6u);
  EntityRef east = h.Ms().Item(3).value;
  EXPECT_EQ(east.TextString().value, "Y=512.250");
  EXPECT_NEAR(east.InsertionPoint().value.y, 120 - 4.8, 1e-9);

  MapEditHost g;
  g.Answers({"point 500,100", "esc"});
  g.Run("zjzbfangge_Click");
  EntityRef y = g.Ms().Item(0).value, x = g.Ms().Item(1).value;
  EXPECT_EQ(y.TextString().value, " Y 500");
  EXPECT_EQ(y.InsertionPoint().value.x, 501);
  EXPECT_EQ(x.TextString().value, " X 100");
  EXPECT_NEAR(x.Rotation().value, 1.5708, 1e-9);
  EXPECT_EQ(y.Layer().value, "tk");
  EXPECT_EQ(y.StyleName().value, "hz");
  EXPECT_EQ(std::get<long>(g.doc->GetVariable("OSMODE").value), 1);
}

TEST(MapEditLabels, SideLengthsFileAndSort) {
  MapEditHost h;
  EntityRef open = h.Ms().AddLightWeightPolyline({0, 0, 3, 4, 3, 10}).value;
  h.Answers({"select " + open.Handle()});
  h.Run("lenghtbiaozhu_Click");
  ASSERT_EQ(h.Ms().Count(), 3);
  EntityRef first = h.Ms().Item(1).value;
  EXPECT_EQ(first.TextString().value, "5.00");
  EXPECT_EQ(first.Alignment().value, 13);
  EXPECT_EQ(first.Height().value, 0.5);
  const auto file = h.paths.MapWindowsPath("d:\\1.txt");
  EXPECT_EQ(ReadLines(file),
            (std::vector<std::string>{" 0 ", " 0 ", " 3 ", " 4 ", " 3 ", " 4 ", " 3 ", " 10 "}));
  h.Run("shandianpaixu_Click");
  EXPECT_EQ(ReadLines(h.paths.MapWindowsPath("d:\\2.txt")),
            (std::vector<std::string>{"0000 10", "0000 4", "0000 4", "0000 3", "0000 3", "0000 3",
                                      "0000 0", "0000 0"}));
  EXPECT_EQ(std::filesystem::file_size(h.paths.MapWindowsPath("d:\\x.txt")), 240u);

  // House outlines: the whole drawing, the closing side always, height k.
  EntityRef house = h.Ms().AddLightWeightPolyline({0, 0, 10, 0, 10, 8}).value;
  house.SetLayer("JMD");
  house.SetLinetype("CONTINUOUS");
  h.doc->SetVariable("USERR1", 1000.0);
  const long before = h.Ms().Count();
  h.Run("setjmdlenght_Click");
  ASSERT_EQ(h.Ms().Count(), before + 3);
  EXPECT_EQ(h.Ms().Item(before + 2).value.TextString().value, "12.81");
  EXPECT_EQ(h.Ms().Item(before + 2).value.Height().value, 2);
}

// A line whose last byte leads a GBK character it does not hold (saved in
// UTF-8, or cut inside a character) is copied as it is: the sort writes
// its bytes and blanks, never a NUL.
TEST(MapEditLabels, SortOfALineEndingInALeadByte) {
  MapEditHost h;
  const auto in = h.paths.MapWindowsPath("d:\\1.txt");
  std::filesystem::create_directories(in.parent_path());
  const std::string line =
      "\xE7\xAB\x99"
      "3 \xE8\xB7\xAF";
  WriteBytes(in, line + "\r\n12\r\n");
  h.Run("shandianpaixu_Click");
  EXPECT_TRUE(h.ui.messages.empty());
  EXPECT_EQ(ReadBytes(h.paths.MapWindowsPath("d:\\2.txt")), "0000 12\r\n0000 " + line + "\r\n");
  EXPECT_EQ(ReadBytes(h.paths.MapWindowsPath("d:\\x.txt")),
            "12" + std::string(28, ' ') + line + std::string(22, ' '));
}

TEST(MapEditLabels, SideEndsFileThatCannotBeWritten) {
  MapEditHost h;
  const auto file = h.paths.MapWindowsPath("d:\\1.txt");
  std::filesystem::create_directories(file);  // a folder where the file should be
  EntityRef pl = h.Ms().AddLightWeightPolyline({0, 0, 3, 4}).value;
  h.Answers({"select " + pl.Handle()});
  h.Run("lenghtbiaozhu_Click");
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, "无法写入文件：" + file.string() + "\n那是一个文件夹");
  EXPECT_EQ(h.Ms().Count(), 2);  // the text is there all the same
}

TEST(MapEditLabels, DistancesAndSequenceNumbers) {
  MapEditHost h;
  h.Answers({"string N", "point 100,200", "point 103,204", "esc"});
  h.Run("caldist_Click");
  EXPECT_EQ(h.input.commandLine, (std::vector<std::string>{"\r\n距离:5.00米\r"}));
  h.Answers({"enter", "enter", "point 100,200", "point 103,204", "point 90,210", "point 0,5"});
  h.Run("caldist_Click");
  ASSERT_EQ(h.Ms().Count(), 2);
  EXPECT_EQ(h.Ms().Item(1).value.TextString().value, "5.00");
  EXPECT_EQ(h.Ms().Item(1).value.Height().value, 0.7);
  EXPECT_EQ(h.Points(h.Ms().Item(0).value)[1].x, 90);

  h.Answers({"real -2", "point 1,1", "point 2,2", "point 3,3", "point 4,4", "esc"});
  h.Run("xunxu_zhu_Click");
  std::vector<std::string> labels;
  for (long i = 2; i < h.Ms().Count(); ++i)
    labels.push_back(h.Ms().Item(i).value.TextString().value);
  EXPECT_EQ(labels, (std::vector<std::string>{"-2", "-1", " 0", " 1"}));
  EXPECT_EQ(h.Ms().Item(2).value.Height().value, 60);
  h.Answers({"real 1000001"});
  h.Run("xunxu_zhu_Click");
  EXPECT_EQ(h.input.prompts.back(), "\r\n请输入初始值:");
}

// The labels and side lengths are drawn in the colour of their layer, on a
// drawing whose current layer, colour, linetype and text style are none of
// the defaults; their layer, linetype and style are the drawing's own.
TEST(MapEditLabels, LabelsAndLengthsTakeTheColourOfTheirLayer) {
  struct Case {
    const char *command;
    const char *layer;  // of what the command draws
    long drawn;         // entities the command adds (house lengths: none asked)
  };
  const Case cases[] = {
      {"biaozhukzdcoord_Click", "ZB_ZJ", 3},
      {"zhuobiaozhuji_Click", "ZB_ZJ", 6},
      {"lenghtbiaozhu_Click", "图框 层", 1},
      {"setjmdlenght_Click", "图框 层", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    MapEditHost h;
    EntityRef sym = h.Ms().InsertBlock({500.123, 300.456, 12.3}, "gc115", 1, 1, 1, 0).value;
    sym.SetLayer("KZD");
    EntityRef line = h.Ms().AddLightWeightPolyline({512.25, 100, 520, 110}).value;
    EntityRef house = h.Ms().AddLightWeightPolyline({0, 0, 10, 0, 10, 8}).value;
    house.SetLayer("JMD");
    house.SetLinetype("CONTINUOUS");
    h.doc->GetLayers().Add("图框 层");
    ASSERT_TRUE(h.doc->SetActiveLayer("图框 层"));
    ASSERT_TRUE(h.doc->SetVariable("CECOLOR", 3L));
    h.doc->Linetypes().Add("DASHED");
    ASSERT_TRUE(h.doc->SetVariable("CELTYPE", std::string("DASHED")));
    h.doc->TextStyles().Add("HZ");
    ASSERT_TRUE(h.doc->SetVariable("TEXTSTYLE", std::string("HZ")));
    const std::string command = c.command;
    if (command == "biaozhukzdcoord_Click")
      h.Answers({"real 500", "select " + sym.Handle(), "point 510,310"});
    else if (command == "zhuobiaozhuji_Click")
      h.Answers({"entity " + line.Handle(), "real 500", "point 530,120", "point 500,90"});
    else if (command == "lenghtbiaozhu_Click")
      h.Answers({"select " + line.Handle()});
    const long before = h.Ms().Count();
    h.Run(command);
    ASSERT_EQ(h.Ms().Count(), before + c.drawn);
    std::vector<std::string> drawn;
    for (long i = before; i < h.Ms().Count(); ++i) drawn.push_back(h.Ms().Item(i).value.Handle());

    const auto file = h.root / "labels.dxf";
    ASSERT_TRUE(h.doc->SaveAs(file.string()));
    const auto r = cad::test::ezdxfRun(
        file,
        "for e in doc.modelspace():\n"
        "  style = e.dxf.style.upper() if e.dxftype() == 'TEXT' else '-'\n"
        "  print(e.dxf.handle, e.dxftype(), e.dxf.layer + '|' + str(e.dxf.color) + '|' +"
        " e.dxf.linetype + '|' + style)\n");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_TRUE(r.ok) << r.output;
    std::map<std::string, std::string> read;
    for (const std::string &l : SplitLines(r.output)) {
      const size_t blank = l.find(' ');
      if (blank != std::string::npos) read[l.substr(0, blank)] = l.substr(blank + 1);
    }
    for (const std::string &handle : drawn) {
      const std::string &got = read[handle];
      const std::string style = got.rfind("TEXT ", 0) == 0 ? "HZ" : "-";
      EXPECT_EQ(got.substr(got.find(' ') + 1), std::string(c.layer) + "|256|DASHED|" + style)
          << handle << " " << got;
    }
  }
}

}  // namespace
}  // namespace varnoth::mapedit
