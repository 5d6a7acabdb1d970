#include "cad/model/dxf_text_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cad/model/drawing.h"
#include "common/textfile.h"

namespace varnoth::cad {
namespace {

// A drawing as its lines (code, value, code, value, …): the header's 10/20,
// a block's LINE, then in ENTITIES a LINE, an MTEXT with its direction, a
// 10 whose next code is no 20, a 10 with a 21 and an 11 with a 20, and an
// OBJECTS section after it.
const std::vector<std::string> kLines = {"  0", "SECTION",
                                         "  2", "HEADER",
                                         "  9", "$EXTMIN",
                                         " 10", "1.0",
                                         " 20", "2.0",
                                         "  0", "ENDSEC",
                                         "  0", "SECTION",
                                         "  2", "BLOCKS",
                                         "  0", "BLOCK",
                                         "  2", "B1",
                                         "  0", "LINE",
                                         " 10", "3",
                                         " 20", "4",
                                         "  0", "ENDBLK",
                                         "  0", "ENDSEC",
                                         "  0", "SECTION",
                                         "  2", "ENTITIES",
                                         "  0", "LINE",
                                         "  8", Utf8ToGbk("道路"),
                                         " 10", "596490.37",
                                         " 20", "3320593.45",
                                         " 30", "12.5",
                                         " 11", "596590.37",
                                         " 21", "3320693.45",
                                         "  0", "MTEXT",
                                         " 10", "5",
                                         " 20", "6",
                                         " 11", "1",
                                         " 21", "0",
                                         "  0", "POINT",
                                         " 10", "7",
                                         " 30", "8",
                                         "  0", "POINT",
                                         " 10", "11",
                                         " 21", "12",
                                         "  0", "TEXT",
                                         " 11", "13",
                                         " 20", "14",
                                         "  0", "ENDSEC",
                                         "  0", "SECTION",
                                         "  2", "OBJECTS",
                                         "  0", "LAYOUT",
                                         " 10", "9",
                                         " 20", "10",
                                         "  0", "ENDSEC",
                                         "  0", "EOF"};

// The same drawing written another way: each line end, and each code line
// (the lines at even places) as `code` makes it.
struct Style {
  const char *what;
  std::function<std::string(std::size_t)> end;
  std::function<std::string(const std::string &)> code;
};

std::string Write(const std::vector<std::string> &lines, const Style &s) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (i % 2 == 0 ? s.code(lines[i]) : lines[i]) + s.end(i);
  return out;
}

std::string Same(const std::string &c) { return c; }
std::string Unpadded(const std::string &c) { return c.substr(c.find_first_not_of(' ')); }

const Style kStyles[] = {
    {"CR LF", [](std::size_t) { return "\r\n"; }, Same},
    {"LF", [](std::size_t) { return "\n"; }, Same},
    {"mixed", [](std::size_t i) { return std::string(i % 2 == 0 ? "\r\n" : "\n"); }, Same},
    {"CRs before LF", [](std::size_t i) { return std::string(i % 2 ? "\r\r\n" : "\r\n"); }, Same},
    {"unpadded codes", [](std::size_t) { return "\r\n"; }, Unpadded},
    {"codes with tabs and blanks", [](std::size_t) { return "\n"; },
     [](const std::string &c) { return "\t" + Unpadded(c) + " "; }},
    {"no last line end",
     [](std::size_t i) { return std::string(i + 1 == kLines.size() ? "" : "\r\n"); }, Same},
};

struct Seen {
  long xLine;
  std::string x, y;
  int code;
  bool direction, paired;
  std::size_t record;
  bool held;
};

// The points of the text, and the text written on with each paired point's
// x and y given anew as "x<line>" and "y<line>".
std::vector<Seen> Walk(DxfLineStream &in, DxfPointScope scope, std::string *out = nullptr,
                       DxfTextScan *scan = nullptr) {
  std::vector<Seen> seen;
  const DxfTextScan s = WalkDxfTextPoints(
      in, scope,
      [&](const DxfTextPoint &p) -> std::optional<DxfPointValues> {
        seen.push_back({p.xLine, std::string(p.x), std::string(p.y), p.code, p.direction, p.paired,
                        p.record, p.held});
        if (!p.paired) return std::nullopt;
        return DxfPointValues{"x" + std::to_string(p.xLine), "y" + std::to_string(p.xLine)};
      },
      out ? DxfTextSink([&](std::string_view b) { out->append(b); }) : DxfTextSink());
  if (scan) *scan = s;
  return seen;
}

std::vector<Seen> Walk(const std::string &text, DxfPointScope scope, std::string *out = nullptr,
                       DxfTextScan *scan = nullptr) {
  DxfLineStream in(text, "图.dxf");
  return Walk(in, scope, out, scan);
}

TEST(DxfTextPoints, ReadAsTheDrawingReaderAndRewrittenByteForByteInEveryStyle) {
  for (const Style &s : kStyles) {
    for (const char *mark : {"", "\xEF\xBB\xBF"}) {
      SCOPED_TRACE(std::string(s.what) + (*mark ? " with the UTF-8 mark" : ""));
      const std::string text = mark + Write(kLines, s);
      EXPECT_EQ(CountDxfLines(text), static_cast<long>(kLines.size()));
      DxfTextScan scan;
      std::string out;
      const std::vector<Seen> entities = Walk(text, DxfPointScope::kEntities, &out, &scan);
      EXPECT_TRUE(scan.entitiesFound);
      std::vector<Seen> seen;
      std::vector<std::string> unpaired;
      for (const Seen &p : entities) {
        EXPECT_EQ(kLines[p.xLine - 1], p.x);
        if (p.paired)
          seen.push_back(p);
        else
          unpaired.push_back(p.x + "|" + p.y);
      }
      // The LINE's two points, the MTEXT's point and direction, both crossed
      // pairs; the 10 without its 20 apart; not the header's, the block's or
      // the objects'.
      ASSERT_EQ(seen.size(), 6u);
      EXPECT_EQ(unpaired, std::vector<std::string>{"7|"});
      EXPECT_EQ(seen[4].x + "," + seen[4].y, "11,12");
      EXPECT_EQ(seen[5].x + "," + seen[5].y + "," + std::to_string(seen[5].code), "13,14,11");
      EXPECT_EQ(seen[0].x + "," + seen[0].y, "596490.37,3320593.45");
      EXPECT_EQ(seen[1].x + "," + seen[1].y, "596590.37,3320693.45");
      EXPECT_EQ(seen[1].code, 11);
      EXPECT_FALSE(seen[1].direction);
      EXPECT_EQ(seen[0].record, seen[1].record);
      EXPECT_TRUE(seen[3].direction);
      EXPECT_NE(seen[2].record, seen[1].record);
      const std::vector<Seen> after = Walk(text, DxfPointScope::kFromEntities);
      ASSERT_EQ(after.size(), 8u);
      EXPECT_EQ(after[7].x, "9");

      // Only the value lines given anew change, each keeping its own line
      // end; the mark stays. Nothing given anew: the bytes as they were.
      std::vector<std::string> expected = kLines;
      for (const Seen &p : seen) {
        expected[p.xLine - 1] = std::string("x").append(std::to_string(p.xLine));
        expected[p.xLine + 1] = std::string("y").append(std::to_string(p.xLine));
      }
      EXPECT_EQ(out, mark + Write(expected, s));
      std::string same;
      DxfLineStream in(text, std::string());
      WalkDxfTextPoints(in, DxfPointScope::kFromEntities, {},
                        [&](std::string_view b) { same.append(b); });
      EXPECT_EQ(same, text);
      // The same lines given anew by number.
      std::vector<std::pair<long, std::string>> lines;
      for (const Seen &p : seen) {
        lines.emplace_back(p.xLine, expected[p.xLine - 1]);
        lines.emplace_back(p.xLine + 2, expected[p.xLine + 1]);
      }
      std::string byNumber;
      DxfLineStream again(text, std::string());
      RewriteDxfTextLines(again, lines, [&](std::string_view b) { byNumber.append(b); });
      EXPECT_EQ(byNumber, out);
      // And as the text goes by, in pieces that cut its lines and line ends
      // anywhere; the last line too, which may have no LF.
      lines.emplace_back(static_cast<long>(kLines.size()), "END");
      std::vector<std::string> last = expected;
      last.back() = "END";
      for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
        std::string given = mark;
        DxfLineRewrite rewrite(lines, [&](std::string_view b) { given.append(b); });
        for (std::size_t at = std::string_view(mark).size(); at < text.size(); at += piece)
          rewrite(std::string_view(text).substr(at, piece));
        rewrite.finish();
        EXPECT_EQ(given, mark + Write(last, s)) << piece;
        EXPECT_EQ(rewrite.lines(), static_cast<long>(kLines.size())) << piece;
      }
    }
  }
}

