// ERASE and the purge on drawings other CAD programs wrote: what goes leaves
// no record naming it, what a record staying names stays, and U gives back
// the file as read.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/model/undo.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "handle_sweep.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// Where two texts first differ: the line, and the lines of each there.
std::string FirstDifference(const std::string &a, const std::string &b) {
  const std::vector<std::string> x = SplitLines(a), y = SplitLines(b);
  size_t i = 0;
  while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
  if (i == x.size() && i == y.size()) return "same";
  auto at = [i](const std::vector<std::string> &v) {
    std::string out;
    for (size_t k = i; k < v.size() && k < i + 6; ++k) out += v[k] + "|";
    return out;
  };
  return "line " + std::to_string(i + 1) + ": " + at(x) + " / " + at(y);
}

// What `before` holds that `after` lacks: records, and entries of records.
std::vector<std::string> Lost(const std::map<std::string, std::multiset<std::string>> &before,
                              const std::map<std::string, std::multiset<std::string>> &after) {
  std::vector<std::string> lost;
  for (const auto &[record, entries] : before) {
    const auto it = after.find(record);
    if (it == after.end()) {
      lost.push_back(record);
      continue;
    }
    for (const std::string &e : entries)
      if (entries.count(e) > it->second.count(e)) lost.push_back(record + ": " + e);
  }
  std::sort(lost.begin(), lost.end());
  lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
  return lost;
}

// The handles the first {BLKREFS list of a record holds, in order.
std::vector<std::string> BlockReferences(const Record &r) {
  std::vector<std::string> out;
  bool in = false;
  for (const Pair &p : r.pairs()) {
    if (p.code == 102) {
      if (in) break;
      in = p.value == "{BLKREFS";
    } else if (in && p.code == 331) {
      out.push_back(p.value);
    }
  }
  return out;
}

// The handles the ACDSDATA records name as their subject (group 320).
std::vector<std::string> ModelerSubjects(const Drawing &d) {
  std::vector<std::string> out;
  if (const Pairs *section = d.rawSection("ACDSDATA"))
    for (const Pair &p : *section)
      if (p.code == 320) out.push_back(p.value);
  return out;
}

class ErasePurge : public ImageHostFixture {
 public:
  ErasePurge() : ImageHostFixture("varnoth-erase-purge") {}
  // Opens a copy of the fixture and gives its bytes.
  std::string Open(const std::string &fixture) {
    const std::string source = ReadBytes(varnoth::test::fixture(fixture));
    EXPECT_TRUE(OpenText(fs::path(fixture).filename().string(), source));
    return source;
  }
  // Saves the drawing as a file of its own and gives its bytes.
  std::string Saved(const std::string &name) {
    last = dir / (name + "-" + std::to_string(++saves) + ".dxf");
    EXPECT_TRUE(doc->SaveAs(last.string()).ok());
    return ReadBytes(last);
  }
  // The saved file names only records it holds, and ezdxf reads it with
  // nothing mended.
  void ExpectWhole(const std::string &saved) {
    EXPECT_EQ(NamedButMissing(saved), std::vector<std::string>{});
    test::expectEzdxfMendsNothing(last);
  }
  int saves = 0;
  fs::path last;
};

