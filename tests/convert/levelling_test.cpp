#include "convert/levelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cad/model/drawing.h"
#include "common/textfile.h"

#include "common/vberror.h"

namespace varnoth::convert {
namespace {

namespace fs = std::filesystem;

TEST(Levelling, SectionsOfBothFormats) {
  int incomplete = -1;
  auto nasew = NasewSections(
      {"bm1\tBm2  x  0.01234", "a b 123.6", "third line", "BM2 BM3 x -1.5", "a b 99.4", "c", ""},
      &incomplete);
  ASSERT_EQ(nasew.size(), 2u);
  EXPECT_EQ(incomplete, 0);
  EXPECT_EQ(nasew[0].from, "BM1");
  EXPECT_EQ(nasew[0].to, "BM2");
  EXPECT_EQ(nasew[0].heightText, "H=0.0123");
  EXPECT_EQ(nasew[0].distanceText, "S=124");
  EXPECT_EQ(nasew[1].heightText, "H=-1.5000");
  NasewSections({"a b c 1", "x y 2", "z", "c d e 1"}, &incomplete);
  EXPECT_EQ(incomplete, 4);

  auto pcy = PcySections({" a ,b,x,123.6,0.01234", "b,c,x,1,2", "short,line"}, &incomplete);
  ASSERT_EQ(pcy.size(), 2u);
  EXPECT_EQ(pcy[0].from, "A");
  EXPECT_EQ(pcy[0].distanceText, "S=124");
  EXPECT_EQ(incomplete, 3);
  // A line that cannot be read stops nothing after it.
  pcy = PcySections({"a,b,x,1,2", "short,line", "", "c,d,x,3,4", ""}, &incomplete);
  ASSERT_EQ(pcy.size(), 2u);
  EXPECT_EQ(pcy[1].from, "C");
  EXPECT_EQ(incomplete, 2);
  nasew =
      NasewSections({"a b c 1", "x y 2", "z", "", "x", "y", "c d e 1", "x y 2", "z"}, &incomplete);
  ASSERT_EQ(nasew.size(), 2u);
  EXPECT_EQ(nasew[1].from, "C");
  EXPECT_EQ(incomplete, 4);
}

TEST(Levelling, ValuesThatAreNoFiniteNumberAreNeverDrawn) {
  // Each section with a height or distance beyond range or spelled inf/nan is
  // left out and named; the good one after it stays.
  const struct {
    std::vector<std::string> nasew, pcy;
  } cases[] = {
      {{"a b x 1e999", "p q 10", "r"}, {"a,b,x,10,1e999"}},
      {{"a b x 1", "p q nan", "r"}, {"a,b,x,-inf,1"}},
      {{"a b x NaN", "p q 10", "r"}, {"a,b,x,10,Infinity"}},
  };
  for (const auto &c : cases) {
    int incomplete = -1;
    std::vector<std::string> n = c.nasew;
    for (const char *l : {"c d x 1.5", "p q 10", "r"}) n.push_back(l);
    auto nasew = NasewSections(n, &incomplete);
    ASSERT_EQ(nasew.size(), 1u) << c.nasew[0];
    EXPECT_EQ(nasew[0].heightText, "H=1.5000");
    EXPECT_EQ(incomplete, 1);
    std::vector<std::string> p = c.pcy;
    p.push_back("c,d,x,7,0.5");
    auto pcy = PcySections(p, &incomplete);
    ASSERT_EQ(pcy.size(), 1u) << c.pcy[0];
    EXPECT_EQ(pcy[0].heightText, "H=0.5000");
    EXPECT_EQ(incomplete, 1);
  }
}

TEST(Levelling, TraverseTableStations) {
  auto s = ReadXyhStation("A1        2532163.233     496573.073     27.240");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "A1");
  EXPECT_DOUBLE_EQ(s->x, 2532163.233);
  EXPECT_DOUBLE_EQ(s->y, 496573.073);
  EXPECT_FALSE(ReadXyhStation("   "));
  EXPECT_FALSE(ReadXyhStation(" 点名          X坐标         Y坐标          H高程"));
  auto empty = ReadXyhStation(" 1 2");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->name, "");
  // Numbers that are no coordinate are refused, not passed over as a heading.
  for (const char *bad : {"A1 1e999 2", "A1 nan 2", "A1 1 -inf", "A1 1.79e308 2"})
    EXPECT_THROW(ReadXyhStation(bad), VbError) << bad;
  try {
    XyhRoute({" 点名 X Y", "A1 1 2", "A2 NaN 3"});
    ADD_FAILURE() << "no error";
  } catch (const VbError &e) {
    EXPECT_EQ(e.line, 3);
  }
  EXPECT_EQ(XyhRoute({" 点名 X Y", "A1 1 2", "", "A2 3 4"}).size(), 2u);
  EXPECT_THROW(XyhRoute({" 点名 X Y", " "}), VbError);  // no station at all
}