TEST(DxfTextPoints, AFileTheDrawingReaderRefusesIsRefusedWithItsWords) {
  // A line where a code belongs that is none: the file is refused as the
  // drawing reader refuses it, naming the file and the line.
  for (const char *bad : {"not a code", "+10", "", "1072"}) {
    std::vector<std::string> broken = kLines;
    broken[44] = bad;
    try {
      Walk(Write(broken, kStyles[0]), DxfPointScope::kFromEntities);
      ADD_FAILURE() << bad;
    } catch (const DxfError &e) {
      EXPECT_EQ(e.line(), 45) << bad;
      EXPECT_EQ(std::string(e.what()), "“图.dxf” 不是有效的 DXF 文件：第 45 行应为组码，却是 \"" +
                                           std::string(bad) + "\"。");
    }
  }
  // Cut short after a code, after an x value, after a y code, and between
  // two groups: the reader's words for a file that ends too soon.
  for (std::size_t keep : {39u, 40u, 41u, 42u}) {
    std::vector<std::string> part(kLines.begin(), kLines.begin() + keep);
    try {
      Walk(Write(part, kStyles[0]), DxfPointScope::kEntities);
      ADD_FAILURE() << keep;
    } catch (const DxfError &e) {
      EXPECT_EQ(std::string(e.what()),
                "“图.dxf” 不是有效的 DXF 文件：第 " + std::to_string(keep) + " 行" +
                    (keep % 2 ? "的组码 " + Unpadded(kLines[keep - 1]) + " 缺少值"
                              : std::string("之后文件意外结束（缺少 EOF）")) +
                    "。");
    }
  }
  // A blank last line, or anything after the EOF record, is no damage: what
  // follows EOF goes on byte for byte.
  for (const char *tail : {"\r\n", "\r\n\x1a", "\r\nnot a code\r\n 10\r\n5\r\n 20\r\n6\r\n"}) {
    const std::string text = Write(kLines, kStyles[0]) + tail;
    std::string out;
    EXPECT_EQ(Walk(text, DxfPointScope::kFromEntities, &out).size(), 8u) << tail;
    EXPECT_TRUE(out.ends_with("EOF\r\n" + std::string(tail))) << tail;
  }
}

