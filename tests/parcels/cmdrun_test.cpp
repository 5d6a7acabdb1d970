// One run of the command runner per family of parcel commands, over the
// drawing of the parcel tests saved as DXF.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "common/textfile.h"
#include "parcel_host.h"
#include "test_support.h"

namespace varnoth::parcels {
namespace {

namespace fs = std::filesystem;
using test::ParcelHost;

struct Runner : ParcelHost {
  fs::path dxf, saved, work;
  Runner() {
    grouped[0].SetColor(1);  // waiting to be renumbered
    dxf = root / "parcels.dxf";
    saved = root / "out.dxf";
    work = root / "work_run";
    EXPECT_TRUE(doc->SaveAs(dxf.string()));
  }
  std::string H(const cad::EntityRef &e) const { return e.Handle(); }
  std::string Handles(const std::vector<std::uint64_t> &hs) const {
    std::string out;
    for (auto h : hs) out.append(" ").append(cad::EntityRef(doc, h).Handle());
    return out;
  }
  // Runs the command with the answers; the transcript.
  std::string Run(const std::string &command, const std::vector<std::string> &answers) {
    const fs::path a = root / "answers.txt";
    {
      std::ofstream out(a);
      for (const auto &line : answers) out << line << "\n";
    }
    const std::string cmd = std::string(VARNOTH_CMDRUN) + " --drawing '" + dxf.string() +
                            "' --save '" + saved.string() + "' --answers '" + a.string() +
                            "' --work '" + work.string() + "' " + command + " 2>&1";
    const varnoth::test::ProgramRun run = varnoth::test::RunShell(cmd);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
  }
};

bool Has(const std::string &transcript, const std::string &line) {
  return transcript.find(line + "\n") != std::string::npos;
}

TEST(ParcelRunner, OneRunPerFamily) {
  Runner r;
  const std::string all = "select" + r.Handles(r.AllParcels());

  const fs::path bak = r.root / "bak";
  fs::create_directories(bak);
  std::string t = r.Run("CASSZDBAK_Click", {"folder " + bak.string(), "msgbox ok"});
  EXPECT_TRUE(Has(t, "cmdline: 已完成备份！")) << t;
  EXPECT_EQ(ReadBytes(bak / "宗地备份-1.txt"),
            ReadBytes(::varnoth::test::fixture("parcels/backup-1.txt")));
  EXPECT_TRUE(fs::exists(bak / "宗地备份-7.txt"));

  t = r.Run("CASSZDYBH_Click",
            {"int 1", "int 2", "enter",
             "select" + r.Handles({r.labels[0].handleValue(), r.labels[1].handleValue(),
                                   r.labels[2].handleValue()})});
  EXPECT_TRUE(Has(t, "cmdline: 程序结束!最大号:3")) << t;

  t = r.Run("CASSCHECK.Command19_Click", {all});
  EXPECT_TRUE(Has(t, "msgbox: 提示 | 共发现2个！")) << t;

  t = r.Run("CASSCHECK.Command3_Click", {all});
  EXPECT_TRUE(Has(t, "msgbox: 提示 | 已成功输出文件到d:\\")) << t;
  EXPECT_EQ(ReadLines(r.work / "权利人.txt").size(), 7u);

  cad::EntityRef number = r.Text("010200099", 0, 0, "JMD");
  ASSERT_TRUE(r.doc->SaveAs(r.dxf.string()));
  t = r.Run("CASSCHECK.Command12_Click", {"msgbox ok", all, "entity " + r.H(number)});
  EXPECT_TRUE(Has(t, "cmdline: 已更改为:010200099")) << t;
  auto out = r.app.GetDocuments().Open(r.saved.string());
  ASSERT_TRUE(out);
  auto parcel = out.value->HandleToObject(r.H(r.grouped[0]));
  ASSERT_TRUE(parcel);
  EXPECT_EQ(ReadParcelXData(parcel.value).text(kItemNumber), "010200099");
  EXPECT_EQ(parcel.value.Color().value, 40);
  EXPECT_FALSE(out.value->HandleToObject(r.H(number)));

  t = r.Run("CASSCHECK.Command10_Click", {all});
  EXPECT_TRUE(Has(t, "msgbox:  | 已处理0个；未处理7个")) << t;
}

// The entities of model space made by a run: those of the saved drawing
// whose handles the drawing did not have.
struct Saved {
  cad::Document *doc = nullptr;
  std::vector<cad::EntityRef> added;
  std::vector<cad::EntityRef> Of(const std::string &objectName) const {
    std::vector<cad::EntityRef> out;
    for (const auto &e : added)
      if (e.ObjectName().value == objectName) out.push_back(e);
    return out;
  }
};

// The file as the last run saved it: a copy opened after an earlier run is
// closed first, since opening a file that is open brings that copy forward.
Saved OpenSaved(Runner &r) {
  Saved s;
  if (cad::Document *open = r.app.GetDocuments().Find(r.saved.string())) open->Close();
  auto out = r.app.GetDocuments().Open(r.saved.string());
  EXPECT_TRUE(out) << out.message;
  if (!out) return s;
  s.doc = out.value;
  for (auto &e : s.doc->GetModelSpace().Items())
    if (!r.doc->HandleToObject(e.Handle()).ok()) s.added.push_back(e);
  return s;
}

void ExpectNear(const cad::Point3 &p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-3);
  EXPECT_NEAR(p.y, y, 1e-3);
}

TEST(ParcelRunner, BoundaryPointFormButtons) {
  Runner r;
  // The point symbol is no block of the drawing: it comes from its drawing
  // file in the work folder, as from a support folder.
  fs::create_directories(r.work);
  {
    cad::Application a;
    auto d = a.GetDocuments().Add().value;
    d->GetModelSpace().AddCircle({0, 0, 0}, 0.5);
    ASSERT_TRUE(d->SaveAs((r.work / "点位符号.dxf").string()));
  }
  cad::ModelSpace ms = r.doc->GetModelSpace();
  cad::EntityRef line = r.Rect(1000, 1000, 10, 10);
  cad::EntityRef numbered = r.Rect(2000, 1000, 10, 10);
  for (auto [name, x, y] : {std::tuple{"K1", 2000.5, 1000.5}, std::tuple{"K2", 2010.5, 1000.5},
                            std::tuple{"K3", 2010.5, 1010.5}})
    ms.AddText(name, {x, y, 0}, 1);
  cad::EntityRef parcel = r.Rect(4000, 1000, 10, 10);
  cad::EntityRef land = r.Rect(50, 30, 100, 50);
  cad::EntityRef a = ms.AddLine({5000, 1000, 0}, {5010, 1000, 0}).value;
  cad::EntityRef b = ms.AddLine({5010, 1000, 0}, {5010, 1010, 0}).value;
  cad::EntityRef circle = ms.AddCircle({5010, 1000, 0}, 1).value;
  ASSERT_TRUE(r.doc->SaveAs(r.dxf.string()));
  auto watch = [&] { return SplitLines(ReadText(r.work / "watch.txt")); };

  // 输出坐标: the list with side lengths, a label east of every vertex.
  std::string t = r.Run("--form 'Text1(1)=J' --form 'Check1(2)=1' frmzb.Command1_Click",
                        {"select " + r.H(line)});
  EXPECT_EQ(watch(), (std::vector<std::string>{
                         "J0001,1000.000,1000.000,***", "J0002,1000.000,1010.000,10.00",
                         "J0003,1010.000,1010.000,10.00", "J0004,1010.000,1000.000,10.00"}))
      << t;
  EXPECT_TRUE(Has(t, "opened: " + (r.work / "watch.txt").string())) << t;
  {
    Saved s = OpenSaved(r);
    auto texts = s.Of("AcDbText");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2].TextString().value, "J0003");
    ExpectNear(texts[2].InsertionPoint().value, 1012, 1010);
    EXPECT_EQ(s.doc->HandleToObject(r.H(line)).value.Color().value, 3);
  }

  // 输出图面注记及坐标: the number text at each vertex, a square where none is.
  t = r.Run("frmzb.Command3_Click", {"msgbox ok", "entity " + r.H(numbered), "enter"});
  EXPECT_EQ(watch(),
            (std::vector<std::string>{"K1,2000.000,1000.000", "K2,2010.000,1000.000",
                                      "K3,2010.000,1010.000", "无法确认,2000.000,1010.000"}))
      << t;
  {
    Saved s = OpenSaved(r);
    ASSERT_EQ(s.added.size(), 1u);
    EXPECT_EQ(s.added[0].Coordinates().value,
              (std::vector<double>{1998, 1008, 0, 2002, 1008, 0, 2002, 1012, 0, 1998, 1012, 0, 1998,
                                   1008, 0}));
  }

  // 坐标连线 from a comma file: the line, the names and the symbols.
  const fs::path points = r.root / "points.txt";
  WriteText(points, "P1,3000,1000\r\nP2,3000,1010\r\nP3,3010,1010\r\n");
  t = r.Run("frmzb.Command4_Click", {"file " + points.string(), "string Y", "real 2", "string y"});
  EXPECT_TRUE(Has(t, "cmdline: <线未闭合>已完成绘图！")) << t;
  {
    Saved s = OpenSaved(r);
    auto lines = s.Of("AcDb2dPolyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Coordinates().value,
              (std::vector<double>{1000, 3000, 0, 1010, 3000, 0, 1010, 3010, 0}));
    auto texts = s.Of("AcDbText");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].TextString().value, "P2");
    EXPECT_DOUBLE_EQ(texts[1].Height().value, 2);
    auto symbols = s.Of("AcDbBlockReference");
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[2].Name().value, "点位符号");
    ExpectNear(symbols[2].InsertionPoint().value, 1010, 3010);
  }

  // 绘界址点: the names outside the parcel and the chosen symbol.
  t = r.Run(
      "--form 'Text1(1)=J' --form 'Check1(1)=1' --form 'Command2=拾取指定插入块：点位符号' "
      "frmzb.Command5_Click",
      {"entity " + r.H(parcel)});
  EXPECT_EQ(watch(),
            (std::vector<std::string>{"J0001,1000.000,4000.000", "J0002,1000.000,4010.000",
                                      "J0003,1010.000,4010.000", "J0004,1010.000,4000.000"}))
      << t;
  {
    Saved s = OpenSaved(r);
    auto texts = s.Of("AcDbText");
    ASSERT_EQ(texts.size(), 4u);
    ExpectNear(texts[0].TextAlignmentPoint().value, 4000 - 4.243, 1000 - 4.243);
    ExpectNear(texts[2].TextAlignmentPoint().value, 4010 + 4.243, 1010 + 4.243);
    EXPECT_EQ(s.Of("AcDbBlockReference").size(), 4u);
  }

  // 输出报批地块数据.
  const fs::path data = r.root / "data_run";
  t = r.Run(
      "--data '" + data.string() + "' --form 'Text1(1)=j' --form 'Text1(0)=3' frmzb.Command6_Click",
      {"entity " + r.H(land)});
  const auto lines = watch();
  ASSERT_EQ(lines.size(), 17u) << t;
  EXPECT_EQ(lines[13], "J001,1,30.000,50.000");

  // 整饰 界址线: two lines ending at the centre of a circle lose their pieces
  // inside it; the circle stays whole.
  t = r.Run("zhengshijiezhixian_Click", {"select " + r.H(circle)});
  {
    Saved s = OpenSaved(r);
    EXPECT_TRUE(s.added.empty());
    ExpectNear(s.doc->HandleToObject(r.H(a)).value.EndPoint().value, 5009, 1000);
    ExpectNear(s.doc->HandleToObject(r.H(b)).value.StartPoint().value, 5010, 1001);
    EXPECT_DOUBLE_EQ(s.doc->HandleToObject(r.H(circle)).value.Radius().value, 1);
  }
}

