// Drawings of every DXF version from R12 to R2018, written by ezdxf with a
// wide mix of entities, objects and extended data: read and written back
// unchanged they keep their bytes; edited through the model they stay valid
// for ezdxf and read back with the edits.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// A function-local static, so every test of the run shares one directory, made on first call; the
// mixed drawings and the edited and copied saves of all versions land there side by side.
const fs::path &tempDir() {
  static varnoth::test::TempDir dir("varnoth_dxfv");
  return dir.path;
}

// The mixed drawing of one version, made once per run; empty when ezdxf is
// not there.
fs::path mixedDrawing(const std::string &version) {
  // An empty path is what each test takes as the cue to skip.
  if (!test::ezdxfAvailable()) return {};
  const fs::path out = tempDir() / ("mix_" + version + ".dxf");
  // Made only when absent, so the three tests of one version share one file and the script runs
  // once per version per run; its output is ignored and success is judged by whether the file
  // exists afterwards.
  if (!fs::exists(out)) {
    const fs::path script = varnoth::test::fixture("cad/versions/make_mix.py");
    test::commandOutput(test::python() + " '" + script.string() + "' " + version + " '" +
                        out.string() + "' 2>&1");
  }
  return fs::exists(out) ? out : fs::path();
}

// Pairs ezdxf's release name, passed to the script and used in file and test names, with the
// header version string the codec must report for that file.
struct VersionCase {
  const char *name;  // as ezdxf names it
  const char *acadver;
};