// What the drawing reader and the walk make of a text: "" when they take it,
// else their words.
std::string ReaderWords(const std::string &text) {
  try {
    Drawing::readFromMemory(text, "图.dxf");
    return "";
  } catch (const DxfError &e) {
    return e.what();
  }
}

// The walk's words are the same whether it holds its code lines and numbers
// or reads each in pieces (held 0).
std::string WalkWords(const std::string &text) {
  std::string words[2];
  for (const std::size_t held : {kDxfHeldLineBytes, std::size_t{0}}) {
    try {
      DxfLineStream in(text, "图.dxf");
      WalkDxfTextPoints(in, DxfPointScope::kFromEntities, {}, {}, held);
    } catch (const DxfError &e) {
      words[held == 0] = e.what();
    }
  }
  EXPECT_EQ(words[1], words[0]) << "read in pieces";
  return words[0];
}

// The drawing's lines with `drop` lines at `at` replaced by `with`.
std::vector<std::string> Edit(std::vector<std::string> lines, std::size_t at, std::size_t drop,
                              const std::vector<std::string> &with) {
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
              lines.begin() + static_cast<std::ptrdiff_t>(at + drop));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
  return lines;
}

// A file framed wrong is refused by the walk with the drawing reader's
// words, and a name or line it quotes is read as the file's names are: in
// its code page (GBK when it names none), in UTF-8 from R2018, its escapes
// decoded.
TEST(DxfTextPoints, AFileFramedWrongIsRefusedWithTheReadersWordsAndTheNameReadAsItsNames) {
  const std::string tk = Utf8ToGbk("图框");
  const std::string head = "“图.dxf” 不是有效的 DXF 文件：第 ";
  // kLines: HEADER ENDSEC at 11, the BLOCKS section from 13, its block's
  // name at 20 and ENDBLK at 27.
  const auto noEndblk = [&](const std::string &name) {
    return Edit(Edit(kLines, 19, 1, {name}), 26, 2, {});
  };
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "图";
  struct Case {
    const char *what;
    std::vector<std::string> lines;
    std::string words;
  };
  const Case cases[] = {
      {"a block without ENDBLK", noEndblk(tk), head + "27 行的块 图框 缺少 ENDBLK。"},
      {"its name in escapes", noEndblk("\\U+56FE\\U+6846"), head + "27 行的块 图框 缺少 ENDBLK。"},
      {"its name in UTF-8 in an R2018 file",
       Edit(noEndblk("图框"), 4, 0, {"  9", "$ACADVER", "  1", "AC1032"}),
       head + "31 行的块 图框 缺少 ENDBLK。"},
      {"a table without ENDTAB",
       Edit(kLines, 12, 0,
            {"  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", tk, "  0", "LAYER", "  2",
             "0", "  0", "ENDSEC"}),
       head + "25 行的表 图框 缺少 ENDTAB。"},
      {"a word of its own in TABLES",
       Edit(kLines, 12, 0, {"  0", "SECTION", "  2", "TABLES", "  0", tk, "  0", "ENDSEC"}),
       head + "17 行的 TABLES 段中出现 \"图框\"。"},
      {"a word of its own in HEADER", Edit(kLines, 10, 0, {"  0", tk}),
       head + "11 行的 HEADER 段中出现 \"图框\"。"},
      {"a word where SECTION belongs", Edit(kLines, 13, 1, {tk}),
       head + "14 行应为 SECTION，却是 \"图框\"。"},
      // Cut at 40 bytes, never inside a character, "…" for the rest.
      {"a long word where SECTION belongs", Edit(kLines, 13, 1, {Utf8ToGbk(twenty)}),
       head + "14 行应为 SECTION，却是 \"" + twenty.substr(0, 39) + "…\"。"},
      {"a word of 8 MB in HEADER", Edit(kLines, 10, 0, {"  0", std::string(8 << 20, 'W')}),
       head + "11 行的 HEADER 段中出现 \"" + std::string(40, 'W') + "…\"。"},
      {"a word of 40 bytes", Edit(kLines, 10, 0, {"  0", std::string(40, 'W')}),
       head + "11 行的 HEADER 段中出现 \"" + std::string(40, 'W') + "\"。"},
      // Control characters are shown as "?": nothing cuts the words short or
      // breaks their line.
      {"control characters in a word", Edit(kLines, 10, 0, {"  0", "A\033B\rC\177"}),
       head + "11 行的 HEADER 段中出现 \"A?B?C?\"。"},
      // (A NUL in the first 64 KiB refuses the file as no text.)
      {"a NUL in a line past the head",
       Edit(kLines, 0, 1,
            {"999", std::string(1 << 16, 'c'), Utf8ToGbk("张") + '\0' + Utf8ToGbk("三")}),
       head + "3 行应为组码，却是 \"张?三\"。"},
      {"a control character in a number", Edit(kLines, 39, 1, {"1\0332"}),
       head + "40 行的组码 10 的值 \"1?2\" 不是数。"},
      {"a control character in a block's name", noEndblk("B\x1B"),
       head + "27 行的块 B? 缺少 ENDBLK。"},
      // So are the characters that break the line, turn the rest of it
      // around or hide (Unicode's format characters and separators), in
      // UTF-8 and in the escapes of a GBK name alike.
      {"format characters and separators in a name",
       Edit(noEndblk("A\u2028B\u2029C\u202ED\u200BE\uFEFF\u00ADF"), 4, 0,
            {"  9", "$ACADVER", "  1", "AC1032"}),
       head + "31 行的块 A?B?C?D?E??F 缺少 ENDBLK。"},
      {"format characters in the escapes of a GBK name", noEndblk(tk + "\\U+202E\\U+2028"),
       head + "27 行的块 图框?? 缺少 ENDBLK。"},
      // A name that would not show between blanks is quoted.
      {"a block without a name", noEndblk(""), head + "27 行的块“”缺少 ENDBLK。"},
      {"a section without a name",
       Edit(kLines, 12, kLines.size() - 12, {"  0", "SECTION", "  2", "", "  0", "EOF"}),
       head + "17 行的“”段缺少 ENDSEC。"},
      // Bytes that are no UTF-8 in a file of UTF-8 (a GBK name in R2018).
      {"a GBK name in an R2018 file",
       Edit(noEndblk(tk), 4, 0, {"  9", "$ACADVER", "  1", "AC1032"}),
       head + "31 行的块 \xCD\xBC?? 缺少 ENDBLK。"},
      {"an empty file", {}, head + "0 行之后文件意外结束（缺少 EOF）。"},
      // A line quoted as it stands is read so too.
      {"a name where a group code belongs", Edit(kLines, 44, 1, {tk}),
       head + "45 行应为组码，却是 \"图框\"。"},
      {"a name where a number belongs", Edit(kLines, 39, 1, {tk}),
       head + "40 行的组码 10 的值 \"图框\" 不是数。"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.lines.empty() ? std::string() : Write(c.lines, kStyles[0]);
    const std::string words = ReaderWords(text);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(WalkWords(text), c.words);
    EXPECT_NO_THROW(CheckUtf8(words));
  }
}

// Structure words written with escapes are read alike by the reader and the
// walk: an escape of a plain letter is no letter for either (the codec keeps
// such text as it stands), so the section it names is no ENTITIES section,
// and a record it names is no ENDSEC.
TEST(DxfTextPoints, StructureWordsWithEscapesAreReadAsTheDrawingReaderReadsThem) {
  const std::vector<std::string> named = Edit(kLines, 33, 1, {"ENTITIE\\U+0053"});
  const std::string text = Write(named, kStyles[0]);
  const auto drawing = Drawing::readFromMemory(text, "图.dxf");
  EXPECT_TRUE(drawing->modelSpace().empty());
  DxfTextScan scan;
  EXPECT_TRUE(Walk(text, DxfPointScope::kEntities, nullptr, &scan).empty());
  EXPECT_FALSE(scan.entitiesFound);

  // ENTITIES runs on to the OBJECTS' end: the reader takes its records as
  // entities, and the walk their points.
  const auto endsec = static_cast<std::size_t>(
      std::find(kLines.begin() + 34, kLines.end(), "ENDSEC") - kLines.begin());
  const std::vector<std::string> ended = Edit(kLines, endsec, 1, {"ENDSE\\U+0043"});
  const std::string text2 = Write(ended, kStyles[0]);
  const auto d2 = Drawing::readFromMemory(text2, "图.dxf");
  EXPECT_EQ(d2->modelSpace().back()->type(), "LAYOUT");
  const std::vector<Seen> seen = Walk(text2, DxfPointScope::kEntities);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().x + "," + seen.back().y, "9,10");

  // A section whose name is empty is read up to its ENDSEC, records and all.
  const std::string unnamed =
      Write(Edit(kLines, 12, 0,
                 {"  0", "SECTION", "  2", "", "  0", "CLASS", "  1", "X", "  0", "ENDSEC"}),
            kStyles[0]);
  EXPECT_EQ(Drawing::readFromMemory(unnamed, "图.dxf")->sectionOrder().at(1), "");
  EXPECT_EQ(WalkWords(unnamed), "");
}