// A reference erased leaves its block's record, its group and the modeller's
// data naming it no more; the last references erased, the record lists none,
// and U gives back each step's file byte for byte.
TEST_F(ErasePurge, ErasingDropsEveryListThatNamesTheRecord) {
  const std::string source = Open("cad/references/erase_r2013.dxf");
  ASSERT_EQ(Saved("read"), source);
  std::vector<std::string> inserts;
  std::string solid;
  for (const auto &e : d().modelSpace()) {
    if (e->type() == "INSERT") inserts.push_back(e->handleText());
    if (e->type() == "3DSOLID") solid = e->handleText();
  }
  ASSERT_EQ(inserts.size(), 3u);
  ASSERT_FALSE(solid.empty());
  const TableEntry *record = d().tableEntry("BLOCK_RECORD", "B");
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(BlockReferences(*record), inserts);
  ASSERT_EQ(ModelerSubjects(d()), std::vector<std::string>{solid});

  doc->SendCommand("erase " + HandentText(inserts[0]) + " " + HandentText(solid) + "  ");
  ASSERT_EQ(d().handleToObject(inserts[0]), nullptr);
  EXPECT_EQ(BlockReferences(*record), (std::vector<std::string>{inserts[1], inserts[2]}));
  EXPECT_EQ(ModelerSubjects(d()), std::vector<std::string>{});
  const Group *group = d().group("G");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->entities().size(), 1u);
  const std::string one = Saved("one");
  ExpectWhole(one);
  // OOPS brings the solid back with its body; its U takes both back.
  doc->SendCommand("oops ");
  EXPECT_EQ(ModelerSubjects(d()), std::vector<std::string>{solid});
  ExpectWhole(Saved("oops"));
  doc->SendCommand("u ");
  ASSERT_EQ(Saved("oops undone"), one);

  // The other references: the block's record lists none.
  doc->SendCommand("erase " + HandentText(inserts[1]) + " " + HandentText(inserts[2]) + "  ");
  EXPECT_EQ(BlockReferences(*record), std::vector<std::string>{});
  const std::string all = Saved("all");
  EXPECT_EQ(all.find("{BLKREFS"), std::string::npos);
  ExpectWhole(all);

  doc->SendCommand("u ");
  EXPECT_EQ(Saved("undone"), one);
  doc->SendCommand("u ");
  EXPECT_EQ(Saved("undone"), source);
}

