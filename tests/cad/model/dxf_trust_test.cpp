// Files an office can trust: other programs' files come back byte for byte
// when unchanged, damaged ones are mended (duplicate handles, blocks that
// insert themselves) or refused with a message naming the line, and a save
// that cannot be made says why and leaves the old file as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "cad/automation/host.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

fs::path tempDir() {
  static varnoth::test::TempDir dir("varnoth_trust");
  return dir.path;
}

using test::expectEzdxfReads;
using test::expectHandlesOfTheirOwn;
using test::handlesWritten;

std::unique_ptr<Drawing> roundTrip(const Drawing &d, const std::string &name = "again") {
  return Drawing::readFromMemory(writeDxf(d), name);
}

// ---- other programs' files, byte for byte

TEST(DxfKept, UnchangedFilesOfEveryStyleWriteBackByteForByte) {
  // Comments anywhere (the first line one of them), codes padded to two
  // places or mixed, \U+ escapes in a Western file, $HANDSEED with leading
  // zeros in lower case, CR LF with no line end after EOF, escaped carets,
  // an R12 drawing without handles.
  for (const char *name : {"comments", "padded_two", "padded_mixed", "escapes_1252", "handseed_eof",
                           "carets", "r12_no_handles", "r12_meter", "r12_library"}) {
    SCOPED_TRACE(name);
    const fs::path src = varnoth::test::fixture(std::string("cad/kept/") + name + ".dxf");
    const std::string bytes = ReadBytes(src);
    auto d = Drawing::read(src);
    EXPECT_EQ(writeDxf(*d), bytes);
    // Also with every group read (as for a window) and the file's text let go.
    auto all = Drawing::read(src);
    all->readAllGroups();
    EXPECT_EQ(writeDxf(*all), bytes);
    EXPECT_EQ(writeDxf(*Drawing::read(src, Drawing::Groups::AtOnce)), bytes);
    const fs::path out = tempDir() / (std::string(name) + ".dxf");
    d->save(out);
    EXPECT_EQ(ReadBytes(out), bytes);
    EXPECT_EQ(writeDxf(*Drawing::read(out)), bytes);
    expectEzdxfReads(out);
  }
}

TEST(DxfKept, AChangedRecordIsWrittenAnewAndTheOthersStayAsRead) {
  auto d = Drawing::read(varnoth::test::fixture("cad/kept/escapes_1252.dxf"));
  auto &first = dynamic_cast<Text &>(d->modelSpace().at(0));
  EXPECT_EQ(first.text(), "中文");
  first.setText("中文 é");
  const std::string out = writeDxf(*d);
  // What the code page lacks goes as an escape, what it holds as its byte;
  // the unchanged texts keep their own escapes and bytes.
  EXPECT_NE(out.find("\n  1\n\\U+4E2D\\U+6587 \xE9\n"), std::string::npos);
  EXPECT_NE(out.find("\n  1\n\\u+00e9t\\u+00e9\n"), std::string::npos);
  EXPECT_NE(out.find("\n  1\ncaf\xE9\n"), std::string::npos);

  auto c = Drawing::read(varnoth::test::fixture("cad/kept/comments.dxf"));
  c->modelSpace().at(0).setLayer("JMD");
  const std::string text = writeDxf(*c);
  for (const char *comment :
       {"written by a laser meter", "units: metres", "between sections", "station 1", "station 2"})
    EXPECT_NE(text.find(std::string("999\n") + comment + "\n"), std::string::npos) << comment;
  EXPECT_EQ(c->modelSpace().at(0).layer(), "JMD");
  EXPECT_EQ(roundTrip(*c)->modelSpace().at(0).layer(), "JMD");
}

