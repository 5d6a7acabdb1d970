// Handles as other programs leave them: a handle group wherever a writer
// puts it among the record's groups, seeds at the top of the handle range or
// stale, and records taken out of a drawing (erased, purged, replaced) with
// what they own.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cad/automation/host.h"
#include "cad/commands/host_image.h"
#include "cad/model/drawing.h"
#include "cad/model/dxf_writer.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

fs::path tempDir() {
  static varnoth::test::TempDir dir("varnoth_handles");
  return dir.path;
}

// An R12 drawing with handles: the header's seed and LINE records as given.
std::string r12Drawing(const std::string &seed, const std::string &lines) {
  return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$HANDLING\n 70\n1\n"
         "  9\n$HANDSEED\n  5\n" +
         seed + "\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" + lines + "  0\nENDSEC\n  0\nEOF\n";
}

// A LINE as a laser meter's software writes it: its handle after the
// AcDbEntity marker.
std::string meterLine(const std::string &handle, int x) {
  const std::string n = std::to_string(x);
  return "  0\nLINE\n100\nAcDbEntity\n  5\n" + handle + "\n  8\n0\n100\nAcDbLine\n 10\n" + n +
         "\n 20\n0\n 30\n0\n 11\n" + n + "\n 21\n1\n 31\n0\n";
}

// A plain LINE with its handle after the type.
std::string line(const std::string &handle, int x) {
  const std::string n = std::to_string(x);
  return "  0\nLINE\n  5\n" + handle + "\n  8\n0\n 10\n" + n + "\n 20\n0\n 11\n" + n +
         "\n 21\n1\n";
}

// How many handle groups each LINE record of the text has.
std::vector<int> handleGroupsPerLine(const std::string &text) {
  std::vector<int> out;
  const std::vector<std::string> lines = SplitLines(text);
  bool inLine = false;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    if (code == 0) {
      inLine = TrimBlanks(lines[i + 1]) == "LINE";
      if (inLine) out.push_back(0);
    } else if (inLine && code == 5) {
      ++out.back();
    }
  }
  return out;
}

void expectEzdxfMendsNothing(const std::string &text, const std::string &name) {
  const fs::path file = tempDir() / (name + ".dxf");
  WriteBytes(file, text);
  test::expectEzdxfMendsNothing(file);
}

// ---- one handle a record

// A handle group after the subclass marker is the record's handle, read
// lazily or all at once: the drawing saved unchanged is the file, changed
// and with every LINE copied it writes one handle a record, each its own.
TEST(DxfHandles, AHandleAfterTheSubclassMarkerIsTheRecordsOwn) {
  const std::string text =
      r12Drawing("30", meterLine("20", 0) + meterLine("21", 1) + meterLine("22", 2));
  const fs::path src = tempDir() / "meter_lines.dxf";
  WriteBytes(src, text);
  for (const auto groups : {Drawing::Groups::OnFirstUse, Drawing::Groups::AtOnce}) {
    SCOPED_TRACE(groups == Drawing::Groups::AtOnce ? "at once" : "on first use");
    auto d = Drawing::read(src, groups);
    ASSERT_EQ(d->modelSpace().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const Entity &e = d->modelSpace().at(i);
      EXPECT_EQ(e.handle(), 0x20 + i);
      EXPECT_EQ(d->handleToObject(e.handle()), &e);
    }
    EXPECT_EQ(writeDxf(*d), text);

    dynamic_cast<Line &>(d->modelSpace().at(1)).setEnd({5, 5, 0});
    for (size_t i = 0; i < 3; ++i) d->copy(d->modelSpace().at(i));
    const std::string out = writeDxf(*d);
    EXPECT_EQ(handleGroupsPerLine(out), std::vector<int>(6, 1));
    test::expectHandlesOfTheirOwn(out);
    auto back = Drawing::readFromMemory(out, "back");
    EXPECT_TRUE(back->loadNotes().empty()) << back->loadNotes().front();
    EXPECT_EQ(back->modelSpace().at(1).handle(), 0x21u);
    expectEzdxfMendsNothing(out, "meter_lines_changed");
  }
}