// A value no one looks at, however long, is given on in pieces as it is
// read, never held whole: a comment of 64 MiB comes out byte for byte, in
// pieces no larger than the stream's.
TEST(DxfTextPoints, ALongCommentIsGivenOnInPieces) {
  const std::string comment(std::size_t{64} << 20, 'c');
  const std::string text = "999\r\n" + comment + "\r\n" + Write(kLines, kStyles[0]);
  const auto path = std::filesystem::temp_directory_path() / "varnoth_dxf_comment.dxf";
  WriteBytes(path, text);
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::size_t largest = 0;
  std::string out;
  const auto sink = [&](std::string_view b) {
    largest = std::max(largest, b.size());
    out.append(b);
  };
  {
    DxfLineStream in(path, kPiece);
    WalkDxfTextPoints(in, DxfPointScope::kFromEntities, {}, sink);
  }
  EXPECT_TRUE(out == text);
  EXPECT_LE(largest, kPiece);
  // The write-back by line numbers passes the comment on too.
  out.clear();
  largest = 0;
  {
    DxfLineStream in(path, kPiece);
    RewriteDxfTextLines(in, {{40, "x"}}, sink);
  }
  std::vector<std::string> lines = kLines;
  lines[37] = "x";
  EXPECT_TRUE(out == "999\r\n" + comment + "\r\n" + Write(lines, kStyles[0]));
  EXPECT_LE(largest, kPiece);
  std::filesystem::remove(path);
}