// ERASE ALL, then OOPS, on every drawing the tests read: what the erase
// leaves names only records it holds (it named no others before), U gives
// back the file the drawing saved before, and OOPS gives back every record
// and every entry of a list that the erase took, so that ezdxf's audit of
// each file saved finds nothing to mend but the groups the erase emptied.
TEST_F(ErasePurge, EraseAllAndOopsOverEveryDrawing) {
  std::vector<fs::path> drawings;
  for (const auto &f : fs::recursive_directory_iterator(varnoth::test::fixture("")))
    if (f.is_regular_file() && f.path().extension() == ".dxf") drawings.push_back(f.path());
  std::sort(drawings.begin(), drawings.end());
  ASSERT_GE(drawings.size(), 50u);
  // The files saved of each drawing: plain, erased, erased and put back.
  std::vector<std::array<fs::path, 3>> audited;
  int opened = 0;
  for (const fs::path &file : drawings) {
    SCOPED_TRACE(file.string());
    auto open = app.GetDocuments().Open(file.string());
    if (!open.ok()) continue;  // a drawing the tests read to refuse it
    ++opened;
    doc = open.value;
    const std::string name = file.stem().string();
    const std::string plain = Saved(name);
    audited.push_back({last});
    const std::vector<std::string> namedBefore = NamedButMissing(plain);
    auto named = [&](const std::string &saved) {
      std::vector<std::string> now = NamedButMissing(saved), extra;
      for (const std::string &n : now)
        if (std::find(namedBefore.begin(), namedBefore.end(), n) == namedBefore.end())
          extra.push_back(n);
      return extra;
    };
    doc->SendCommand("erase\nall\n\n");
    EXPECT_EQ(named(Saved(name + "-erased")), std::vector<std::string>{});
    audited.back()[1] = last;
    interp.transcript.clear();
    doc->SendCommand("u\n");
    std::string said;
    for (const std::string &l : interp.transcript) said += l + "|";
    EXPECT_EQ(FirstDifference(Saved(name + "-undone"), plain), "same") << said;
    doc->SendCommand("erase\nall\n\noops\n");
    const std::string back = Saved(name + "-oops");
    audited.back()[2] = last;
    EXPECT_EQ(named(back), std::vector<std::string>{});
    EXPECT_EQ(Lost(RecordsAndEntries(plain), RecordsAndEntries(back)), std::vector<std::string>{});
    interp.Forget(doc);
    doc->Close(false);
    doc = nullptr;
  }
  EXPECT_GE(opened, 50);
  // ezdxf finds nothing to mend after the erase, nor after OOPS, in each
  // drawing whose plain save it finds nothing to mend in (some drawings the
  // tests read hold faults on purpose).
  std::vector<fs::path> files;
  for (const auto &saves : audited) files.insert(files.end(), saves.begin(), saves.end());
  const test::EzdxfResult audit = test::ezdxfAuditAll(files);
  if (!audit.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  std::map<std::string, std::string> found;  // what the audit says, by file
  std::string *at = nullptr;
  for (const std::string &line : SplitLines(audit.output)) {
    if (line.rfind("file ", 0) == 0)
      at = &found[line.substr(5)];
    else if (at)
      *at += line + "\n";
  }
  int clean = 0;
  for (const auto &[plain, erased, back] : audited) {
    if (!found.count(plain.string()) || !found[plain.string()].empty()) continue;
    ++clean;
    // Groups left without members stay, as CAD keeps them (ezdxf drops them).
    std::string said;
    for (const std::string &line : SplitLines(found[erased.string()]))
      if (line.find("Removed empty group") == std::string::npos) said += line + "\n";
    EXPECT_EQ(said, "") << erased;
    EXPECT_EQ(found[back.string()], "") << back;
  }
  EXPECT_GE(clean, 40);
  std::cout << opened << " drawings, " << clean << " audited clean by ezdxf when saved plain\n";
}

// OOPS after an INSERT that brought records under the handles of those the
// erase took (a drawing read without handles gives the same handles to the
// same records): every record comes back under its own handle, the inserted
// ones under new ones, and no handle is held twice.
TEST_F(ErasePurge, OopsAfterAnInsertGivesNoHandleTwice) {
  const std::string fixture = "cad/kept/r12_no_handles.dxf";
  Open(fixture);
  const size_t count = d().modelSpace().size();
  ASSERT_EQ(count, 4u);
  doc->SendCommand("erase\nall\n\n");
  doc->SendCommand("insert\n" + varnoth::test::fixture(fixture).string() + "\n0,0\n1\n1\n0\n");
  ASSERT_EQ(d().modelSpace().size(), 1u);
  doc->SendCommand("oops\n");
  EXPECT_EQ(d().modelSpace().size(), count + 1);
  const std::string saved = Saved("oops");
  EXPECT_EQ(HandlesHeldTwice(saved), std::vector<std::string>{});
  EXPECT_EQ(NamedButMissing(saved), std::vector<std::string>{});
}

// ERASE ALL, OOPS, U, OOPS: the U of OOPS gives the records back to OOPS,
// which puts them back again as the first time.
TEST_F(ErasePurge, OopsAgainAfterItsUndo) {
  for (const char *fixture : {"cad/references/erase_r2013.dxf", "cad/kept/r12_no_handles.dxf",
                              "cad/parcels_gbk_r2000.dxf"}) {
    SCOPED_TRACE(fixture);
    Open(fixture);
    const size_t count = d().modelSpace().size();
    doc->SendCommand("erase\nall\n\noops\n");
    const std::string back = Saved("oops");
    doc->SendCommand("u\n");
    EXPECT_EQ(d().modelSpace().size(), 0u);
    interp.transcript.clear();
    doc->SendCommand("oops\n");
    EXPECT_EQ(d().modelSpace().size(), count);
    EXPECT_EQ(FirstDifference(Saved("oops again"), back), "same");
    // Once more: nothing is left to put back, and nothing is put back twice.
    doc->SendCommand("oops\n");
    EXPECT_EQ(FirstDifference(Saved("oops twice"), back), "same");
    interp.Forget(doc);
    doc->Close(false);
  }
}

// The solid modeller's records of several solids go back where they stood,
// in their order, after ERASE ALL and OOPS as after its U.
TEST_F(ErasePurge, OopsPutsTheModellersRecordsBackInPlace) {
  Open("cad/solid_r2013.dxf");
  std::string solid;
  for (const auto &e : d().modelSpace())
    if (e->type() == "3DSOLID") solid = e->handleText();
  ASSERT_FALSE(solid.empty());
  doc->SendCommand("copy " + HandentText(solid) + "  0,0 10,0 20,0  ");
  const std::vector<std::string> subjects = ModelerSubjects(d());
  ASSERT_EQ(subjects.size(), 3u);
  const std::string before = Saved("copied");
  doc->SendCommand("erase\nall\n\n");
  ASSERT_EQ(ModelerSubjects(d()), std::vector<std::string>{});
  doc->SendCommand("oops\n");
  EXPECT_EQ(ModelerSubjects(d()), subjects);
  const std::string back = Saved("oops");
  auto section = [](const std::string &text) {
    const size_t at = text.find("ACDSDATA");
    return at == std::string::npos ? std::string() : text.substr(at, text.find("ENDSEC", at) - at);
  };
  EXPECT_EQ(FirstDifference(section(back), section(before)), "same");
  ExpectWhole(back);
}

// The sweep of handle_sweep.h over every drawing the tests read and every
// drawing the program's commands wrote as kept beside their tests.
TEST_F(ErasePurge, EveryHandleHeldOnceThroughEraseOopsUndoInsertAndExplode) {
  std::vector<fs::path> drawings;
  const fs::path written = fs::path(VARNOTH_FIXTURES).parent_path() / "app" / "golden";
  for (const fs::path &folder : {varnoth::test::fixture(""), written})
    for (const auto &f : fs::recursive_directory_iterator(folder)) {
      std::string ext = f.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (f.is_regular_file() && ext == ".dxf") drawings.push_back(f.path());
    }
  std::sort(drawings.begin(), drawings.end());
  HandleSweep sweep;
  int writtenSwept = 0;
  for (const fs::path &file : drawings) {
    SCOPED_TRACE(file.string());
    if (sweep.run(app, interp, input, file, dir) && file.string().starts_with(written.string()))
      ++writtenSwept;
  }
  doc = nullptr;
  EXPECT_GE(sweep.drawings, 50);
  EXPECT_GE(writtenSwept, 6);
  std::cout << sweep.counts() << " (" << writtenSwept << " written by the commands)\n";
}

// A large drawing (50 000 entities: lines, polylines with extended data,
// texts in GBK and references of one block), made and saved: ERASE ALL,
// MOVE ALL (twice in one step, and again after its U), COPY ALL and ROTATE
// ALL, each followed by U, give back the file as saved byte for byte, and
// OOPS after ERASE ALL too.
TEST_F(ErasePurge, LargeDrawingErasedOrMovedAndUndone) {
  const fs::path file = dir / "large.dxf";
  {
    Drawing made;
    made.registerApp("SOUTH");
    made.addLayer("宗地");
    Block &b = made.addBlock("gc200");
    made.add<Circle>("CIRCLE", &b.entities).setRadius(0.5);
    for (int i = 0; i < 50000; ++i) {
      const double x = 500000 + (i % 250) * 20.0, y = 3000000 + (i / 250) * 20.0;
      switch (i % 4) {
        case 0: {
          auto &l = made.add<Line>("LINE");
          l.setStart({x, y, 0});
          l.setEnd({x + 7.5, y + 3.25, 0});
          break;
        }
        case 1: {
          auto &p = made.add<LwPolyline>("LWPOLYLINE");
          p.setLayer("宗地");
          p.setVertices({{x, y, 0, 0, 0}, {x + 5, y, 0, 0, 0.5}, {x + 5, y + 5, 0, 0, 0}});
          p.setXData("SOUTH", {{1000, "141101"}});
          break;
        }
        case 2: {
          auto &t = made.add<Text>("TEXT");
          t.setText(i % 8 == 2 ? "站3" : "平潭");
          t.setPosition({x + 1.5, y + 2.25, 0});
          break;
        }
        default: {
          auto &r = made.add<Insert>("INSERT");
          r.setBlockName("gc200");
          r.setPosition({x, y, 0});
        }
      }
    }
    made.save(file);
  }
  auto open = app.GetDocuments().Open(file.string());
  ASSERT_TRUE(open.ok());
  doc = open.value;
  const std::string plain = Saved("plain");
  const struct {
    const char *command;
    size_t left;
  } cases[] = {{"erase\nall\n\n", 0},
               {"move\nall\n\n0,0\n5,5\n", 50000},
               {"copy\nall\n\n0,0\n5,5\n\n", 100000},
               {"rotate\nall\n\n500000,3000000\n30\n", 50000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    interp.transcript.clear();
    doc->SendCommand(c.command);
    EXPECT_EQ(d().modelSpace().size(), c.left);
    EXPECT_NE(Saved("changed"), plain);
    doc->SendCommand("u\n");
    std::string said;
    for (const std::string &l : interp.transcript) said += l + "|";
    EXPECT_EQ(said.find(UndoJournal::kStepNotKept), std::string::npos) << said;
    EXPECT_EQ(FirstDifference(Saved("undone"), plain), "same");
  }
  // A second MOVE takes the records as the first left them (kept as the
  // writer's text): two U give the file back.
  doc->SendCommand("move\nall\n\n0,0\n5,5\nmove\nall\n\n0,0\n-3,2\n");
  const std::string twice = Saved("twice");
  doc->SendCommand("u\n");
  EXPECT_NE(Saved("once"), twice);
  doc->SendCommand("u\n");
  EXPECT_EQ(FirstDifference(Saved("undone"), plain), "same");
  doc->SendCommand("erase\nall\n\noops\n");
  EXPECT_EQ(FirstDifference(Saved("oops"), plain), "same");
}

// A temporary block made of references and put back (WBLOCK of the
// references, then OOPS): the block's record lists them again.
TEST_F(ErasePurge, OopsAfterWblockGivesTheBlockItsReferences) {
  const std::string source = Open("cad/references/erase_r2013.dxf");
  const TableEntry *record = d().tableEntry("BLOCK_RECORD", "B");
  ASSERT_NE(record, nullptr);
  const std::vector<std::string> refs = BlockReferences(*record);
  ASSERT_EQ(refs.size(), 3u);
  doc->SendCommand("-wblock\n" + (dir / "temp.dxf").string() + "\n\n0,0\nall\n\n");
  ASSERT_EQ(d().modelSpace().size(), 0u);
  EXPECT_EQ(BlockReferences(*record), std::vector<std::string>{});
  doc->SendCommand("oops\n");
  EXPECT_EQ(BlockReferences(*record), refs);
  const std::string back = Saved("oops");
  ExpectWhole(back);
  EXPECT_EQ(Lost(RecordsAndEntries(source), RecordsAndEntries(back)), std::vector<std::string>{});
}

// INSERT of a drawing holding images into one without them, as a block or
// exploded ("*"): U gives back the file saved before byte for byte, the
// classes the insert declared for the images gone with them.
TEST_F(ErasePurge, UAfterInsertingImagesGivesBackTheClasses) {
  const std::string images = varnoth::test::fixture("cad/copy_refs_r2013.dxf").string();
  const std::string cases[] = {
      "insert\n" + images + "\n0,0\n1\n1\n0\n",
      "insert\n*" + images + "\n0,0\n1\n0\n",
  };
  for (const std::string &insert : cases) {
    SCOPED_TRACE(insert);
    const std::string source = Open("cad/references/erase_r2013.dxf");
    ASSERT_EQ(source.find("IMAGEDEF_REACTOR"), std::string::npos);
    doc->SendCommand(insert);
    ASSERT_NE(Saved("inserted").find("IMAGEDEF_REACTOR"), std::string::npos);
    doc->SendCommand("u\n");
    EXPECT_EQ(FirstDifference(Saved("undone"), source), "same");
    interp.Forget(doc);
    doc->Close(false);
  }
}

// The purge on a drawing with a dynamic block in use through its anonymous
// representation, and a dimension style's arrow: the blocks records staying
// name stay, those nothing names go, and the file left names only records
// it holds.
TEST_F(ErasePurge, ThePurgeKeepsWhatARecordStayingNames) {
  Open("cad/references/dynamic_r2013.dxf");
  ASSERT_NE(d().block("Unused"), nullptr);
  ASSERT_TRUE(doc->PurgeAll());
  const struct {
    const char *block;
    bool kept;
  } cases[] = {
      {"Section Callout", true},  // named by *U33's extended data and representations
      {"*U33", true},             // inserted
      {"_ARCHTICK", true},        // the dimension style's arrow (342)
      {"Unused", false},
      {"_CLOSEDFILLED", false},
  };
  for (const auto &c : cases) EXPECT_EQ(d().block(c.block) != nullptr, c.kept) << c.block;
  ExpectWhole(Saved("purged"));
}

// The purge takes a name as the drawing takes it: in a drawing of ANSI_1252
// "ärger" names the layer "Ärger", and "ä14" the block "Ä14"; in one of
// ANSI_936, which holds "ä" alone, "ä14" is a name of its own and the block
// "Ä14" that nothing else names goes. What nothing names goes in either.
TEST_F(ErasePurge, ThePurgeTakesNamesAsTheDrawingFoldsThem) {
  const struct {
    const char *codePage;
    bool folded;
  } cases[] = {{"ANSI_1252", true}, {"ANSI_936", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.codePage);
    Drawing made;
    made.addLayer("Ärger");
    made.addLayer("Öde");
    made.addTableEntry("STYLE", "Élan");
    made.addTableEntry("LTYPE", "Ösen");
    made.addBlock("Ä14");
    auto &note = made.add<Text>("TEXT");
    note.setLayer("ärger");
    note.set(7, "élan");
    note.set(6, "ösen");
    made.add<Insert>("INSERT").setBlockName("ä14");
    // The writer writes GBK, "é" as GBK's two bytes and the letters GBK lacks
    // escaped; a file of ANSI_1252 holds "é" as one byte (the escapes read
    // the same in either).
    std::string text = made.toDxf();
    if (c.folded) {
      for (const auto &[from, to] :
           {std::pair{Utf8ToGbk("é"), std::string("\xE9")},
            std::pair{std::string("\nANSI_936"), std::string("\nANSI_1252")}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
          text.replace(at, from.size(), to);
    }
    ASSERT_TRUE(OpenText(std::string("folded-") + c.codePage + ".dxf", text));
    ASSERT_EQ(d().codePage(), c.codePage);
    ASSERT_TRUE(doc->PurgeAll());
    EXPECT_EQ(d().block("Ä14") != nullptr, c.folded);
    EXPECT_EQ(d().tableEntry("LAYER", "Ärger") != nullptr, c.folded);
    EXPECT_EQ(d().tableEntry("STYLE", "Élan") != nullptr, c.folded);
    EXPECT_EQ(d().tableEntry("LTYPE", "Ösen") != nullptr, c.folded);
    EXPECT_EQ(d().tableEntry("LAYER", "Öde"), nullptr);
    // (ezdxf folds ASCII letters alone: its audit takes "élan" for a style
    // the file lacks, whatever the purge left.)
    EXPECT_EQ(NamedButMissing(Saved(std::string("purged-") + c.codePage)),
              std::vector<std::string>{});
    interp.Forget(doc);
    doc->Close(false);
    doc = nullptr;
  }
}

}  // namespace
}  // namespace varnoth::cad
