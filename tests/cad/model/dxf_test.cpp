/*
 * Tests the DXF reader and writer against whole drawings: the tables and objects of a new drawing,
 * fixture files saved and read back with every record, handle and group kept, and the typed views
 * that commands read from a parcel drawing in GBK and UTF-8. It also covers how text is written in
 * each code page and in caret notation, the errors raised for damaged, foreign and non-regular
 * files, saving through a temporary file, handle mending on read, and MTEXT records kept byte for
 * byte. Most tests save into one shared temporary folder and hand the file to ezdxf through
 * expectEzdxfReads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cad/geometry/entity_geometry.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_reader.h"
#include "cad/model/dxf_writer.h"
#include "common/textfile.h"
#include "counted_measure.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// Created on first call and shared by every test of this file. Tests must pick file names that no
// other test uses.
fs::path tempDir() {
  static varnoth::test::TempDir dir("varnoth_cad");
  return dir.path;
}

using test::expectEzdxfReads;

// Every entity of a list with its groups, children included, as text.
std::vector<Pairs> flatten(const EntityList &l) {
  std::vector<Pairs> out;
  for (const auto &e : l) {
    out.push_back(e->pairs());
    // Children and then the SEQEND follow their parent, so two lists compare equal only when each
    // child stays under the same parent and in the same order.
    for (const auto &c : e->children()) out.push_back(c->pairs());
    if (e->seqEnd()) out.push_back(e->seqEnd()->pairs());
  }
  return out;
}

TEST(NewDrawing, HoldsTheTablesACassDrawingNeedsAndEzdxfAuditsIt) {
  Drawing d;
  // A new drawing is R2000 with the GBK code page.
  EXPECT_EQ(d.version(), "AC1015");
  EXPECT_EQ(d.codePage(), "ANSI_936");
  EXPECT_NE(d.layer("0"), nullptr);
  EXPECT_NE(d.tableEntry("LTYPE", "Continuous"), nullptr);
  EXPECT_NE(d.tableEntry("STYLE", "Standard"), nullptr);
  EXPECT_TRUE(d.isRegisteredApp("acad"));
  EXPECT_NE(d.tableEntry("BLOCK_RECORD", "*Model_Space"), nullptr);
  EXPECT_NE(d.tableEntry("BLOCK_RECORD", "*Paper_Space"), nullptr);
  ASSERT_NE(d.rootDictionary(), nullptr);
  // get returns the entry's handle, and 0 means the dictionary has no such entry.
  EXPECT_NE(d.rootDictionary()->get("ACAD_GROUP"), 0u);
  EXPECT_TRUE(d.modelSpace().empty());
  const fs::path f = tempDir() / "new.dxf";
  d.save(f);
  expectEzdxfReads(f);
}

struct FixtureCase {
  const char *file;
  const char *version;
  bool byteStable;  // written back unchanged byte for byte
};

class RoundTrip : public ::testing::TestWithParam<FixtureCase> {};

// a is the fixture as read and b is a's saved file read back. Each container's size is asserted
// before its index loop, so the loops stay in range.
TEST_P(RoundTrip, KeepsEveryRecordHandleAndGroup) {
  const auto &c = GetParam();
  const fs::path src = varnoth::test::fixture(std::string("cad/") + c.file);
  auto a = Drawing::read(src);
  EXPECT_EQ(a->version(), c.version);
  const fs::path out = tempDir() / (std::string("rt_") + c.file);
  a->save(out);
  auto b = Drawing::read(out);

  EXPECT_EQ(flatten(a->modelSpace()), flatten(b->modelSpace()));
  EXPECT_EQ(flatten(a->paperSpace()), flatten(b->paperSpace()));
  ASSERT_EQ(a->blocks().size(), b->blocks().size());
  for (size_t i = 0; i < a->blocks().size(); ++i) {
    EXPECT_EQ(a->blocks()[i]->name(), b->blocks()[i]->name());
    EXPECT_EQ(flatten(a->blocks()[i]->entities), flatten(b->blocks()[i]->entities));
  }
  ASSERT_EQ(a->objects().size(), b->objects().size());
  for (size_t i = 0; i < a->objects().size(); ++i)
    EXPECT_EQ(a->objects()[i]->pairs(), b->objects()[i]->pairs());
  ASSERT_EQ(a->tables().size(), b->tables().size());
  for (size_t i = 0; i < a->tables().size(); ++i) {
    ASSERT_EQ(a->tables()[i]->entries.size(), b->tables()[i]->entries.size());
    for (size_t k = 0; k < a->tables()[i]->entries.size(); ++k)
      EXPECT_EQ(a->tables()[i]->entries[k]->pairs(), b->tables()[i]->entries[k]->pairs());
  }
  EXPECT_EQ(a->headerPairs(), b->headerPairs());
  EXPECT_EQ(a->groups().size(), b->groups().size());
  // Writing what was read back changes nothing any more.
  EXPECT_EQ(writeDxf(*a), writeDxf(*b));
  // The GBK R2000 fixture is not byte-stable: its bytes may change on the first save while every
  // record, handle and group stays equal.
  if (c.byteStable) {
    EXPECT_EQ(ReadBytes(src), ReadBytes(out));
  }
  expectEzdxfReads(out);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip,
                         ::testing::Values(FixtureCase{"parcels_gbk_r2000.dxf", "AC1015", false},
                                           FixtureCase{"parcels_utf8_r2018.dxf", "AC1032", true},
                                           FixtureCase{"r12_gbk.dxf", "AC1009", true}),
                         [](const auto &info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// What the commands read of a CASS parcel drawing, in both encodings.
class ParcelFixture : public ::testing::TestWithParam<const char *> {};

// The same expectations run for both encodings, so GBK decoding and UTF-8 reading must give
// identical strings.
TEST_P(ParcelFixture, TypedViewsReadWhatTheCommandsUse) {
  auto d = Drawing::read(varnoth::test::fixture(std::string("cad/") + GetParam()));
  // Header variables are asked for both with and without their leading $ (USERR1, $PDMODE,
  // PDSIZE), so the lookups must accept either form.
  EXPECT_EQ(d->realVariable("USERR1"), 1000);
  EXPECT_EQ(d->intVariable("$PDMODE"), 3);
  EXPECT_EQ(d->realVariable("PDSIZE"), 0.5);

  Layer *zd = d->layer("宗地");
  ASSERT_NE(zd, nullptr);
  EXPECT_EQ(zd->color(), 1);
  EXPECT_TRUE(zd->isOn());
  EXPECT_FALSE(d->layer("关闭层")->isOn());
  EXPECT_EQ(d->layer("关闭层")->color(), 5);
  EXPECT_TRUE(d->layer("冻结层")->frozen());
  EXPECT_NE(d->layer("地类_011"), nullptr);

  // The three parcels with their 33 applications in stored order.
  std::vector<LwPolyline *> parcels;
  // Parcels are collected in stored order, so parcels[1] is the second LWPOLYLINE on layer 宗地.
  for (const auto &e : d->modelSpace())
    if (auto *p = as<LwPolyline>(e.get()); p && p->layer() == "宗地") parcels.push_back(p);
  ASSERT_EQ(parcels.size(), 3u);
  const LwPolyline &p1 = *parcels[1];
  EXPECT_EQ(p1.objectName(), "AcDbPolyline");
  EXPECT_TRUE(p1.closed());
  auto v = p1.vertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1].x, 150);
  // The bulge belongs to vertex 1 and shapes the segment leaving it; 0.5 must survive reading as
  // an exact double.
  EXPECT_EQ(v[1].bulge, 0.5);
  auto xd = p1.xdata();
  ASSERT_EQ(xd.size(), 33u);
  EXPECT_EQ(xd[0].app, "SOUTH");
  EXPECT_EQ(xd[1].app, "ZD32");
  EXPECT_EQ(xd[32].app, "ZD01");
  EXPECT_EQ(xd[0].items[0], (Pair{1000, "300000"}));
  EXPECT_EQ(xd[0].items[2], (Pair{1000, "张三"}));
  // The application is asked for in lower case and found as ZD05, so xdata lookup by application
  // ignores case.
  EXPECT_EQ(p1.xdata("zd05").at(0), (Pair{1000, "值ZD05"}));
  for (const auto &x : xd) EXPECT_TRUE(d->isRegisteredApp(x.app)) << x.app;

  // The note record in the parcel's extension dictionary.
  Dictionary *xdict = d->dictionary(p1.extensionDictionary());
  ASSERT_NE(xdict, nullptr);
  XRecord *note = d->xrecord(*xdict, "CASSDJ");
  ASSERT_NE(note, nullptr);
  // The empty third string is kept as its own group, not dropped.
  EXPECT_EQ(note->data(), (Pairs{{1, "权属来源"}, {1, "备注1"}, {1, ""}}));

  // Texts, blocks, the others.
  std::vector<Text *> texts;
  Insert *ins = nullptr;
  Hatch *hatch = nullptr;
  Polyline *p3 = nullptr, *p2 = nullptr;
  std::map<std::string, int> names;
  for (const auto &e : d->modelSpace()) {
    names[e->objectName()]++;
    if (auto *t = as<Text>(e.get())) texts.push_back(t);
    if (auto *i = as<Insert>(e.get())) ins = i;
    if (auto *h = as<Hatch>(e.get())) hatch = h;
    // Each POLYLINE goes to p3 or p2 by its shape, and the last one of each kind wins.
    if (auto *p = as<Polyline>(e.get())) (p->shape() == Polyline::Shape::Polyline3d ? p3 : p2) = p;
  }
  for (const char *n : {"AcDbPolyline", "AcDbText", "AcDb3dPolyline", "AcDb2dPolyline",
                        "AcDbBlockReference", "AcDbLine", "AcDbArc", "AcDbCircle", "AcDbPoint",
                        "AcDbMText", "AcDbEllipse", "AcDbSolid", "AcDbSpline", "AcDbHatch"})
    EXPECT_GE(names[n], 1) << n;
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0]->text(), "宗地G000");
  EXPECT_EQ(texts[0]->styleName(), "等线体");
  EXPECT_EQ(texts[0]->alignment(), TextAlignment::MiddleCenter);
  EXPECT_EQ(texts[0]->alignmentPoint(), (Point3{25, 20, 0}));
  // rotation() is in radians: π/6, within 1e-12.
  EXPECT_NEAR(texts[0]->rotation(), 3.14159265358979 / 6, 1e-12);
  EXPECT_EQ(texts[0]->height(), 2.0);
  EXPECT_EQ(texts[3]->text(), "한글 and ü");  // escapes decoded

  ASSERT_NE(p3, nullptr);
  auto pv = p3->vertices();
  ASSERT_EQ(pv.size(), 2u);
  EXPECT_EQ(pv[1].p, (Point3{400, 300, 0}));
  ASSERT_NE(p2, nullptr);
  EXPECT_TRUE(p2->closed());
  EXPECT_EQ(p2->vertices().size(), 3u);
  EXPECT_EQ(p2->layer(), "地类_011");

  ASSERT_NE(ins, nullptr);
  EXPECT_EQ(ins->blockName(), "gc200");
  EXPECT_EQ(ins->position(), (Point3{12, 34, 0}));
  ASSERT_EQ(ins->attribs().size(), 1u);
  EXPECT_EQ(ins->attribs()[0]->tag(), "GC");
  EXPECT_EQ(ins->attribs()[0]->text(), "12.35");
  EXPECT_EQ(ins->xdata("SOUTH"), (Pairs{{1000, "202101"}}));
  // The insert names "gc200" and the lookup uses "GC200", so block lookup folds case.
  Block *gc = d->block("GC200");
  ASSERT_NE(gc, nullptr);
  ASSERT_EQ(gc->entities.size(), 2u);
  EXPECT_EQ(as<AttDef>(&gc->entities.at(1))->prompt(), "高程");

  ASSERT_NE(hatch, nullptr);
  EXPECT_TRUE(hatch->solidFill());
  EXPECT_TRUE(hatch->associative());
  auto loops = hatch->loops();
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_TRUE(loops[0].isPolyline);
  EXPECT_EQ(loops[0].vertices.size(), 4u);
  ASSERT_EQ(loops[0].boundaryHandles.size(), 1u);
  // The hatch's boundary handle must resolve to the LWPOLYLINE, and that polyline's reactors must
  // list exactly the hatch. The association is checked in both directions.
  auto *boundary = dynamic_cast<LwPolyline *>(d->handleToObject(loops[0].boundaryHandles[0]));
  ASSERT_NE(boundary, nullptr);
  EXPECT_EQ(boundary->reactors(), std::vector<std::uint64_t>{hatch->handle()});

  // Groups: a named one with two texts and an unnamed one.
  auto groups = d->groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, "路名");
  EXPECT_EQ(groups[0].second->entities(),
            (std::vector<std::uint64_t>{texts[0]->handle(), texts[1]->handle()}));

  EXPECT_EQ(d->paperSpace().size(), 1u);
  // Handles: unique, and the seed is ahead of all of them.
  std::set<std::uint64_t> seen;
  for (const auto &e : d->modelSpace()) EXPECT_TRUE(seen.insert(e->handle()).second);
  // seen is an ordered set, so rbegin is the largest handle. The next new handle must lie above
  // it.
  EXPECT_GT(d->newHandle(), *seen.rbegin());
}

INSTANTIATE_TEST_SUITE_P(Encodings, ParcelFixture,
                         ::testing::Values("parcels_gbk_r2000.dxf", "parcels_utf8_r2018.dxf"));

// The Hangul syllable 한 is U+D55C, which GBK lacks, so it is written as the \U+ escape and decoded
// back on reading. The whole string, emoji included, must read back unchanged.
TEST(DxfText, GbkFileKeepsChineseAndEscapesWhatGbkLacks) {
  auto d = Drawing::read(varnoth::test::fixture("cad/r12_gbk.dxf"));
  EXPECT_NE(d->layer("控制点"), nullptr);
  auto &t = d->add<Text>("TEXT");
  t.setText("界址点 Ω 한 😀");
  const std::string text = writeDxf(*d);
  // GBK bytes for 界址点, an escape for the Hangul syllable.
  EXPECT_NE(text.find("\xBD\xE7\xD6\xB7\xB5\xE3"), std::string::npos);
  EXPECT_NE(text.find("\\U+D55C"), std::string::npos);
  auto back = Drawing::readFromMemory(text, "x");
  EXPECT_EQ(as<Text>(back->modelSpace().back())->text(), "界址点 Ω 한 😀");
}

// In the UTF-8 R2018 fixture, characters are written as their UTF-8 bytes with no escapes.
TEST(DxfText, Utf8FileWritesCharactersAsTheyAre) {
  auto d = Drawing::read(varnoth::test::fixture("cad/parcels_utf8_r2018.dxf"));
  d->add<Text>("TEXT").setText("한 界");
  EXPECT_NE(writeDxf(*d).find("한 界"), std::string::npos);
}

// line is the 1-based line of the file the error must name; 0 skips the line check.
struct BadInput {
  const char *what;
  std::string bytes;
  const char *messagePart;
  long line;  // 0: no line
};

const std::string kMinimal =
    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n1F\n  8\n0\n 10\n1\n 20\n2\n"
    "  0\nENDSEC\n  0\nEOF\n";

TEST(DxfErrors, DamagedAndForeignFilesGiveAClearMessage) {
  std::string badCode = kMinimal;
  badCode.replace(badCode.find(" 10\n"), 4, "1x0\n");
  std::string badNumber = kMinimal;
  badNumber.replace(badNumber.find("\n1\n 20"), 3, "\nab\n");
  std::string hugeNumber = kMinimal;
  hugeNumber.replace(hugeNumber.find("\n1\n 20"), 3, "\n1e999\n");
  const BadInput cases[] = {
      {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "xx", "二进制 DXF", 0},
      {"dwg", std::string("AC1015\0\0\0\0\0\x01", 12), "DWG", 0},
      {"bad code", badCode, "应为组码", 21},
      {"bad number", badNumber, "不是数", 22},
      {"number beyond range", hugeNumber, "超出数的范围", 22},
      {"cut short", kMinimal.substr(0, kMinimal.size() - 20), "意外结束", 0},
      {"no EOF", kMinimal.substr(0, kMinimal.size() - 11), "缺少 EOF", 0},
      {"value missing", "  0\nSECTION\n  2", "缺少值", 3},
      {"table not closed",
       "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nA\n  0\nENDSEC\n  "
       "0\nEOF\n",
       "缺少 ENDTAB", 13},
      {"empty", "", "意外结束", 0},
  };
  for (const auto &c : cases) {
    try {
      Drawing::readFromMemory(c.bytes, "/x/图.dxf");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const DxfError &e) {
      const std::string m = e.what();
      // The message names the path given to readFromMemory inside “ ” quotes.
      EXPECT_NE(m.find("“/x/图.dxf”"), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.messagePart), std::string::npos) << c.what << ": " << m;
      if (c.line) {
        EXPECT_EQ(e.line(), c.line) << c.what << ": " << m;
        EXPECT_NE(m.find("第 " + std::to_string(c.line) + " 行"), std::string::npos) << m;
      }
    }
  }
}

// Only a regular file is read: a folder or a device is refused with the
// file and why, never read to its end.
TEST(DxfErrors, WhatIsNoRegularFileIsRefused) {
  // A folder, and a device that yields zeros without end, which assumes a Unix-like /dev.
  for (const fs::path &p : {tempDir(), fs::path("/dev/zero")}) {
    try {
      Drawing::read(p);
      ADD_FAILURE() << p << ": no error";
    } catch (const DxfError &e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("“" + p.string() + "”"), std::string::npos) << m;
      EXPECT_TRUE(m.find("文件夹") != std::string::npos ||
                  m.find("不是普通文件") != std::string::npos)
          << m;
    }
  }
}

TEST(DxfErrors, AFailedLoadLeavesTheOpenDrawingAsItWas) {
  const fs::path bad = tempDir() / "bad.dxf";
  // Only the first 60 bytes of kMinimal, which stop inside the header.
  std::ofstream(bad, std::ios::binary) << kMinimal.substr(0, 60);
  Drawing d;
  d.add<Line>("LINE").setEnd({3, 4, 0});
  const std::string before = d.toDxf();
  EXPECT_THROW(d.load(bad), DxfError);
  // A missing file is a DxfError as well, not some other exception.
  EXPECT_THROW(d.load(tempDir() / "missing.dxf"), DxfError);
  // Comparing the whole written text, not only the entity count, catches any partial change left
  // by the failed loads.
  EXPECT_EQ(d.toDxf(), before);
  ASSERT_EQ(d.modelSpace().size(), 1u);
  // A good load replaces it, and records know their new drawing.
  d.load(varnoth::test::fixture("cad/r12_gbk.dxf"));
  EXPECT_EQ(d.version(), "AC1009");
  // Entities keep a pointer back to their drawing, and after a load it must point at the drawing
  // that loaded them.
  EXPECT_EQ(d.modelSpace().at(0).drawing(), &d);
}

TEST(DxfSave, WritesThroughATemporaryFileAndKeepsTheOldOneOnFailure) {
  const fs::path dir = tempDir() / "save";
  fs::create_directories(dir);
  const fs::path f = dir / "a.dxf";
  // A file already in place; saving over it must replace it whole.
  std::ofstream(f) << "old";
  Drawing d;
  d.save(f);
  EXPECT_EQ(ReadBytes(f), d.toDxf());
  // Only a.dxf remains in the folder, so no temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_THROW(d.save(dir / "no" / "such" / "b.dxf"), DxfError);
  // A directory in the way: the rename fails and no temporary file stays.
  fs::create_directories(dir / "c.dxf" / "x");
  EXPECT_THROW(d.save(dir / "c.dxf"), DxfError);
  // Two entries: a.dxf and the c.dxf folder, so the failed save removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(DxfRead, R12WithoutHandlesGetsHandlesForEveryEntity) {
  const std::string r12 =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$HANDLING\n 70\n0\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"
      "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n0\n  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n"
      "  0\nSEQEND\n  8\n0\n  0\nENDSEC\n  0\nEOF\n";
  // POLYLINE, VERTEX and SEQEND form one entity, so the model space holds two.
  auto d = Drawing::readFromMemory(r12, "r12");
  ASSERT_EQ(d->modelSpace().size(), 2u);
  auto h1 = d->modelSpace().at(0).handle(), h2 = d->modelSpace().at(1).handle();
  EXPECT_NE(h1, 0u);
  EXPECT_NE(h2, 0u);
  EXPECT_NE(h1, h2);
  EXPECT_EQ(d->handleToObject(h2), &d->modelSpace().at(1));
  // Unchanged, it is written as read: without handles, $HANDLING 0.
  EXPECT_EQ(d->toDxf(), r12);
  // Changed, with its handles, $HANDLING 1 and the seed.
  d->add<Line>("LINE");
  auto back = Drawing::readFromMemory(d->toDxf(), "again");
  // Index 1 is the POLYLINE, so a handle given while reading is the one later written.
  EXPECT_EQ(back->modelSpace().at(1).handle(), h2);
  EXPECT_EQ(back->intVariable("$HANDLING"), 1);
  EXPECT_GT(parseHandle(back->stringVariable("$HANDSEED")), back->modelSpace().at(2).handle());
}

TEST(DxfRead, DuplicateHandlesAndAStaleSeedAreMended) {
  std::string dup = kMinimal;
  const std::string line = "  0\nLINE\n  5\n1F\n  8\n0\n 10\n1\n 20\n2\n";
  // A second LINE with the same handle 1F goes before the final ENDSEC. The seed 10 goes into the
  // header, below both handles.
  dup.insert(dup.find("  0\nENDSEC\n  0\nEOF"), line);
  dup.insert(dup.find("  0\nENDSEC"), "  9\n$HANDSEED\n  5\n10\n");
  auto d = Drawing::readFromMemory(dup, "dup");
  ASSERT_EQ(d->modelSpace().size(), 2u);
  EXPECT_EQ(d->modelSpace().at(0).handle(), 0x1Fu);
  // The first LINE keeps 1F and the duplicate gets a new handle above it; the seed is raised past
  // that new handle.
  EXPECT_GT(d->modelSpace().at(1).handle(), 0x1Fu);
  EXPECT_GT(parseHandle(d->stringVariable("$HANDSEED")), d->modelSpace().at(1).handle());
}

// A section without a name is kept where it was: the drawing saved reads
// back and saves the same (found by the fuzzer's round trip).
TEST(DxfRead, ANamelessSectionIsWrittenOnceAndReadsBack) {
  // Ten lines: a section whose group 2 has an empty value.
  const std::string nameless = "  0\nSECTION\n  2\n\n  9\n$X\n  1\nA\n  0\nENDSEC\n";
  // The nameless section is placed once before every section and once between the header and the
  // entities; each placement must be written back where it stood.
  for (const std::string &file :
       {nameless + kMinimal, kMinimal.substr(0, kMinimal.find("  0\nSECTION\n  2\nENTITIES")) +
                                 nameless +
                                 kMinimal.substr(kMinimal.find("  0\nSECTION\n  2\nENTITIES"))}) {
    auto d = Drawing::readFromMemory(file, "nameless.dxf");
    const std::string once = writeDxf(*d);
    EXPECT_EQ(once, file);
    auto again = Drawing::readFromMemory(once, "again.dxf");
    EXPECT_EQ(writeDxf(*again), once);
    EXPECT_EQ(again->modelSpace().size(), 1u);
  }
  // Two of them are two sections of the same name.
  try {
    Drawing::readFromMemory(nameless + nameless + kMinimal, "twice.dxf");
    ADD_FAILURE() << "no error";
  } catch (const DxfError &e) {
    EXPECT_EQ(e.line(), 12);
  }
}

TEST(DxfText, BytesInvalidInTheCodePageAreWrittenBackAsTheyWere) {
  std::string f = kMinimal;
  f.insert(f.find("  0\nENDSEC\n  0\nSECTION"), "  9\n$DWGCODEPAGE\n  3\nANSI_936\n");
  const std::string odd = "\xD7\xDA\xB5\xD8 \xFF\x81 \xBD";  // 宗地, then broken bytes
  f.insert(f.find("  0\nENDSEC\n  0\nEOF"), "  0\nTEXT\n  8\n0\n  1\n" + odd + "\n");
  auto d = Drawing::readFromMemory(f, "odd");
  // 宗地 is 6 bytes in UTF-8, so the decoded text begins with it even though the bytes after it are
  // invalid.
  EXPECT_EQ(as<Text>(d->modelSpace().back())->text().substr(0, 6), "宗地");
  // The invalid bytes are written back as the original bytes, not re-encoded from the decoded
  // text.
  EXPECT_NE(writeDxf(*d).find("\n  1\n" + odd + "\n"), std::string::npos);
}

TEST(DxfText, LineBreaksAndCaretsGoInCaretNotation) {
  // The parcel note keeps texts of several lines in an xrecord; a GBK file
  // and a UTF-8 one, with CR LF, LF, CR, a tab and carets.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"宗地\r\n权属\r\n用途", ""},  // GBK in one file, UTF-8 in the other
      {"a\nb", "a^Jb"},
      {"a\rb", "a^Mb"},
      {"x\ty", "x^Iy"},
      {"2^3 ^J ^ x^", "2^ 3 ^ J ^  x^ "},
  };
  for (const char *fixture : {"cad/parcels_gbk_r2000.dxf", "cad/parcels_utf8_r2018.dxf"}) {
    SCOPED_TRACE(fixture);
    auto d = Drawing::read(varnoth::test::fixture(fixture));
    Entity &pl = d->add("LWPOLYLINE");
    Dictionary &xd = d->extensionDictionary(pl);
    Pairs data;
    for (const auto &[v, written] : values) data.push_back({1, v});
    d->setXRecord(xd, "CASSDJ", data);
    d->add<Text>("TEXT").setText(values[0].first);
    const std::string text = writeDxf(*d);
    for (const auto &[v, written] : values) {
      if (!written.empty()) {
        // The value is followed by the drawing's own line ending, so the whole written line is
        // matched.
        EXPECT_NE(text.find("\n" + written + d->lineEnd()), std::string::npos) << written;
      }
    }
    // The CR LF pair of values[0] is written as ^M^J, whichever encoding the file uses.
    EXPECT_NE(text.find("^M^J"), std::string::npos);
    auto back = Drawing::readFromMemory(text, "carets");
    // The entity is found in the read-back drawing by the handle it had before writing, so written
    // handles are kept.
    Record *pl2 = back->handleToObject(pl.handle());
    ASSERT_NE(pl2, nullptr);
    XRecord *x = back->xrecord(*back->dictionary(pl2->extensionDictionary()), "CASSDJ");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->data(), data);
    EXPECT_EQ(as<Text>(back->modelSpace().back())->text(), values[0].first);
    const fs::path file =
        tempDir() / (std::string("carets_") + fs::path(fixture).stem().string() + ".dxf");
    back->save(file);
    expectEzdxfReads(file);
  }
  // A caret before anything but a control letter or a blank is read as it stands.
  std::string f = kMinimal;
  f.insert(f.find("  0\nENDSEC\n  0\nEOF"), "  0\nTEXT\n  8\n0\n  1\n1^2 a^\n");
  auto d = Drawing::readFromMemory(f, "caret");
  // "^2" is no control letter and the final caret has nothing after it, so both are read
  // unchanged.
  EXPECT_EQ(as<Text>(d->modelSpace().back())->text(), "1^2 a^");
}

}  // namespace
}  // namespace varnoth::cad

namespace varnoth::cad {
namespace {

// A multi-column MTEXT as AutoCAD 2007 to 2017 write it, an MTEXT a column linked from the
// first's extended data (made by make_mtext_columns.py): laid out and drawn, it is written back
// byte for byte, and its columns' records stay so when the drawing gains an entity.
TEST(DxfRead, LinkedMTextColumnsStayAsRead) {
  const std::filesystem::path path = varnoth::test::fixture("cad/mtext_columns_r2007.dxf");
  const std::string file = ReadBytes(path);
  auto d = Drawing::read(path);
  ASSERT_EQ(d->modelSpace().size(), 3u);
  // boundingBox gives a value for every entity, the linked columns included.
  for (const auto &e : d->modelSpace()) EXPECT_TRUE(boundingBox(*e));
  // Looking up the first column of a column's handle must return the first model-space entity.
  EXPECT_EQ(d->mtextFirstColumn(0x2A2), d->modelSpace().begin()->get());
  EXPECT_EQ(d->toDxf(), file);
  d->add<Line>("LINE");
  const std::string saved = d->toDxf();
  // This fixture uses CR LF line endings. The slice runs from the first MTEXT to the ENDSEC after
  // it, so it holds all three column records.
  const std::size_t from = file.find("  0\r\nMTEXT"), to = file.find("  0\r\nENDSEC", from);
  ASSERT_NE(to, std::string::npos);
  // The column records must appear unchanged in the drawing saved after the LINE was added.
  EXPECT_NE(saved.find(file.substr(from, to - from)), std::string::npos);
  // The new entity is no column of the text.
  EXPECT_EQ(d->mtextFirstColumn(d->modelSpace().back()->handle()), nullptr);
}

// An MTEXT as AutoCAD 2018 and later write it, with an "Embedded Object" section after its own
// groups (made by make_recent_cad.py): the section repeats the text's codes (its insertion
// point as 11/21) but changes nothing of the text, and stays as read through edits and saving.
TEST(DxfRead, AnMTextsEmbeddedObjectChangesNothingAndStaysAsRead) {
  // The layout's own rules, its characters counted.
  const varnoth::test::CountedMeasure counted;
  auto plain = Drawing::read(varnoth::test::fixture("cad/mtext_plain.dxf"));
  auto embedded = Drawing::read(varnoth::test::fixture("cad/mtext_embedded.dxf"));
  auto mtextOf = [](Drawing &d) -> MText & { return *as<MText>(d.modelSpace().begin()->get()); };
  MText &a = mtextOf(*plain), &b = mtextOf(*embedded);
  for (MText *t : {&a, &b}) {
    EXPECT_EQ(t->rotation(), 0);
    EXPECT_EQ(t->position().x, 438500);
    EXPECT_EQ(t->position().y, 2530205);
    EXPECT_EQ(t->width(), 30);
    EXPECT_EQ(t->height(), 2.5);
    EXPECT_EQ(t->attachment(), 1);
    EXPECT_EQ(t->text(), "说明: 房屋结构");
  }
  const auto boxA = boundingBox(a), boxB = boundingBox(b);
  ASSERT_TRUE(boxA && boxB);
  // Equal boxes show that the embedded section changes nothing in the layout.
  EXPECT_EQ(boxA->min, boxB->min);
  EXPECT_EQ(boxA->max, boxB->max);
  // Under CountedMeasure, the box width is the measured width of the string at height 2.5 and
  // width factor 1.
  EXPECT_NEAR(boxB->max.x - boxB->min.x, geom::text_width("说明: 房屋结构", 2.5, 1), 1e-9);

  // Written back unchanged: the section's lines as they stand in the file.
  const std::string file = ReadBytes(varnoth::test::fixture("cad/mtext_embedded.dxf"));
  // This fixture uses LF line endings. The section runs from its 101 group up to the next 0 group.
  const std::string section = file.substr(
      file.find("101\nEmbedded Object"),
      file.find("\n  0\n", file.find("101\nEmbedded")) - file.find("101\nEmbedded Object"));
  EXPECT_NE(writeDxf(*embedded).find(section), std::string::npos);
  // Edited: the text's own groups change, the section's stay.
  const auto section101 = [](const Record &r) {
    const Pairs &p = r.pairs();
    return Pairs(std::find_if(p.begin(), p.end(), [](const Pair &x) { return x.code == 101; }),
                 p.end());
  };
  const Pairs before = section101(b);
  ASSERT_EQ(before.size(), 19u);  // 101 and the 18 groups after it
  b.setHeight(3);
  // Moving by (10, 20) takes the position from (438500, 2530205) to (438510, 2530225). The
  // rotation at 1068 is about that same point, so the position stays there and only the angle
  // becomes π/2.
  ASSERT_TRUE(moveEntity(b, {0, 0, 0}, {10, 20, 0}));
  ASSERT_TRUE(rotateEntity(b, {438510, 2530225, 0}, geom::kPi / 2));
  EXPECT_EQ(section101(b), before);
  EXPECT_EQ(b.height(), 3);
  EXPECT_NEAR(b.rotation(), geom::kPi / 2, 1e-12);
  EXPECT_NEAR(b.position().x, 438510, 1e-6);
  EXPECT_NEAR(b.position().y, 2530225, 1e-6);
  // Written and read back, the new angle holds and the section still stands as it was read.
  auto back = readDxf(writeDxf(*embedded), "back.dxf");
  MText &c = mtextOf(*back);
  EXPECT_NEAR(c.rotation(), geom::kPi / 2, 1e-12);
  EXPECT_EQ(section101(c), before);
}

}  // namespace
}  // namespace varnoth::cad