TEST(DxfKept, HandSeedKeepsItsTextUntilAHandleIsAdded) {
  auto d = Drawing::read(varnoth::test::fixture("cad/kept/handseed_eof.dxf"));
  EXPECT_EQ(d->stringVariable("$HANDSEED"), "0000005a");
  d->add("LINE");
  EXPECT_EQ(d->stringVariable("$HANDSEED"), "5B");
  const std::string out = writeDxf(*d);
  EXPECT_NE(out.find("$HANDSEED\r\n  5\r\n5B\r\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with("EOF"));  // the end as read
}

TEST(DxfKept, AnR12DrawingWithoutHandlesGetsThemWrittenOnceItChanges) {
  const fs::path src = varnoth::test::fixture("cad/kept/r12_no_handles.dxf");
  const std::string bytes = ReadBytes(src);
  auto d = Drawing::read(src);
  const EntityList &ms = d->modelSpace();
  ASSERT_EQ(ms.size(), 4u);
  for (size_t i = 0; i < ms.size(); ++i) EXPECT_EQ(d->handleToObject(ms.at(i).handle()), &ms.at(i));
  EXPECT_EQ(d->intVariable("$HANDLING"), 0);

  dynamic_cast<Circle &>(d->modelSpace().at(3)).setRadius(2);
  const std::string out = writeDxf(*d);
  // Each untouched record keeps its lines as read, the handle line in its
  // own padding after the type.
  EXPECT_NE(
      out.find("  0\r\nLINE\r\n  5\r\n" + ms.at(0).handleText() + "\r\n8\r\n0\r\n 10\r\n0.0\r\n"),
      std::string::npos);
  EXPECT_NE(out.find("0\r\nTEXT\r\n5\r\n" + ms.at(1).handleText() + "\r\n  8\r\nNOTES\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("$HANDLING\r\n 70\r\n1\r\n  9\r\n$HANDSEED\r\n"), std::string::npos);
  auto back = Drawing::readFromMemory(out, "again");
  EXPECT_EQ(back->intVariable("$HANDLING"), 1);
  for (size_t i = 0; i < ms.size(); ++i) {
    EXPECT_EQ(back->modelSpace().at(i).handle(), ms.at(i).handle());
    EXPECT_LT(ms.at(i).handle(), parseHandle(back->stringVariable("$HANDSEED")));
  }
  EXPECT_EQ(writeDxf(*back), out);
  const fs::path saved = tempDir() / "r12_changed.dxf";
  d->save(saved);
  expectEzdxfReads(saved);
}

// A view given to the drawing (the one a save writes after a zoom) goes into
// its *ACTIVE viewport and $VIEWCTR / $VIEWSIZE, made where the file lacks
// them; every other record and variable goes back as it would without it:
// an R12 drawing without handles stays without them.
TEST(DxfKept, AViewGivenChangesOnlyTheActiveViewportAndTheViewVariables) {
  std::string noActive = ReadBytes(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf"));
  noActive.replace(noActive.find("*Active"), 7, "*Other");
  const struct {
    const char *name;
    std::string text;
  } rows[] = {
      {"R12 without handles", ReadBytes(varnoth::test::fixture("cad/kept/r12_library.dxf"))},
      {"R12 without handles or viewports",
       ReadBytes(varnoth::test::fixture("cad/kept/r12_meter.dxf"))},
      {"R12 with handles", ReadBytes(varnoth::test::fixture("cad/r12_gbk.dxf"))},
      {"R2000", ReadBytes(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf"))},
      {"R2000 without *ACTIVE", noActive},
      {"R2000 without tables",
       "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$HANDSEED\n  5\n30\n"
       "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n1F\n  8\n0\n 10\n1\n 20\n2\n"
       "  0\nENDSEC\n  0\nEOF\n"},
  };
  const ViewportView view{15, -7.5, 40, 1.25};
  // The text from the one after the VPORT table (or after the TABLES
  // section's head) on, and from the ENTITIES section on.
  auto afterViewports = [](const std::string &t) {
    const size_t tables = t.find("TABLES");
    if (tables == std::string::npos) return std::string();
    size_t at = t.find("VPORT", tables);
    at = at == std::string::npos ? tables : t.find("ENDTAB", at);
    return t.substr(t.find('\n', at));
  };
  auto entities = [](const std::string &t) { return t.substr(t.find("ENTITIES")); };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    auto d = Drawing::readFromMemory(row.text, row.name);
    const std::string plain = writeDxf(*d);
    const std::uint64_t changes = d->changeCount();
    d->setWrittenView(view);
    const std::string viewed = writeDxf(*d);
    EXPECT_EQ(d->changeCount(), changes);
    EXPECT_EQ(entities(viewed), entities(plain));
    if (row.text.find("TABLES") != std::string::npos) {
      EXPECT_EQ(afterViewports(viewed), afterViewports(plain));
    }
    auto back = Drawing::readFromMemory(viewed, "viewed");
    const ViewportView got = back->activeViewport();
    EXPECT_EQ(got.centreX, 15);
    EXPECT_EQ(got.centreY, -7.5);
    EXPECT_EQ(got.height, 40);
    EXPECT_EQ(got.aspect, 1.25);
    EXPECT_EQ(back->pointVariable("$VIEWCTR").x, 15);
    EXPECT_EQ(back->pointVariable("$VIEWCTR").y, -7.5);
    EXPECT_EQ(back->realVariable("$VIEWSIZE"), 40);
    auto before = d->variables();
    for (const auto &[name, value] : back->variables()) {
      if (name == "$VIEWCTR" || name == "$VIEWSIZE" || name == "$HANDSEED") continue;
      auto was = std::find_if(before.begin(), before.end(),
                              [&](const auto &v) { return v.first == name; });
      ASSERT_NE(was, before.end()) << name;
      EXPECT_EQ(was->second, value) << name;
    }
    // Written once more, the same.
    back->setWrittenView(view);
    EXPECT_EQ(writeDxf(*back), viewed);
    const fs::path file = tempDir() / "viewed.dxf";
    WriteBytes(file, viewed);
    const auto ez = test::ezdxfRun(file,
                                   "v = doc.viewports.get('*Active')[0]\n"
                                   "print('view', v.dxf.center[0], v.dxf.center[1], v.dxf.height, "
                                   "v.dxf.aspect_ratio)\n");
    if (!ez.available) GTEST_SKIP() << "python3-ezdxf is not installed";
    EXPECT_TRUE(ez.ok) << ez.output;
    EXPECT_NE(ez.output.find("view 15.0 -7.5 40.0 1.25\n"), std::string::npos) << ez.output;
  }
}

// The records the program adds to a drawing, the writer's own among them
// (the *ACTIVE viewport and VPORT table made for the view saved, R12 forms),
// take handles that no record of the drawing holds, whatever the file's
// $HANDSEED says (other programs leave it behind their records, or out),
// and the seed is written past them; ezdxf reads the result with nothing
// to mend. An R12 drawing without handles is written without them until
// it changes.
TEST(DxfKept, RecordsAddedTakeHandlesNoRecordHolds) {
  auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string r2000 =
      replaced(ReadBytes(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf")), "*Active", "*Other");
  const std::string r12 =
      replaced(ReadBytes(varnoth::test::fixture("cad/r12_gbk.dxf")), "*Active", "*Other");
  const struct {
    const char *name;
    std::string text;
    bool handles;  // written with handles before any change
  } rows[] = {
      // 20 is an entity's, 2F to 33 a table's and its entries'.
      {"R2000, its seed behind its records",
       replaced(r2000, "$HANDSEED\n  5\n83\n", "$HANDSEED\n  5\n20\n"), true},
      {"R2000 without $HANDSEED", replaced(r2000, "  9\n$HANDSEED\n  5\n83\n", ""), true},
      {"R12, its seed behind its records",
       replaced(r12, "$HANDSEED\n  5\n39\n", "$HANDSEED\n  5\n18\n"), true},
      {"R12 with handles without tables, its seed at its first entity",
       "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$HANDLING\n 70\n1\n"
       "  9\n$HANDSEED\n  5\n5\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
       "  0\nLINE\n  5\n5\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"
       "  0\nLINE\n  5\n6\n  8\n0\n 10\n1\n 20\n1\n 11\n2\n 21\n0\n"
       "  0\nENDSEC\n  0\nEOF\n",
       true},
      {"R12 without handles", ReadBytes(varnoth::test::fixture("cad/kept/r12_no_handles.dxf")),
       false},
  };
  const ViewportView view{15, -7.5, 40, 1.25};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    auto d = Drawing::readFromMemory(row.text, row.name);
    d->setWrittenView(view);
    const std::string viewed = writeDxf(*d);
    if (row.handles) {
      expectHandlesOfTheirOwn(viewed);
    } else {
      EXPECT_TRUE(handlesWritten(viewed).handles.empty());
      EXPECT_EQ(handlesWritten(viewed).seed, 0u);
    }
    auto back = Drawing::readFromMemory(viewed, "viewed");
    EXPECT_TRUE(back->loadNotes().empty()) << back->loadNotes().front();
    EXPECT_EQ(back->activeViewport().height, 40);
    const fs::path file = tempDir() / "handles_viewed.dxf";
    WriteBytes(file, viewed);
    test::expectEzdxfMendsNothing(file);

    // Records of every kind added: a layer, a block, entities (an R12
    // drawing writes the polyline in its own form, its vertices made at the
    // save), a group.
    d->addLayer("新层");
    Block &b = d->addBlock("新块");
    d->add<Line>("LINE", &b.entities).setEnd({1, 1, 0});
    Line &l = d->add<Line>("LINE");
    l.setEnd({3, 4, 0});
    auto &pl = d->add<LwPolyline>("LWPOLYLINE");
    pl.setVertices({{0, 0}, {10, 0}, {10, 10}});
    d->addGroup("组", {l.handle(), pl.handle()});
    const std::string changed = writeDxf(*d);
    expectHandlesOfTheirOwn(changed);
    back = Drawing::readFromMemory(changed, "changed");
    EXPECT_TRUE(back->loadNotes().empty()) << back->loadNotes().front();
    WriteBytes(file, changed);
    test::expectEzdxfMendsNothing(file);
  }
}

// R12 files as other programs write them, without handles: a laser
// meter's (CR LF, a DIMSTYLE whose group 5 is its arrow block's name, a
// BLOCK_RECORD table) and a DXF library's (GBK names, the same tables,
// LWPOLYLINE and ELLIPSE with subclass markers, a text aligned in a second
// subclass). Opened as the window opens them (every group read at once),
// saved and saved again, they come back byte for byte and ezdxf reads the
// same; changed, every record the change leaves alone goes back as read.
TEST(DxfKept, R12FilesOfOtherWritersKeepTheirRecordsAsRead) {
  for (const char *name : {"r12_meter", "r12_library"}) {
    SCOPED_TRACE(name);
    const fs::path src = varnoth::test::fixture(std::string("cad/kept/") + name + ".dxf");
    const std::string bytes = ReadBytes(src);
    const fs::path once = tempDir() / (std::string(name) + "_once.dxf");
    const fs::path twice = tempDir() / (std::string(name) + "_twice.dxf");
    Drawing::read(src, Drawing::Groups::AtOnce)->save(once);
    EXPECT_EQ(ReadBytes(once), bytes);
    Drawing::read(once, Drawing::Groups::AtOnce)->save(twice);
    EXPECT_EQ(ReadBytes(twice), bytes);
    const auto before = test::ezdxfGeometry(src);
    if (!before.available) GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_TRUE(before.ok) << before.output;
    EXPECT_EQ(test::ezdxfGeometry(twice).output, before.output);

    // A line added and the dimension style's text height changed.
    auto d = Drawing::read(src, Drawing::Groups::AtOnce);
    Line &l = d->add<Line>("LINE");
    l.setEnd({5, 5, 0});
    TableEntry *style = d->tableEntry("DIMSTYLE", "STANDARD");
    ASSERT_NE(style, nullptr);
    style->setReal(140, 2.5);
    const fs::path changed = tempDir() / (std::string(name) + "_changed.dxf");
    d->save(changed);
    const std::string out = ReadBytes(changed);
    const std::string eol = bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // The arrow block's name stays where R12 has it, the block records as read.
    EXPECT_NE(out.find("  4" + eol + eol + "  5" + eol + eol + "  6" + eol), std::string::npos);
    const size_t table = bytes.find("BLOCK_RECORD" + eol + " 70");
    ASSERT_NE(table, std::string::npos);
    EXPECT_NE(out.find(bytes.substr(table, bytes.find("ENDTAB", table) - table)),
              std::string::npos);
    EXPECT_EQ(Drawing::read(changed)->tableEntry("DIMSTYLE", "STANDARD")->real(140), 2.5);
    // Every entity of the file, as ezdxf reads it, is there as before.
    const auto after = test::ezdxfGeometry(changed);
    ASSERT_TRUE(after.ok) << after.output;
    const std::vector<std::string> now = SplitLines(after.output);
    for (const std::string &line : SplitLines(before.output))
      EXPECT_NE(std::find(now.begin(), now.end(), line), now.end()) << line;
  }
}

// ---- carets and the version

TEST(DxfKept, CaretsAndVersionsSurviveTwoRoundTrips) {
  const std::vector<std::string> texts = {
      std::string("A^\x0F") + "B",  // a caret before a control character
      "\\S1^2;",                    // a stacked fraction
      "x^",
      "^ ",
      "^J is no line break here",
      "宗地^号"};
  for (const char *fixture : {"cad/parcels_gbk_r2000.dxf", "cad/parcels_utf8_r2018.dxf"}) {
    SCOPED_TRACE(fixture);
    auto d = Drawing::read(varnoth::test::fixture(fixture));
    for (const auto &t : texts) d->add<Text>("TEXT").setText(t);
    const std::string once = writeDxf(*d);
    EXPECT_NE(once.find("\nA^ ^OB"), std::string::npos);
    EXPECT_NE(once.find("\n\\S1^ 2;"), std::string::npos);
    auto back = Drawing::readFromMemory(once, "once");
    const std::string twice = writeDxf(*back);
    EXPECT_EQ(twice, once);
    auto again = Drawing::readFromMemory(twice, "twice");
    const EntityList &ms = again->modelSpace();
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(dynamic_cast<const Text &>(ms.at(ms.size() - texts.size() + i)).text(), texts[i]);
  }
  // A control character in $ACADVER: the version is no known one, so the
  // text stays in the code page, however often the drawing is saved.
  const std::string gbk =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n^JAC1015\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
  auto d = Drawing::readFromMemory(gbk, "version");
  EXPECT_FALSE(d->utf8File());
  d->add<Text>("TEXT").setText("宗地");
  std::string text = writeDxf(*d);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_NE(text.find("\n\xD7\xDA\xB5\xD8\n"), std::string::npos);  // GBK bytes
    auto back = Drawing::readFromMemory(text, "version");
    EXPECT_FALSE(back->utf8File());
    EXPECT_EQ(dynamic_cast<const Text &>(back->modelSpace().at(0)).text(), "宗地");
    text = writeDxf(*back);
  }
}

// ---- duplicate handles

// Handle text of every 5, 330, 340, 350 and 360 group equal to `from` made `to`.
std::string renameHandle(const std::string &text, const std::string &from, const std::string &to) {
  const std::regex re("(\n *(5|330|340|350|360)\r?\n)" + from + "(\r?\n)");
  return std::regex_replace(text, re, "$01" + to + "$03");
}

TEST(DxfMend, DuplicateHandlesRenumberWhatTheirRecordsHold) {
  // Two polylines with vertices, each with its extension dictionary and
  // xrecord, and each in a group; the second one's handles then made the
  // first one's, as a careless merge of two files leaves them.
  Drawing d;
  std::vector<std::string> h[2];
  for (int k = 0; k < 2; ++k) {
    auto &p = d.add<Polyline>("POLYLINE");
    p.setVertices({{{0, 0, 0}}, {{10.0 + k, 0, 0}}, {{10, 5, 0}}});
    Dictionary &xd = d.extensionDictionary(p);
    XRecord &x = d.setXRecord(xd, "CASSDJ", {{1, "宗地" + std::to_string(k)}});
    Group &g = d.addGroup("G" + std::to_string(k), {p.handle()});
    h[k] = {p.handleText(), xd.handleText(), x.handleText(), g.handleText()};
    for (const auto &v : p.children()) h[k].push_back(v->handleText());
    h[k].push_back(p.seqEnd()->handleText());
  }
  std::string text = writeDxf(d);
  for (size_t i = 0; i < h[0].size(); ++i) text = renameHandle(text, h[1][i], h[0][i]);
  const fs::path damaged = tempDir() / "duplicates.dxf";
  WriteBytes(damaged, text);

  auto r = Drawing::read(damaged);
  ASSERT_EQ(r->loadNotes().size(), 1u);
  EXPECT_NE(r->loadNotes()[0].find("句柄"), std::string::npos);
  const auto &ms = r->modelSpace();
  ASSERT_EQ(ms.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const Entity &p = ms.at(k);
    EXPECT_EQ(r->handleToObject(p.handle()), &p);
    Dictionary *xd = r->dictionary(p.extensionDictionary());
    ASSERT_NE(xd, nullptr);
    EXPECT_EQ(xd->ownerHandle(), p.handle());
    XRecord *x = r->xrecord(*xd, "CASSDJ");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->ownerHandle(), xd->handle());
    EXPECT_EQ(x->data().back().value, "宗地" + std::to_string(k));
    for (const auto &v : p.children()) EXPECT_EQ(v->ownerHandle(), p.handle());
    EXPECT_EQ(p.seqEnd()->ownerHandle(), p.handle());
    Group *g = r->group("G" + std::to_string(k));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->entities(), std::vector<std::uint64_t>{p.handle()});
    EXPECT_EQ(p.reactors(), std::vector<std::uint64_t>{g->handle()});
  }
  const fs::path out = tempDir() / "duplicates_saved.dxf";
  r->save(out);
  expectEzdxfReads(out);
}

// An R12 drawing without $HANDLING whose records have handles, one given
// twice: it has handles, so the first save writes the renumbered record's
// new one with $HANDLING 1 and the seed, as every later save does. One whose
// entities have none stays without them, the duplicate renumbered all the same.
TEST(DxfMend, AnR12DrawingWithAHandleGivenTwiceSavesAsItsSaveDoes) {
  const std::string blocks =
      "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  5\n1\n  2\nB\n 70\n0\n 10\n0\n 20\n0\n"
      "  0\nENDBLK\n  0\nENDSEC\n";
  const std::string objects =
      "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\n1\n  0\nENDSEC\n  0\nEOF\n";
  const std::string entities =
      "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"
      "  0\nENDSEC\n";
  const struct {
    const char *name;
    std::string text;
    bool handling;  // $HANDLING 1 written
  } cases[] = {
      // A variable named "$" alone and a seed in a group 10, as the fuzzer wrote them.
      {"odd header",
       "  0\nSECTION\n  2\nHEADER\n  9\n$\n  9\n$HANDSEED\n 10\n0.\n  0\nENDSEC\n" + blocks +
           objects,
       true},
      {"seed",
       "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n2\n  0\nENDSEC\n" + blocks + objects, true},
      {"entity without a handle",
       "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n2\n  0\nENDSEC\n" + blocks + entities +
           objects,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Drawing::readFromMemory(c.text, "twice.dxf");
    const std::string once = writeDxf(*d);
    EXPECT_EQ(once.find("$HANDLING\n 70\n1\n") != std::string::npos, c.handling) << once;
    auto back = Drawing::readFromMemory(once, "once.dxf");
    EXPECT_EQ(writeDxf(*back), once);
    // The block and the dictionary are two records under two handles.
    ASSERT_EQ(back->objects().size(), 1u);
    EXPECT_NE(back->objects().front()->handle(), back->block("B")->begin->handle());
  }
}

// ---- blocks that insert themselves

struct NestingCase {
  const char *name;
  int selfInserts;  // references of block A in A
  bool throughB;    // A inserts B, B inserts A
  int legalDepth;   // a chain of blocks each inserting the next, no cycle
  bool cycle;
};

TEST(DxfMend, BlockCyclesAreFoundAtLoadAndExpandOneLevel) {
  const NestingCase cases[] = {
      {"self once", 1, false, 0, true},         {"self twice", 2, false, 0, true},
      {"self three times", 3, false, 0, true},  {"self four times", 4, false, 0, true},
      {"self five times", 5, false, 0, true},   {"self six times", 6, false, 0, true},
      {"through two blocks", 0, true, 0, true}, {"deep legal nesting", 0, false, 12, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    Block &a = d.addBlock("A");
    d.add<Line>("LINE", &a.entities).setEnd({1, 0, 0});
    for (int i = 0; i < c.selfInserts; ++i) d.add<Insert>("INSERT", &a.entities).setBlockName("A");
    if (c.throughB) {
      Block &b = d.addBlock("B");
      d.add<Insert>("INSERT", &b.entities).setBlockName("A");
      d.add<Insert>("INSERT", &a.entities).setBlockName("B");
    }
    std::string top = "A";
    for (int k = 0; k < c.legalDepth; ++k) {
      const std::string n = std::string("L").append(std::to_string(k));
      Block &l = d.addBlock(n);
      auto &ref = d.add<Insert>("INSERT", &l.entities);
      ref.setBlockName(top);
      ref.setPosition({1, 0, 0});
      top = n;
    }
    d.add<Insert>("INSERT").setBlockName(top);
    const std::string before = writeDxf(d);
    auto r = Drawing::readFromMemory(before, "nesting.dxf");
    EXPECT_EQ(r->loadNotes().size(), c.cycle ? 1u : 0u);
    if (c.cycle) {
      EXPECT_NE(r->loadNotes()[0].find("“A”"), std::string::npos) << r->loadNotes()[0];
      EXPECT_TRUE(r->blockInCycle("a"));
    }
    EXPECT_EQ(writeDxf(*r), before);  // the records stay as they are
    Entity &ref = r->modelSpace().at(0);
    // Drawn one level (the line of A, at its place), or the whole legal chain.
    auto box = boundingBox(ref);
    ASSERT_TRUE(box.has_value());
    EXPECT_DOUBLE_EQ(box->max.x, 1.0 + c.legalDepth);
    // Explode takes one level: the block's own entities, references staying references.
    const size_t inBlock = r->block(top)->entities.size();
    auto pieces = explodeEntity(*r, ref);
    EXPECT_EQ(pieces.size(), inBlock);
  }
}

// A block that names itself otherwise than by a reference is damaged as
// well: a multileader holding it as its content, a dimension taking it as
// its arrows by an override (a handle, or an R12 name) or by its style.
TEST(DxfMend, BlocksNamingThemselvesByArrowsOrContentAreFound) {
  struct Case {
    const char *name;
    std::function<void(Drawing &, Block &, const std::string &)> make;
  } const cases[] = {
      {"a multileader's content",
       [](Drawing &d, Block &a, const std::string &h) {
         d.add("MULTILEADER", &a.entities).pairs().push_back({344, h});
       }},
      {"an arrow overridden by handle",
       [](Drawing &d, Block &a, const std::string &h) {
         d.registerApp("ACAD");
         auto &p = d.add("DIMENSION", &a.entities).pairs();
         p.insert(p.end(), {{1001, "ACAD"},
                            {1000, "DSTYLE"},
                            {1002, "{"},
                            {1070, "342"},
                            {1005, h},
                            {1002, "}"}});
       }},
      {"an arrow overridden by name",
       [](Drawing &d, Block &a, const std::string &) {
         d.registerApp("ACAD");
         auto &p = d.add("LEADER", &a.entities).pairs();
         p.insert(p.end(), {{1001, "ACAD"},
                            {1000, "DSTYLE"},
                            {1002, "{"},
                            {1070, "5"},
                            {1000, "A"},
                            {1002, "}"}});
       }},
      {"an arrow of the style",
       [](Drawing &d, Block &a, const std::string &h) {
         d.addTableEntry("DIMSTYLE", "ARROWS").pairs().push_back({342, h});
         d.add("DIMENSION", &a.entities).pairs().push_back({3, "ARROWS"});
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    Block &a = d.addBlock("A");
    c.make(d, a, d.tableEntry("BLOCK_RECORD", "A")->handleText());
    d.add<Insert>("INSERT").setBlockName("A");
    auto r = Drawing::readFromMemory(writeDxf(d), "arrows.dxf");
    ASSERT_EQ(r->loadNotes().size(), 1u);
    EXPECT_NE(r->loadNotes()[0].find("“A”"), std::string::npos) << r->loadNotes()[0];
    EXPECT_TRUE(r->blockInCycle("a"));
  }
}

TEST(DxfMend, OneReferenceExpandsIntoABoundedNumberOfPieces) {
  // Legal, but 10^7 pieces: the shape stops at the cap and comes back at once.
  Drawing d;
  Block &leaf = d.addBlock("L0");
  d.add<Line>("LINE", &leaf.entities).setEnd({1, 0, 0});
  for (int k = 1; k <= 7; ++k) {
    Block &b = d.addBlock(std::string("L").append(std::to_string(k)));
    for (int i = 0; i < 10; ++i) {
      auto &ref = d.add<Insert>("INSERT", &b.entities);
      ref.setBlockName(std::string("L").append(std::to_string(k - 1)));
      ref.setPosition({0, static_cast<double>(i), 0});
    }
  }
  auto &ref = d.add<Insert>("INSERT");
  ref.setBlockName("L7");
  auto box = boundingBox(ref);
  ASSERT_TRUE(box.has_value());
  EXPECT_DOUBLE_EQ(box->max.x, 1.0);
}

// ---- refused files

TEST(DxfMend, ARefusedFileSaysWhyWithItsLineOnTheCommandLine) {
  const fs::path bad = tempDir() / "bad.dxf";
  WriteBytes(
      bad,
      "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\nabc\n 20\n0\n  0\nENDSEC\n  0\nEOF\n");
  Application app;
  ScriptedInput input;
  app.input = &input;
  app.Start();
  auto opened = app.GetDocuments().Open(bad.string());
  ASSERT_FALSE(opened.ok());
  const std::string want =
      "“" + bad.string() + "” 不是有效的 DXF 文件：第 10 行的组码 10 的值 \"abc\" 不是数。";
  EXPECT_EQ(opened.message, want);
  ASSERT_FALSE(input.commandLine.empty());
  EXPECT_EQ(input.commandLine.back(), want);
}

// A file's name in the reader's refusals and notes and in a save's refusal
// is quoted as the words of the file are: a line or paragraph separator, a
// mark that turns the text around, ESC and NEL show as "?", as they do in
// the block's name beside it, and nothing else of the name changes.
TEST(DxfMend, AFileNameIsQuotedAsTheWordsOfTheFileAre) {
  const std::string name =
      "a\u2028b\u202Ec\x1B"
      "d\u0085e 图.dxf";
  const std::string shown = "a?b?c?d?e 图.dxf";
  const std::string noEndblk =
      "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nB\x1B\n 70\n0\n 10\n0\n 20\n0\n"
      "  0\nENDSEC\n  0\nEOF\n";
  const std::string refusal = " 不是有效的 DXF 文件：第 17 行的块 B? 缺少 ENDBLK。";
  auto refusedWith = [](const std::function<void()> &act) {
    try {
      act();
    } catch (const DxfError &e) {
      return std::string(e.what());
    }
    return std::string("(not refused)");
  };
  EXPECT_EQ(refusedWith([&] { Drawing::readFromMemory(noEndblk, name); }),
            "“" + shown + "”" + refusal);
  const fs::path file = tempDir() / name;
  WriteBytes(file, noEndblk);
  EXPECT_EQ(refusedWith([&] { Drawing::read(file); }),
            "“" + (tempDir() / shown).string() + "”" + refusal);
  // The note of handles given twice names the file so too.
  const std::string twice =
      "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n1F\n  8\n0\n  0\nLINE\n  5\n1F\n  8\n0\n"
      "  0\nENDSEC\n  0\nEOF\n";
  const auto d = Drawing::readFromMemory(twice, name);
  ASSERT_EQ(d->loadNotes().size(), 1u);
  EXPECT_EQ(d->loadNotes()[0],
            "“" + shown + "” 中有 1 个对象的句柄与前面的对象重复，已给它们新的句柄。");
  // A save that cannot be made.
  const fs::path folder = tempDir() / ("夹" + name);
  fs::create_directories(folder);
  EXPECT_EQ(refusedWith([&] { d->save(folder); }),
            "无法保存到“" + (tempDir() / ("夹" + shown)).string() + "”：已有同名的文件夹。");
  for (const std::string &m : {refusedWith([&] { Drawing::read(file); }), d->loadNotes()[0]})
    EXPECT_NO_THROW(CheckUtf8(m));
}

// ---- large files, read on several cores

TEST(DxfRead, ALargeFileReadInPartsKeepsEachSpaceInFileOrder) {
  // Paper-space entities scattered through every part, the first entity among them.
  Drawing d;
  std::vector<std::uint64_t> model, paper;
  for (int i = 0; i < 30000; ++i) {
    auto &l = d.add<Line>("LINE");
    l.setEnd({static_cast<double>(i), 1, 0});
    if (i % 997 == 0) l.setInt(67, 1);
    (i % 997 == 0 ? paper : model).push_back(l.handle());
  }
  auto r = Drawing::readFromMemory(writeDxf(d), "large.dxf");
  auto handles = [&](const EntityList &list) {
    std::vector<std::uint64_t> out;
    for (const auto &e : list) {
      EXPECT_EQ(r->handleToObject(e->handle()), e.get());
      out.push_back(e->handle());
    }
    return out;
  };
  EXPECT_EQ(handles(r->modelSpace()), model);
  EXPECT_EQ(handles(r->paperSpace()), paper);
  EXPECT_TRUE(r->paperSpaceFirst());
}

TEST(DxfRead, ALargeFileReadInPartsIsTheFileReadInTurn) {
  Drawing d;
  for (int i = 0; i < 30000; ++i) {
    if (i % 3 == 0) {
      d.add<Text>("TEXT").setText("宗地" + std::to_string(i));
    } else {
      auto &l = d.add<Line>("LINE");
      l.setEnd({static_cast<double>(i), 1, 0});
    }
  }
  d.add<Line>("LINE").setLayer("LAST");
  std::string text = writeDxf(d);
  // Padding of its own in one record, so that record keeps its text.
  const size_t mid = text.find("\r\n 10\r\n", text.size() / 2);
  text.replace(mid, 7, "\r\n10\r\n");
  auto r = Drawing::readFromMemory(text, "large.dxf");
  EXPECT_EQ(writeDxf(*r), text);
  ASSERT_EQ(r->modelSpace().size(), d.modelSpace().size());
  EXPECT_EQ(r->modelSpace().back()->layer(), "LAST");
  for (const auto &e : r->modelSpace()) ASSERT_EQ(r->handleToObject(e->handle()), e.get());
  // Entities read their groups on first use, also from several threads at once.
  auto again = Drawing::readFromMemory(text, "large.dxf");
  std::vector<std::string> layers[4];
  {
    std::vector<std::jthread> threads;
    for (auto &l : layers)
      threads.emplace_back([&again, &l] {
        for (const auto &e : again->modelSpace()) l.push_back(e->layer());
      });
  }
  for (const auto &l : layers) {
    ASSERT_EQ(l.size(), d.modelSpace().size());
    EXPECT_EQ(l.back(), "LAST");
  }
  EXPECT_EQ(writeDxf(*again), text);
  again->readAllGroups();
  EXPECT_EQ(writeDxf(*again), text);
  const fs::path file = tempDir() / "large.dxf";
  WriteBytes(file, text);
  auto atOnce = Drawing::read(file, Drawing::Groups::AtOnce);
  EXPECT_EQ(atOnce->modelSpace().back()->layer(), "LAST");
  EXPECT_EQ(writeDxf(*atOnce), text);
  // A fault after the entities is named at its own line.
  const size_t at = text.find("AcDbDictionary", text.rfind("ENTITIES"));
  ASSERT_NE(at, std::string::npos);
  std::string bad = text;
  const size_t code = bad.rfind("\r\n", at - 3) + 2;
  bad.replace(code, bad.find("\r\n", code) - code, " 10");
  const long line = std::count(bad.begin(), bad.begin() + static_cast<long>(code), '\n') + 2;
  try {
    Drawing::readFromMemory(bad, "large.dxf");
    ADD_FAILURE() << "read";
  } catch (const DxfError &e) {
    EXPECT_EQ(e.line(), line) << e.what();
  }
}

// ---- saves that cannot be made

class DxfSaveFails : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    file = dir / "old.dxf";
    WriteBytes(file, "old");
  }
  // The save fails with a message holding `why`, and the old file is as it was.
  void expectRefused(const fs::path &target, const std::string &why) {
    try {
      d.save(target);
      ADD_FAILURE() << "saved";
    } catch (const DxfError &e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(file), "old");
    for (const auto &f : fs::directory_iterator(dir))
      EXPECT_EQ(f.path().string().find(".XXXXXX"), std::string::npos);
  }
  Drawing d;
  fs::path dir, file;
};

TEST_F(DxfSaveFails, AReadOnlyFileIsRefused) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  expectRefused(file, "是只读的，不能保存；原文件未改动。");
}

TEST_F(DxfSaveFails, AFolderOfThatNameIsRefused) {
  fs::create_directories(dir / "c.dxf");
  try {
    d.save(dir / "c.dxf");
    ADD_FAILURE() << "saved";
  } catch (const DxfError &e) {
    EXPECT_NE(std::string(e.what()).find("已有同名的文件夹"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(dir / "c.dxf"));
}

TEST_F(DxfSaveFails, AFullDiskSaysSoAndKeepsTheOldFile) {
  // A file size limit stands in for a full disk: the write fails part way.
  varnoth::test::FileSizeLimit limit(1024);
  if (!limit.set()) GTEST_SKIP() << "no file size limit here";
  expectRefused(file, "文件超出了允许的大小。原文件未改动。");
}

TEST_F(DxfSaveFails, ALinkIsWrittenThroughAndTheModeKept) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = dir / "link.dxf";
  fs::create_symlink("old.dxf", link);
  d.save(link);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(file), d.toDxf());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

using DocumentSave = HostFixture;

TEST_F(DocumentSave, AFailedSaveGivesTheReasonToTheCommand) {
  const fs::path f = tempDir() / "ro.dxf";
  WriteBytes(f, "old");
  fs::permissions(f, fs::perms::owner_read);
  Status s = doc->SaveAs(f.string());
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.message, "文件“" + f.string() + "”是只读的，不能保存；原文件未改动。");
  EXPECT_EQ(ReadBytes(f), "old");
}

TEST_F(DocumentSave, AnUnchangedR12DrawingWithoutHandlesIsSavedAsRead) {
  const fs::path src = varnoth::test::fixture("cad/kept/r12_no_handles.dxf");
  for (bool visible : {false, true}) {
    SCOPED_TRACE(visible);
    app.Visible = visible;
    Document *opened = app.GetDocuments().Open(src.string()).value;
    ASSERT_NE(opened, nullptr);
    const fs::path out = tempDir() / "r12_same.dxf";
    ASSERT_TRUE(opened->SaveAs(out.string()).ok());
    EXPECT_EQ(ReadBytes(out), ReadBytes(src));
    opened->Close();
  }
}

}  // namespace
}  // namespace varnoth::cad