// A small DXF as AutoCAD writes it: a block definition (its coordinates stay),
// a LINE, an aligned TEXT at 0,0, an ELLIPSE with its axis vector and a value
// " 10" in a layer name.
const char *kDxf =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n 10\r\n5.0\r\n 20\r\n6.0\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  2\r\nB1\r\n 10\r\n1.5\r\n 20\r\n2.5\r\n"
    "  0\r\nLINE\r\n 10\r\n3\r\n 20\r\n4\r\n 11\r\n5\r\n 21\r\n6\r\n  0\r\nENDBLK\r\n"
    "  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
    "  0\r\nLINE\r\n  8\r\n 10\r\n 10\r\n100.5\r\n 20\r\n200.25\r\n 11\r\n300\r\n 21\r\n400\r\n"
    "  0\r\nTEXT\r\n 10\r\n1\r\n 20\r\n2\r\n 11\r\n0\r\n 21\r\n0\r\n"
    "  0\r\nELLIPSE\r\n 10\r\n7\r\n 20\r\n8\r\n 11\r\n3\r\n 21\r\n4\r\n"
    "  0\r\nENDSEC\r\n  0\r\nEOF";

// The lines of a text, split at LF as the drawing reader splits them.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t eol = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, eol - at));
    at = eol + 1;
  }
  return out;
}

std::vector<DxfPoint> Scan(const std::string &text) {
  cad::DxfLineStream in(text, "in.dxf");
  std::vector<DxfPoint> points;
  ScanDxfPoints(in, [&](const DxfPoint &p) { points.push_back(p); });
  return points;
}