// A LINE whose handle stands after a 331 group (a writer's viewport link):
// its group 5 is its handle all the same, as read and as copied; only a
// sort table's group 5 after a 331 names an entry.
TEST(DxfHandles, AHandleAfterA331IsTheRecordsOwnOutsideASortTable) {
  auto linked = [](const std::string &handle, int x) {
    const std::string n = std::to_string(x);
    return "  0\nLINE\n100\nAcDbEntity\n  8\n0\n331\n20\n  5\n" + handle +
           "\n100\nAcDbLine\n 10\n" + n + "\n 20\n0\n 30\n0\n 11\n" + n + "\n 21\n1\n 31\n0\n";
  };
  const std::string text = r12Drawing("40", line("20", 0) + linked("32", 1));
  const fs::path src = tempDir() / "linked_line.dxf";
  WriteBytes(src, text);
  for (const auto groups : {Drawing::Groups::OnFirstUse, Drawing::Groups::AtOnce}) {
    SCOPED_TRACE(groups == Drawing::Groups::AtOnce ? "at once" : "on first use");
    auto d = Drawing::read(src, groups);
    ASSERT_EQ(d->modelSpace().size(), 2u);
    const Entity &e = d->modelSpace().at(1);
    EXPECT_EQ(e.handle(), 0x32u);
    EXPECT_EQ(d->handleToObject(0x32), &e);
    EXPECT_EQ(writeDxf(*d), text);

    d->copy(d->modelSpace().at(1));
    const std::string out = writeDxf(*d);
    EXPECT_EQ(handleGroupsPerLine(out), std::vector<int>(3, 1));
    test::expectHandlesOfTheirOwn(out);
    auto back = Drawing::readFromMemory(out, "back");
    EXPECT_EQ(back->modelSpace().at(1).handle(), 0x32u);
    EXPECT_NE(back->modelSpace().at(2).handle(), 0x32u);
    expectEzdxfMendsNothing(out, "linked_line_copied");
  }
}

// ---- handle seeds at their limits

// The seed never wraps: a seed at the top is not used, a record at the top
// leaves handles to be found below it, and the seed written is past every
// handle (at the top when a record holds it). A changed save that adds no
// record writes a sound seed in place of a stale one; an unchanged one
// writes the file as read.
TEST(DxfHandles, SeedsAtTheirLimitsNeverWrap) {
  const std::string top = "FFFFFFFFFFFFFFFF";
  const struct {
    const char *name;
    std::string text;
    std::uint64_t added;  // the handle the first LINE added takes; 0: a free one below
    std::uint64_t seed;   // the seed written after three are added
  } rows[] = {
      {"seed at the top", r12Drawing(top, line("20", 0) + line("21", 1)), 0x22, 0x25},
      {"seed one below the top", r12Drawing("FFFFFFFFFFFFFFFE", line("20", 0)),
       0xFFFFFFFFFFFFFFFE, Drawing::kTopHandle},
      {"a record at the top", r12Drawing(top, line("20", 0) + line(top, 1)), 0,
       Drawing::kTopHandle},
      {"a record at the top, seed 0", r12Drawing("0", line("1", 0) + line(top, 1)), 0,
       Drawing::kTopHandle},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    auto d = Drawing::readFromMemory(row.text, row.name);
    EXPECT_EQ(writeDxf(*d), row.text);
    std::set<std::uint64_t> held;
    for (const auto &e : d->modelSpace()) held.insert(e->handle());
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t h = d->add<Line>("LINE").handle();
      if (k == 0 && row.added) {
        EXPECT_EQ(h, row.added);
      }
      EXPECT_NE(h, 0u);
      EXPECT_NE(h, Drawing::kTopHandle);
      EXPECT_TRUE(held.insert(h).second) << handleText(h);
    }
    const std::string out = writeDxf(*d);
    const test::HandlesWritten w = test::handlesWritten(out);
    EXPECT_EQ(std::set<std::uint64_t>(w.handles.begin(), w.handles.end()), held);
    EXPECT_EQ(w.handles.size(), held.size());
    EXPECT_EQ(w.seed, row.seed);  // never wrapped below a handle
    expectEzdxfMendsNothing(out, "seed_limits");
  }

  for (const char *stale : {"1", "0", "-5", "XYZ", top.c_str()}) {
    SCOPED_TRACE(stale);
    const std::string text = r12Drawing(stale, line("20", 0) + line("2A", 1));
    auto d = Drawing::readFromMemory(text, stale);
    EXPECT_EQ(writeDxf(*d), text);
    dynamic_cast<Line &>(d->modelSpace().at(0)).setEnd({7, 7, 0});
    const std::string out = writeDxf(*d);
    EXPECT_EQ(test::handlesWritten(out).seed, 0x2Bu);
    test::expectHandlesOfTheirOwn(out);
    expectEzdxfMendsNothing(out, "seed_stale");
  }
}