// A drawing of many points, larger than the start of a file that is read
// at once (64 KiB).
std::string ManyPoints(int n) {
  std::string t = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  for (int i = 0; i < n; ++i)
    t += "  0\r\nPOINT\r\n  8\r\n" + Utf8ToGbk(i % 2 ? "站3" : "平潭") + "\r\n 10\r\n" +
         std::to_string(500000 + i) + ".25\r\n 20\r\n" + std::to_string(2500000 + i) +
         ".5\r\n 30\r\n0.0\r\n";
  return t + "  0\r\nENDSEC\r\n  0\r\nEOF\r\ntail";
}

TEST(DxfTextPoints, AFileIsReadAPieceAtATimeAsTheWholeOfItIs) {
  const std::string text = ManyPoints(4000);
  ASSERT_GT(text.size(), 3 * kDxfHeadBytes);
  std::string whole;
  const std::vector<Seen> expected = Walk(text, DxfPointScope::kFromEntities, &whole);
  ASSERT_EQ(expected.size(), 4000u);
  const auto path = std::filesystem::temp_directory_path() / "varnoth_dxf_pieces.dxf";
  WriteBytes(path, text);
  // Lines cut anywhere by the pieces, down to a byte at a time.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, kDxfHeadBytes}) {
    SCOPED_TRACE(piece);
    DxfLineStream in(path, piece);
    std::string out;
    const std::vector<Seen> seen = Walk(in, DxfPointScope::kFromEntities, &out);
    EXPECT_EQ(out, whole);
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); i += 997) {
      EXPECT_EQ(seen[i].xLine, expected[i].xLine);
      EXPECT_EQ(seen[i].y, expected[i].y);
    }
  }
  std::filesystem::remove(path);
}

