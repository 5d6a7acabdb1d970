// ERASE and the purge on drawings other CAD programs wrote: what goes leaves
// no record naming it, what a record staying names stays, and U gives back
// the file as read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// "CODE HANDLE in TYPE HANDLE" for each handle a group of the DXF text names
// (codes 320 … 369, 390 … 399, 480, 481, 1005) that no record of it holds.
std::vector<std::string> NamedButMissing(const std::string &text) {
  const std::vector<std::string> lines = SplitLines(text);
  std::set<std::uint64_t> held;
  struct Named {
    int code;
    std::uint64_t handle;
    std::string in;
  };
  std::vector<Named> named;
  std::string section, type, record;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    const std::string value = TrimBlanks(lines[i + 1]);
    if (code == 0) type = value, record.clear();
    if (code == 2 && type == "SECTION") section = value;
    if (section == "HEADER") continue;
    if (code == 5 || (code == 105 && type == "DIMSTYLE"))
      held.insert(parseHandle(value)), record = value;
    const bool reference = (code >= 320 && code <= 369) || (code >= 390 && code <= 399) ||
                           code == 480 || code == 481 || code == 1005;
    if (reference && parseHandle(value) != 0)
      named.push_back({code, parseHandle(value), type + " " + record});
  }
  std::vector<std::string> missing;
  for (const Named &n : named)
    if (!held.count(n.handle))
      missing.push_back(std::to_string(n.code) + " " + handleText(n.handle) + " in " + n.in);
  return missing;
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

}  // namespace
}  // namespace varnoth::cad