// Value-parameterised fixture: each TEST_P below runs once for every VersionCase listed in the
// instantiation at the end.
class DxfVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DxfVersions, ReadAndWrittenUnchangedKeepsEveryByte) {
  const fs::path src = mixedDrawing(GetParam().name);
  if (src.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  auto d = Drawing::read(src);
  EXPECT_EQ(d->version(), GetParam().acadver);
  const std::string want = ReadBytes(src);
  const std::string got = writeDxf(*d);
  // On a byte mismatch, the loop finds the first differing line so the failure shows a readable
  // excerpt rather than two whole files.
  if (got != want) {
    // The first line that differs, for the message.
    std::istringstream a(want), b(got);
    std::string la, lb;
    long n = 0;
    while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++n;
    ADD_FAILURE() << "line " << n + 1 << ": read \"" << la << "\", written \"" << lb << "\"";
  }
}

// Facts ezdxf reads from a file: per model-space entity its type, handle,
// layer, colour and the applications of its extended data; the groups with
// their entities; the blocks.
std::string ezdxfFacts(const fs::path &file, std::uint64_t insert) {
  // Each model-space entity prints as one line "TYPE handle layer colour apps", with colour 256
  // when unset and apps sorted and comma-joined, so the checks below can match exact lines;
  // argv[2] is the handle of the INSERT whose attributes are listed.
  const char *script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "for e in doc.modelspace():\n"
      "  apps = ','.join(sorted(e.xdata.data.keys())) if e.xdata else ''\n"
      "  print(e.dxftype(), e.dxf.handle, e.dxf.layer, e.dxf.get('color', 256), apps)\n"
      "for name, g in doc.groups:\n"
      "  print('GROUP', len(list(g)))\n"
      "print('LAYER', doc.layers.get('新图层').dxf.color)\n"
      "print('BLOCK', len(doc.blocks.get('新块')))\n"
      "for a in doc.entitydb[sys.argv[2]].attribs: print('ATTRIB', a.dxf.tag, a.dxf.text)\n";
  // The script is wrapped in double quotes for the shell and itself uses only single quotes, so it
  // passes intact; stderr is merged so a Python traceback appears in the failure message.
  return test::commandOutput(test::python() + " -c \"" + script + "\" '" + file.string() + "' " +
                             handleText(insert) + " 2>&1");
}

TEST_P(DxfVersions, TypicalEditsStayValidAndReadBack) {
  const fs::path src = mixedDrawing(GetParam().name);
  if (src.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  auto d = Drawing::read(src);
  // All version strings share the form "AC10xx", so string order is version order: "AC1015" >
  // "AC1009" at the fifth character, and only R12 is not modern.
  const bool modern = std::string(GetParam().acadver) > "AC1009";

  // The circle with extended data (and, from R2000, in a group and with an
  // extension dictionary) goes.
  Entity *circle = nullptr;
  Entity *line = nullptr;
  for (auto &e : d->modelSpace()) {
    // Takes the first CIRCLE that carries SOUTH extended data, and the first LINE.
    if (!circle && e->type() == "CIRCLE" && !e->xdata("SOUTH").empty()) circle = e.get();
    if (!line && e->type() == "LINE") line = e.get();
  }
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(line, nullptr);
  const std::uint64_t circleHandle = circle->handle();
  const std::uint64_t circleDict = circle->extensionDictionary();
  // Only R2000 and later drawings give the circle an extension dictionary; in R12 the handle is 0.
  EXPECT_EQ(circleDict != 0, modern);
  // The circle's handle and dictionary handle are kept so the reread file can be checked for
  // neither remaining.
  ASSERT_TRUE(d->erase(*circle));

  line->setLayer("地类_011");
  line->setColor(6);
  const std::uint64_t lineHandle = line->handle();

  d->addLayer("新图层").setColor(4);
  d->registerApp("新应用");
  const Pairs south{{1000, "141101"}, {1040, "2.5"}, {1070, "3"}, {1071, "70000"}};
  const Pairs mine{{1000, "说明"}, {1002, "{"}, {1010, "1"}, {1020, "2"}, {1030, "0"}, {1002, "}"}};

  auto &nl = d->add<Line>("LINE");
  nl.setStart({1, 2, 0});
  nl.setEnd({3, 4, 0});
  nl.setXData("SOUTH", south);
  nl.setXData("新应用", mine);
  Entity *poly = nullptr;
  // LWPOLYLINE does not exist in R12, so that version gets the older POLYLINE form of the same
  // closed three-vertex outline.
  if (modern) {
    auto &lw = d->add<LwPolyline>("LWPOLYLINE");
    lw.setVertices({{0, 0, 0, 0, 0.5}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, 0}});
    lw.setClosed(true);
    poly = &lw;
  } else {
    auto &p = d->add<Polyline>("POLYLINE");
    p.setVertices({{{0, 0, 0}, 0, 0, 0.5}, {{10, 0, 0}}, {{10, 10, 0}}});
    p.setClosed(true);
    poly = &p;
  }
  poly->setLayer("新图层");
  poly->setXData("SOUTH", south);
  auto &t = d->add<Text>("TEXT");
  t.setText("新注记 ^ 宗地");
  t.setHeight(2);
  t.setPosition({5, 5, 0});
  t.setXData("新应用", mine);

  // Three entities go into the block (circle, line, attribute definition), which is the count
  // ezdxf and the reread drawing must report.
  Block &b = d->addBlock("新块", {1, 1, 0});
  auto &bc = d->add<Circle>("CIRCLE", &b.entities);
  bc.setRadius(1);
  d->add<Line>("LINE", &b.entities).setEnd({1, 0, 0});
  auto &def = d->add<AttDef>("ATTDEF", &b.entities);
  def.setTag("点号");
  def.setHeight(1);
  auto &ins = d->add<Insert>("INSERT");
  ins.setBlockName("新块");
  ins.setPosition({50, 50, 0});
  ins.setXData("SOUTH", south);
  // The attribute's tag matches the block's ATTDEF tag.
  ins.addAttrib("点号", "J9");

  const fs::path out = tempDir() / (std::string("edited_") + GetParam().name + ".dxf");
  d->save(out);
  auto audit = test::ezdxfAudit(out);
  EXPECT_TRUE(audit.ok) << audit.output;

  // ezdxf sees the edits.
  const std::string facts = ezdxfFacts(out, ins.handle());
  // The pattern ends after the colour, so any applications this line already had still match.
  EXPECT_NE(facts.find("LINE " + handleText(lineHandle) + " 地类_011 6 "), std::string::npos)
      << facts;
  // New entities get layer "0" and no colour group, which the script prints as 256.
  EXPECT_NE(facts.find("LINE " + handleText(nl.handle()) + " 0 256 SOUTH,新应用\n"),
            std::string::npos)
      << facts;
  EXPECT_NE(facts.find("INSERT " + handleText(ins.handle()) + " 0 256 SOUTH\n"), std::string::npos)
      << facts;
  // Spaces on both sides keep the erased circle's handle from matching inside a longer handle or a
  // layer name.
  EXPECT_EQ(facts.find(" " + handleText(circleHandle) + " "), std::string::npos) << facts;
  EXPECT_NE(facts.find("LAYER 4\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("BLOCK 3\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("ATTRIB 点号 J9\n"), std::string::npos) << facts;
  if (modern) {
    // Only the modern mixed drawings carry the group that held the circle, and the erase must take
    // it out of the group.
    EXPECT_NE(facts.find("GROUP 2\n"), std::string::npos) << facts;  // was 3
  }

  // And so does this codec.
  auto r = Drawing::read(out);
  // Erasing the circle must also take its extension dictionary out of the file.
  EXPECT_EQ(r->handleToObject(circleHandle), nullptr);
  if (circleDict) {
    EXPECT_EQ(r->handleToObject(circleDict), nullptr);
  }
  for (const auto &[name, g] : r->groups()) {
    for (auto h : g->entities()) EXPECT_NE(h, circleHandle) << name;
  }
  auto *rl = dynamic_cast<Entity *>(r->handleToObject(lineHandle));
  ASSERT_NE(rl, nullptr);
  EXPECT_EQ(rl->layer(), "地类_011");
  EXPECT_EQ(rl->color(), 6);
  const EntityList &ms = r->modelSpace();
  // Appended entities keep their order of adding at the end of model space: new line, polyline,
  // text, insert take the last four places.
  ASSERT_GE(ms.size(), 4u);
  const Entity &rn = ms.at(ms.size() - 4);
  EXPECT_EQ(rn.handle(), nl.handle());
  EXPECT_EQ(rn.xdata("SOUTH"), south);
  EXPECT_EQ(rn.xdata("新应用"), mine);
  EXPECT_EQ(ms.at(ms.size() - 3).layer(), "新图层");
  EXPECT_EQ(ms.at(ms.size() - 3).xdata("SOUTH"), south);
  EXPECT_EQ(as<Text>(&ms.at(ms.size() - 2))->text(), "新注记 ^ 宗地");
  const auto *ri = as<Insert>(ms.back());
  EXPECT_EQ(ri->blockName(), "新块");
  ASSERT_EQ(ri->attribs().size(), 1u);
  EXPECT_EQ(ri->attribs()[0]->tag(), "点号");
  EXPECT_EQ(ri->attribs()[0]->text(), "J9");
  ASSERT_NE(r->block("新块"), nullptr);
  EXPECT_EQ(r->block("新块")->entities.size(), 3u);
  ASSERT_NE(r->layer("新图层"), nullptr);
  EXPECT_EQ(r->layer("新图层")->color(), 4);
  EXPECT_TRUE(r->isRegisteredApp("新应用"));
  // Writing what was read back changes nothing.
  EXPECT_EQ(writeDxf(*r), ReadBytes(out));
}

// Every object owned by a record that is there, and no object owned
// (group 360) by two records.
void expectNoLeftovers(const Drawing &d) {
  // Maps each handle named in a 360 group to the record naming it; a failed emplace means a second
  // owner, and both owners are reported.
  std::map<std::uint64_t, std::uint64_t> ownerOf;
  auto scan = [&](const Record &r) {
    for (const auto &p : r.pairs()) {
      if (p.code != 360) continue;
      auto [it, fresh] = ownerOf.emplace(parseHandle(p.value), r.handle());
      EXPECT_TRUE(fresh) << p.value << " owned by " << handleText(it->second) << " and "
                         << r.handleText();
    }
  };
  // A std::function so the lambda can call itself on children at any depth.
  std::function<void(const Entity &)> entity = [&](const Entity &e) {
    scan(e);
    for (const auto &c : e.children()) entity(*c);
  };
  for (const auto &e : d.modelSpace()) entity(*e);
  for (const auto &e : d.paperSpace()) entity(*e);
  for (const auto &b : d.blocks())
    for (const auto &e : b->entities) entity(*e);
  // Objects are scanned for 360 groups too, and any object with a nonzero owner must have that
  // owner present; owner 0 is not checked.
  for (const auto &o : d.objects()) {
    scan(*o);
    if (o->ownerHandle() != 0) {
      EXPECT_NE(d.handleToObject(o->ownerHandle()), nullptr)
          << o->type() << " " << o->handleText() << " owned by " << handleText(o->ownerHandle());
    }
  }
}

// Every entity of both spaces copied and then the originals erased: what
// they owned goes with them, the copies own their own.
TEST_P(DxfVersions, EveryEntityCopiedThenErasedLeavesNothingBehind) {
  const fs::path src = mixedDrawing(GetParam().name);
  if (src.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  auto d = Drawing::read(src);
  std::vector<Entity *> originals;
  // The originals are collected before copying, so the copies appended to the spaces are not
  // themselves copied.
  for (auto &e : d->modelSpace()) originals.push_back(e.get());
  for (auto &e : d->paperSpace()) originals.push_back(e.get());
  for (Entity *e : originals) d->copy(*e);
  expectNoLeftovers(*d);
  for (Entity *e : originals) ASSERT_TRUE(d->erase(*e));
  expectNoLeftovers(*d);
  // After the erase only the copies remain, one per original.
  EXPECT_EQ(d->modelSpace().size() + d->paperSpace().size(), originals.size());
  const fs::path out = tempDir() / (std::string("copied_") + GetParam().name + ".dxf");
  d->save(out);
  auto audit = test::ezdxfAudit(out);
  EXPECT_TRUE(audit.ok) << audit.output;
  auto r = Drawing::read(out);
  expectNoLeftovers(*r);
}

// The name generator turns each case into a test suffix such as "R2000", so failures show the
// version.
INSTANTIATE_TEST_SUITE_P(
    AllVersions, DxfVersions,
    ::testing::Values(VersionCase{"R12", "AC1009"}, VersionCase{"R2000", "AC1015"},
                      VersionCase{"R2004", "AC1018"}, VersionCase{"R2007", "AC1021"},
                      VersionCase{"R2010", "AC1024"}, VersionCase{"R2013", "AC1027"},
                      VersionCase{"R2018", "AC1032"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnoth::cad