// ---- records taken out whole

// An R2013-style drawing's unused block, its record, a layer and an entity
// of the block each with an extension dictionary holding an xrecord, and an
// image in the block whose definition lists the image's reactor: the purge
// takes the dictionaries with the records, and the definition's reactor
// list drops the reactor that went with the image.
TEST(DxfHandles, ThePurgeTakesWhatItsRecordsOwn) {
  const fs::path src = tempDir() / "purge_owned.dxf";
  std::vector<std::uint64_t> owned;
  std::uint64_t defHandle = 0, imageReactor = 0;
  {
    Drawing d;
    Block &b = d.addBlock("Section Callout 1");
    TableEntry *record = d.tableEntry("BLOCK_RECORD", "Section Callout 1");
    ASSERT_NE(record, nullptr);
    Layer &layer = d.addLayer("A-ANNO-UNUSED");
    Line &l = d.add<Line>("LINE", &b.entities);
    l.setEnd({1, 1, 0});
    for (Record *r : std::initializer_list<Record *>{record, &layer, &l}) {
      Dictionary &x = d.extensionDictionary(*r);
      XRecord &xr = d.setXRecord(x, "AcDbBlockRepBTag", {{1, "kept"}});
      owned.insert(owned.end(), {x.handle(), xr.handle()});
    }
    // An image in the block, as the image command attaches one.
    d.declareImageClasses();
    Record &def = DefinitionFor(d, "tiny.png", QSize(4, 2));
    Entity &image = AddImage(d, def, {0, 0, 0}, 1, 0, QSize(4, 2), &b.entities);
    defHandle = def.handle();
    imageReactor = parseHandle(image.str(360));
    owned.push_back(imageReactor);
    d.save(src);
  }
  test::expectEzdxfMendsNothing(src);

  Application app;
  app.Start();
  Document *doc = app.GetDocuments().Open(src.string()).value;
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->PurgeAll());
  Drawing &d = doc->drawing();
  EXPECT_EQ(d.block("Section Callout 1"), nullptr);
  EXPECT_EQ(d.layer("A-ANNO-UNUSED"), nullptr);
  for (std::uint64_t h : owned) EXPECT_EQ(d.handleToObject(h), nullptr) << handleText(h);
  Record *def = d.handleToObject(defHandle);
  ASSERT_NE(def, nullptr);  // the image dictionary still holds it
  const std::vector<std::uint64_t> reactors = def->reactors();
  EXPECT_EQ(std::count(reactors.begin(), reactors.end(), imageReactor), 0);
  const fs::path out = tempDir() / "purge_owned_saved.dxf";
  ASSERT_TRUE(doc->SaveAs(out.string()));
  test::expectEzdxfMendsNothing(out);
}

// An entity put in another's place keeps what the new one still owns and
// lets the rest go; erasing it then takes its extension dictionary along.
TEST(DxfHandles, ARecordReplacedTakesWhatTheNewOneNoLongerOwns) {
  Drawing d;
  Line &l = d.add<Line>("LINE");
  l.setEnd({1, 0, 0});
  Dictionary &x = d.extensionDictionary(l);
  const std::uint64_t dict = x.handle(), xrec = d.setXRecord(x, "K", {{1, "v"}}).handle();

  // A copy of its groups keeps the dictionary.
  Entity *kept = d.replace(l, std::unique_ptr<Entity>(static_cast<Entity *>(
                                  makeRecord(std::as_const(l).pairs(), RecordPlace::Entity)
                                      .release())));
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(d.handleToObject(dict), nullptr);
  EXPECT_EQ(d.dictionary(dict)->ownerHandle(), kept->handle());

  // A new line without it lets it go.
  Entity *plain = d.replace(*kept, makeEntity("LINE", d.version()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(d.handleToObject(dict), nullptr);
  EXPECT_EQ(d.handleToObject(xrec), nullptr);
  const fs::path out = tempDir() / "replaced.dxf";
  d.save(out);
  test::expectEzdxfMendsNothing(out);
}

}  // namespace
}  // namespace varnoth::cad