// A file that changes while it is read is read as it was when it was
// opened, as the drawing reader reads it: what is added meanwhile is no part
// of it (a drawing completed while it is read is refused as it stood), and
// one that became shorter is refused in the reader's words. Each change
// comes once the first piece has been read and given on. A second reading
// of the stream (again) reads the same bytes.
TEST(DxfTextPoints, AFileChangedWhileItIsReadIsReadAsItWasWhenOpened) {
  std::string sound = ManyPoints(4000);
  sound.resize(sound.size() - 4);  // nothing after EOF
  const std::string end = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  ASSERT_TRUE(sound.ends_with(end));
  const std::string cut = sound.substr(0, sound.size() - end.size());
  const auto path = std::filesystem::temp_directory_path() / "varnoth_dxf_changed.dxf";
  const auto append = [&](const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  };
  const struct {
    const char *what;
    std::string opened;  // the file when it is opened
    std::function<void()> change;
    bool shorter;  // the file became shorter than it was
  } cases[] = {
      {"completed", cut, [&] { append(end); }, false},
      {"grown past its end", sound, [&] { append("  0\r\nPOINT\r\n 10\r\nx\r\n"); }, false},
      {"written anew in place", cut,
       [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << sound; }, false},
      {"replaced", cut,
       [&] {
         WriteBytes(path.string() + ".new", sound);
         std::filesystem::rename(path.string() + ".new", path);
       },
       false},
      {"cut short", sound, [&] { std::filesystem::resize_file(path, sound.size() / 2); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.opened);
    std::string words = "无法读取文件 “" + path.string() + "”。";
    if (!c.shorter) {
      try {
        Drawing::readFromMemory(c.opened, path.string());
        words.clear();
      } catch (const DxfError &e) {
        words = e.what();
      }
    }
    std::string out, walked;
    bool changed = false;
    try {
      DxfLineStream in(path, 4096);
      WalkDxfTextPoints(in, DxfPointScope::kFromEntities, {}, [&](std::string_view b) {
        if (!changed) c.change(), changed = true;
        out.append(b);
      });
      DxfLineStream again = in.again();
      EXPECT_EQ(CountDxfLines(again), CountDxfLines(c.opened));
    } catch (const DxfError &e) {
      walked = e.what();
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(walked, words);
    if (words.empty()) {
      EXPECT_TRUE(out == c.opened);
    } else if (c.opened == cut) {
      EXPECT_NE(words.find("缺少 EOF"), std::string::npos) << words;
    }
  }
  std::filesystem::remove(path);
}

// A line longer than is held (kDxfHeldLineBytes), where a group code or a
// number belongs: read a piece at a time, it is taken or refused as the
// drawing reader takes or refuses the whole of it, with the same words.
TEST(DxfTextPoints, ALineTooLongToHoldIsJudgedAsTheDrawingReaderJudgesIt) {
  const std::size_t n = 2 * kDxfHeldLineBytes + 1000;
  const std::string zeros(n, '0'), blanks(n, ' '), nines(n, '9'), crs(n, '\r'), tabs(n, '\t');
  // The number at which doubles end: halfway between the largest and the
  // next power of two, 2^1024 - 2^970, read as the largest below it and as
  // beyond the range from it on.
  const std::string halfway =
      "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
      "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
      "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
      "559699508093042880177904174497792";
  const std::string below =
      halfway.substr(0, halfway.size() - 1) + std::string(1, halfway.back() - 1) + "." + nines;
  std::string names;
  for (std::size_t i = 0; i < n / 2; ++i) names += "\xD5\xBE";  // 站 in GBK
  const char *range = "超出数的范围", *noNumber = "不是数", *noCode = "应为组码";
  struct Case {
    const char *what;
    std::size_t at;    // the line of kLines replaced: 38 the x's code line, 39 its value
    std::string line;  // what it holds
    const char *says;  // what a refusal says; null when the file is taken
  };
  const Case cases[] = {
      {"one and zeros", 39, "1" + zeros, range},
      {"zeros before a value", 39, zeros + "1.5", nullptr},
      {"zeros after a value", 39, "1.5" + zeros, nullptr},
      {"a small value", 39, "0." + zeros + "1", nullptr},
      {"digits made few by the exponent", 39, "1" + zeros + "e-" + std::to_string(n - 5), nullptr},
      {"digits made many by the exponent", 39, "1" + zeros + "e-" + std::to_string(n - 400), range},
      {"an exponent of zeros and digits", 39, "1e+" + zeros + "400", range},
      {"a negative exponent of zeros and digits", 39, "1e-" + zeros + "400", nullptr},
      {"the largest number, zeros after it", 39, "-1.7976931348623157" + zeros + "e308", nullptr},
      {"just below where the range ends", 39, "1.7976931348623158079" + zeros + "e308", nullptr},
      {"just past where the range ends", 39, "1.79769313486231580794" + zeros + "e308", range},
      {"halfway, a last digit far off", 39, halfway + "." + zeros + "1", range},
      {"halfway, zeros after it", 39, halfway + zeros.substr(0, 10) + "e-10", range},
      {"below halfway by a tail of nines", 39, below, nullptr},
      {"a number read at its start", 39, "1.2.3" + nines, nullptr},
      {"an exponent read at its start", 39, "1e5e" + nines, nullptr},
      {"an exponent without digits", 39, "1" + zeros.substr(0, 400) + "e+-" + nines, range},
      {"signs and no digit", 39, "--" + nines, nullptr},
      {"an exponent and no digit", 39, "e" + nines, nullptr},
      {"a point and nines", 39, "." + nines, nullptr},
      {"a letter at the end", 39, nines + "x", noNumber},
      {"blanks after a value", 39, "5" + blanks, nullptr},
      {"blanks before a value", 39, blanks + "5", nullptr},
      {"blanks alone", 39, blanks, noNumber},
      {"blanks inside a value", 39, "5" + blanks + "6", noNumber},
      {"CRs inside a value", 39, "5" + crs + "6", noNumber},
      {"CRs before the line end", 39, "5" + crs, nullptr},
      {"tabs and a value out of range", 39, tabs + "1" + zeros, range},
      {"a name in GBK", 39, names, noNumber},
      {"blanks before a code", 38, blanks + "10", nullptr},
      {"zeros before a code", 38, zeros + "10", nullptr},
      {"a code of zeros", 38, zeros, nullptr},
      {"a negative code of zeros", 38, "-" + zeros + "5", nullptr},
      {"tabs around a code", 38, tabs + "10" + tabs, nullptr},
      {"CRs before a code's line end", 38, "10" + crs, nullptr},
      {"a code out of range", 38, "1" + zeros, noCode},
      {"zeros and a letter", 38, zeros + "x", noCode},
      {"zeros, a sign and a digit", 38, zeros + "-5", noCode},
      {"blanks where a code belongs", 38, blanks, noCode},
      {"a blank inside a code", 38, "1" + blanks + "0", noCode},
      {"CRs inside a code", 38, "1" + crs + "0", noCode},
  };
  const auto path = std::filesystem::temp_directory_path() / "varnoth_dxf_long_line.dxf";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = kLines;
    lines[c.at] = c.line;
    const std::string text = Write(lines, kStyles[0]);
    const std::string words = ReaderWords(text);
    if (c.says) {
      EXPECT_NE(words.find("第 " + std::to_string(c.at + 1) + " 行"), std::string::npos) << words;
    }
    EXPECT_NE(words.find(c.says ? c.says : ""), std::string::npos) << words;
    EXPECT_EQ(words.empty(), c.says == nullptr) << words;
    EXPECT_EQ(WalkWords(text), words);
    // From the file, a piece at a time: given on in pieces no larger than
    // what is held and a piece, and byte for byte when taken.
    WriteBytes(path, text);
    constexpr std::size_t kPiece = 4096;
    std::size_t largest = 0;
    std::string out, fileWords;
    try {
      DxfLineStream in(path, kPiece);
      WalkDxfTextPoints(in, DxfPointScope::kFromEntities, {}, [&](std::string_view b) {
        largest = std::max(largest, b.size());
        out.append(b);
      });
    } catch (const DxfError &e) {
      fileWords = e.what();
    }
    std::string named = words;
    if (!named.empty()) named.replace(0, std::string("“图.dxf”").size(), "“" + path.string() + "”");
    EXPECT_EQ(fileWords, named);
    EXPECT_LE(largest, kDxfHeldLineBytes + kPiece);
    if (words.empty()) {
      EXPECT_TRUE(out == text);
    }
  }
  // Where the file ends: a long line of blanks there ends the groups, a
  // code there has no value.
  for (const std::string &end : {blanks, "10" + blanks}) {
    const std::vector<std::string> lines(kLines.begin(), kLines.begin() + 44);
    const std::string text = Write(lines, kStyles[0]) + end;
    EXPECT_NE(ReaderWords(text), "");
    EXPECT_EQ(WalkWords(text), ReaderWords(text));
  }
  std::filesystem::remove(path);
}

// A point whose value is too long to hold is given as not held, its values
// empty, and its text goes on as it stands whatever new values are given.
TEST(DxfTextPoints, APointWithAValueTooLongToHoldStaysAsItStands) {
  const std::string zeros(kDxfHeldLineBytes, '0');
  // Its x, its y's code line, its y.
  for (const std::size_t at : {std::size_t{39}, std::size_t{40}, std::size_t{41}}) {
    SCOPED_TRACE(at);
    std::vector<std::string> lines = kLines;
    lines[at] = at % 2 ? zeros + lines[at] : std::string(kDxfHeldLineBytes, ' ') + lines[at];
    const std::string text = Write(lines, kStyles[1]);
    std::string out;
    const std::vector<Seen> seen = Walk(text, DxfPointScope::kEntities, &out);
    ASSERT_EQ(seen.size(), 7u);
    const std::vector<Seen> whole = Walk(Write(kLines, kStyles[1]), DxfPointScope::kEntities);
    EXPECT_EQ(seen[0].xLine, whole[0].xLine);
    EXPECT_FALSE(seen[0].held);
    EXPECT_EQ(seen[0].x + seen[0].y, "");
    EXPECT_TRUE(seen[1].held);
    EXPECT_EQ(seen[1].x + "," + seen[1].y, whole[1].x + "," + whole[1].y);
    // The others given anew, this one as it stands.
    std::vector<std::string> expected = lines;
    for (std::size_t i = 1; i < seen.size(); ++i) {
      if (!seen[i].paired) continue;
      expected[seen[i].xLine - 1] = std::string("x").append(std::to_string(seen[i].xLine));
      expected[seen[i].xLine + 1] = std::string("y").append(std::to_string(seen[i].xLine));
    }
    EXPECT_TRUE(out == Write(expected, kStyles[1]));
  }
}

}  // namespace
}  // namespace varnoth::cad