std::string Shell(const std::string &cmd) { return varnoth::test::RunShell(cmd).out; }

// The box of the dark pixels of the first page rendered in grey at 50
// pixels an inch: left, top, right, bottom in pixels from the top-left.
std::array<int, 4> InkBox(const fs::path &pdf) {
  const fs::path stem = pdf.parent_path() / (pdf.stem().string() + "-ink");
  Shell("/usr/bin/pdftoppm -r 50 -gray -singlefile '" + pdf.string() + "' '" + stem.string() + "'");
  const std::string pgm = ReadBytes(fs::path(stem.string() + ".pgm"));
  int w = 0, h = 0, max = 0, used = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &max, &used) != 3) return {};
  const auto *px = reinterpret_cast<const unsigned char *>(pgm.data()) + used + 1;
  if (pgm.size() < static_cast<std::size_t>(used + 1 + w * h)) return {};
  std::array<int, 4> box{w, h, -1, -1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[y * w + x] < 128) {
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
      }
  return box;
}

// The template, the table of 41 points on it, the print script for two
// copies in page order, and the script run in the drawing host: four PDFs,
// the two pages twice, each page's window whole on its sheet.
TEST(ParcelRunner, TableTemplateToPlots) {
  if (!fs::exists("/usr/bin/pdftoppm") || !fs::exists("/usr/bin/pdftotext"))
    GTEST_SKIP() << "poppler-utils (pdftoppm, pdftotext) missing";
  Runner r;
  r.openLine.Delete();
  // The page boxes of the two pages, to see where each window lands.
  for (double x : {-15.0, 90.0}) {
    cad::EntityRef box = r.doc->GetModelSpace()
                             .AddLightWeightPolyline(
                                 {x, 19.1675, x + 105, 19.1675, x + 105, -129.3325, x, -129.3325})
                             .value;
    box.SetClosed(true);
  }
  ASSERT_TRUE(r.doc->SaveAs(r.dxf.string()));
  const fs::path data = r.root / "data_run", plots = r.root / "plots";
  const std::string folders = "--data '" + data.string() + "' ";
  auto next = [&] { fs::copy_file(r.saved, r.dxf, fs::copy_options::overwrite_existing); };

  std::string t = r.Run(folders + "Autosavejzmk_Click", {});
  EXPECT_TRUE(fs::exists(r.work / "界址点坐标成果表.DXF")) << t;
  EXPECT_EQ(t.find("msgbox"), std::string::npos) << t;
  next();

  const fs::path points = r.root / "jzd.txt";
  std::string text;
  for (int i = 1; i <= 41; ++i)
    text.append("J")
        .append(std::to_string(i))
        .append(",")
        .append(std::to_string(2530000 + 1.5 * i))
        .append(",")
        .append(std::to_string(438000 + 0.7 * i))
        .append("\r\n");
  WriteText(points, text);
  t = r.Run(folders + "jzdbgxxxxx_Click", {"file " + points.string(), "point 0,0", "real 1"});
  EXPECT_TRUE(Has(t, "程序运行结束!")) << t;
  next();

  t = r.Run(folders + "jzdtoprints_Click",
            {"point -15,19.1675", "point 90,19.1675", "int 2", "string N"});
  const fs::path script = data / "jzd.scr";
  EXPECT_TRUE(Has(t, "cmdline: 已经生成文件(调用命令[Script])：" + script.string())) << t;
  next();

  t = r.Run(
      folders + "--plots '" + plots.string() + "' --send 'SCRIPT\\r" + script.string() + "\\r'",
      {});
  std::vector<fs::path> pdfs;
  for (const auto &f : fs::directory_iterator(plots))
    if (f.path().extension() == ".pdf") pdfs.push_back(f.path());
  std::sort(pdfs.begin(), pdfs.end());
  ASSERT_EQ(pdfs.size(), 4u) << t;
  // A4 upright at 50 pixels an inch; the window fitted into what the offset
  // 0,10 (millimetres) leaves of the printable area: 5 mm margins.
  const double k = 277 / 148.5, px = 50 / 25.4;
  const std::array<double, 4> window{5 * px, 5 * px, (5 + 105 * k) * px, 282 * px};
  for (std::size_t i = 0; i < pdfs.size(); ++i) {
    const std::string words =
        Shell("/usr/bin/pdftotext -enc UTF-8 '" + pdfs[i].string() + "' - 2>&1");
    EXPECT_NE(words.find("界址点坐标成果表"), std::string::npos) << words;
    EXPECT_NE(words.find("1980西安坐标系"), std::string::npos) << words;
    // Order N: the first page, then the second, for each copy.
    EXPECT_EQ(words.find("J40") != std::string::npos, i % 2 == 0) << i;
    EXPECT_EQ(words.find("J41") != std::string::npos, i % 2 == 1) << i;
    const auto ink = InkBox(pdfs[i]);
    for (int side = 0; side < 4; ++side) EXPECT_NEAR(ink[side], window[side], 2.5) << i << side;
  }
}

}  // namespace
}  // namespace varnoth::parcels