std::vector<std::string> Exchange(const std::string &text) {
  cad::DxfLineStream in(text, "in.dxf");
  std::vector<std::string> lines;
  ExchangeFileLines(in, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

TEST(ZoneExchange, ScanWriteAndRewrite) {
  const std::vector<std::string> lines = Lines(kDxf);
  EXPECT_EQ(RewriteDxf(kDxf, {}, nullptr), kDxf);  // byte for byte, the missing last end too
  auto points = Scan(kDxf);
  ASSERT_EQ(points.size(), 4u);  // LINE start and end, TEXT start, ELLIPSE centre
  EXPECT_EQ(lines[points[0].xLine - 1], "100.5\r");
  EXPECT_EQ(lines[points[1].xLine - 1], "300\r");
  auto exchange = Exchange(kDxf);
  ASSERT_EQ(exchange.size(), points.size() + 2);
  EXPECT_EQ(exchange.front(), "[EARTHKNOWNDATA]");
  EXPECT_EQ(exchange[1], std::to_string(points[0].xLine) + ",200.2500,100.5000,");
  EXPECT_EQ(exchange.back(), "[EARTHUNKNOWNDATA]");

  std::vector<std::string> converted = {"[EARTHUNKNOWNDATA]"};
  converted.push_back(std::to_string(points[0].xLine) + ",2000.5,1000.25");
  converted.push_back(std::to_string(points[1].xLine) + ",4000,3000");
  converted.push_back(std::to_string(points[0].xLine) + ",9,9");  // out of order
  int unused = 0;
  const std::vector<std::string> out =
      Lines(RewriteDxf(kDxf, ReadConvertedPoints(converted), &unused));
  EXPECT_EQ(unused, 1);
  int changed = 0;
  ASSERT_EQ(out.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) changed += lines[i] != out[i];
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(out[points[0].xLine - 1], "1000.25\r");
  EXPECT_EQ(out[points[0].xLine + 1], "2000.5\r");

  auto number = [](std::vector<std::string> l) {
    try {
      ReadConvertedPoints(l);
    } catch (const VbError &e) {
      return e.number;
    }
    return 0;
  };
  EXPECT_EQ(number({"[EARTHKNOWNDATA]", "[EARTHUNKNOWNDATA]"}), 62);
  EXPECT_EQ(number({"[EARTHUNKNOWNDATA]", ""}), 9);
  // A line of fewer than three fields fails only when its line is reached.
  EXPECT_EQ(number({"[EARTHUNKNOWNDATA]", "12,3"}), 0);
  auto rewrite = [&](const std::string &dxf, std::string line) {
    try {
      RewriteDxf(dxf, ReadConvertedPoints({"[EARTHUNKNOWNDATA]", line}), nullptr);
    } catch (const VbError &e) {
      return e.number;
    }
    return 0;
  };
  EXPECT_EQ(rewrite(kDxf, std::to_string(points[0].xLine) + ",3"), 9);
  EXPECT_EQ(rewrite(kDxf, "99999,3"), 0);

  // A DXF cut short inside a point, after its code or after its x value:
  // the scan refuses it as the drawing reader does; the write-back finds
  // no y value for the point.
  const std::string whole(kDxf);
  auto scanRefusal = [&](std::size_t length) {
    try {
      Scan(whole.substr(0, length));
    } catch (const cad::DxfError &e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(scanRefusal(whole.find(" 10\r\n100.5") + 3), "“in.dxf” 不是有效的 DXF 文件：第 " +
                                                             std::to_string(points[0].xLine - 1) +
                                                             " 行的组码 10 缺少值。");
  EXPECT_EQ(scanRefusal(whole.find("100.5") + 5), "“in.dxf” 不是有效的 DXF 文件：第 " +
                                                      std::to_string(points[0].xLine) +
                                                      " 行之后文件意外结束（缺少 EOF）。");
  EXPECT_EQ(
      rewrite(whole.substr(0, whole.find("100.5") + 5), std::to_string(points[0].xLine) + ",1,2"),
      62);

  // Line ends the drawing reader refuses (CR alone) give no exchange file;
  // a CR inside a value is part of it, not a line end; the UTF-8 mark is no
  // part of the first line; what follows EOF is never read.
  std::string crOnly(kDxf);
  for (std::size_t at; (at = crOnly.find("\r\n")) != std::string::npos;)
    crOnly.replace(at, 2, "\r");
  EXPECT_NE(scanRefusal(crOnly.size()), "");
  try {
    Scan(crOnly);
  } catch (const cad::DxfError &e) {
    EXPECT_EQ(e.line(), 1);
  }
  std::string crInText(kDxf);
  crInText.insert(crInText.find("  0\r\nTEXT"), "  1\r\nA\r 10\r5\r 20\r6\r\n");
  const auto withText = Scan(crInText);
  ASSERT_EQ(withText.size(), 4u);
  EXPECT_EQ(withText[2].x, 1);
  const auto marked = Scan("\xEF\xBB\xBF" + whole + "\r\n 10\r\n5\r\n 20\r\n6\r\n");
  ASSERT_EQ(marked.size(), 4u);
  EXPECT_EQ(marked[0].xLine, points[0].xLine);
}

// What a rewrite makes of a DXF: the bytes and the points not used, or the
// run-time error, or the words of a refusal.
struct Rewritten {
  std::string bytes;
  int unused = 0;
  int error = 0;
  std::string refusal;
  bool operator==(const Rewritten &) const = default;
};

template <class Rewrite>
Rewritten Outcome(Rewrite rewrite) {
  Rewritten r;
  try {
    rewrite(r);
  } catch (const VbError &e) {
    r = {};
    r.error = e.number;
  } catch (const cad::DxfError &e) {
    r = {};
    r.refusal = e.what();
  }
  return r;
}

// The file rewritten as it is read gives what RewriteDxf gives of its bytes,
// whatever the order of the points, their lines past the end, the file's
// line ends, its mark, its names in GBK and what follows EOF; and a file the
// drawing reader refuses is refused with its words before any failure of
// the points.
TEST(ZoneExchange, AFileIsRewrittenAsItsBytesAre) {
  std::string gbk(kDxf);
  gbk.insert(gbk.find(" 10\r\n100.5"), Utf8ToGbk("  8\r\n站3\r\n  1\r\n平潭\r\n"));
  std::string lf(gbk);
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
  const std::string cut = std::string(kDxf).substr(0, std::string(kDxf).find("100.5") + 5);
  const std::string dxfs[] = {kDxf, gbk, lf, "\xEF\xBB\xBF" + gbk + "\r\n", gbk + "\r\n路\r\n"};
  const fs::path path = fs::temp_directory_path() / "varnoth_rewrite_路.dxf";
  for (const std::string &dxf : dxfs) {
    const auto x = Scan(dxf);
    ASSERT_EQ(x.size(), 4u);
    const long count = cad::CountDxfLines(dxf);
    const auto at = [&](std::size_t i) { return std::to_string(x[i].xLine); };
    const std::vector<std::vector<std::string>> lists = {
        {},
        {at(0) + ",2000.5,1000.25", at(1) + ",4000,3000", at(3) + ",9,8"},
        {at(1) + ",4000,3000", at(0) + ",2000.5,1000.25", at(3) + ",9,8"},
        {"99999,1,2", at(0) + ",2000.5,1000.25"},
        {at(0) + ",2000.5,1000.25", "99999,1,2", at(2) + ",1,2"},
        {at(0) + ",1,2", at(0) + ",3,4", at(2) + ",5,6"},
        {std::to_string(count - 1) + ",1,2"},
        {std::to_string(count) + ",1,2"},
        {"99999,1", at(1) + ",1,2"},
        {at(1) + ",1,2", "99999,1"},
        {at(0) + ",1", at(1) + ",1,2"},
        {at(1) + ",1,2", at(0) + ",1"},
        {"x,1,2", at(2) + ",1,2"},
    };
    WriteBytes(path, dxf);
    for (const auto &list : lists) {
      std::vector<std::string> converted = {"[EARTHUNKNOWNDATA]"};
      converted.insert(converted.end(), list.begin(), list.end());
      const auto points =
          list.empty() ? std::vector<ConvertedPoint>{} : ReadConvertedPoints(converted);
      const Rewritten bytes =
          Outcome([&](Rewritten &r) { r.bytes = RewriteDxf(dxf, points, &r.unused); });
      const Rewritten file = Outcome([&](Rewritten &r) {
        r.unused = RewriteDxfFile(path, points, [&](std::string_view b) { r.bytes.append(b); });
      });
      EXPECT_TRUE(file == bytes) << testing::PrintToString(list) << " " << file.error << " "
                                 << bytes.error << " " << file.unused << " " << bytes.unused;
    }
  }

  // Refused by the drawing reader: its words, whatever the points would
  // fail on; an empty file is read past its end.
  std::string refusal;
  try {
    cad::Drawing::readFromMemory(cut, path.string());
  } catch (const cad::DxfError &e) {
    refusal = e.what();
  }
  ASSERT_NE(refusal, "");
  WriteBytes(path, cut);
  for (const std::string &line : {std::string("5,1"), std::string("99999,1,2")}) {
    const auto points = ReadConvertedPoints({"[EARTHUNKNOWNDATA]", line});
    EXPECT_EQ(Outcome([&](Rewritten &) {
                RewriteDxfFile(path, points, [](std::string_view) {});
              }).refusal,
              refusal)
        << line;
  }
  WriteBytes(path, "");
  EXPECT_EQ(Outcome([&](Rewritten &) {
              RewriteDxfFile(path, ReadConvertedPoints({"[EARTHUNKNOWNDATA]", "1,2,3"}),
                             [](std::string_view) {});
            }).error,
            62);
  fs::remove(path);
}

}  // namespace
}  // namespace varnoth::convert
