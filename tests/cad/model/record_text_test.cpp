// Records read from a file keep its text and read their groups on first use:
// what they report meanwhile, and what becomes of that text when a record
// leaves its drawing, changes or is taken back by undo.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cad/model/drawing.h"
#include "cad/model/dxf_reader.h"
#include "cad/model/dxf_writer.h"
#include "cad/model/undo.h"

namespace varnoth::cad {
namespace {

// A drawing of lines and texts as written; the record of the line at
// `oddLine` gets padding of its own, so that only its text can give it back.
std::string drawingText(int entities, int oddLine = -1, const std::string &layer = "ZD") {
  Drawing d;
  d.addLayer(layer);
  for (int i = 0; i < entities; ++i) {
    if (i % 2 == 0) {
      d.add<Line>("LINE").setEnd({static_cast<double>(i), 1, 0});
    } else {
      auto &t = d.add<Text>("TEXT");
      t.setText("宗地" + std::to_string(i));
      t.setLayer(layer);
    }
  }
  std::string text = writeDxf(d);
  if (oddLine >= 0) {
    const std::string end = "\r\n 11\r\n" + std::to_string(oddLine) + "\r\n";
    const size_t at = text.find(end);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, 7, "\r\n11\r\n");
  }
  return text;
}

TEST(RecordText, TheTypeIsKnownWithoutTheGroupsOnEveryThread) {
  const std::string text = drawingText(400);
  auto d = Drawing::readFromMemory(text, "types.dxf");
  const EntityList &ms = d->modelSpace();
  ASSERT_EQ(ms.size(), 400u);
  for (size_t i = 0; i < ms.size(); ++i) {
    EXPECT_EQ(ms.at(i).type(), i % 2 == 0 ? "LINE" : "TEXT");
    EXPECT_TRUE(ms.at(i).groupsUnread());
  }
  // Types and groups asked for on several threads at once, each record read once.
  std::vector<std::string> seen[4];
  {
    std::vector<std::jthread> threads;
    for (auto &s : seen)
      threads.emplace_back([&ms, &s] {
        for (const auto &e : ms) s.push_back(e->type() + " " + e->layer());
      });
  }
  for (const auto &s : seen) {
    ASSERT_EQ(s.size(), ms.size());
    EXPECT_EQ(s[0], "LINE 0");
    EXPECT_EQ(s[1], "TEXT ZD");
  }
  // Let go and read again, the same groups.
  const Entity &t = ms.at(1);
  const Pairs groups = t.pairs();
  EXPECT_FALSE(t.groupsUnread());
  EXPECT_TRUE(t.forgetGroups());
  EXPECT_TRUE(t.groupsUnread());
  EXPECT_EQ(t.type(), "TEXT");
  EXPECT_TRUE(t.groupsUnread());
  EXPECT_EQ(t.pairs(), groups);
  EXPECT_EQ(writeDxf(*d), text);
}

TEST(RecordText, APolylineOutlineReadsFromTheTextAsFromTheGroups) {
  // A closed polyline with widths, a bulge, an elevation, reactors and
  // extended data, written; then its text as other programs write it.
  Drawing d;
  d.registerApp("SOUTH");
  auto &p = d.add<LwPolyline>("LWPOLYLINE");
  p.setVertices({{0, 0, 0.5, 1, 0.25}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, -1}});
  p.setClosed(true);
  p.setElevation(3.5);
  p.addReactor(0x2F);
  p.setXData("SOUTH", {{1000, "141101"}, {1010, "5"}, {1020, "6"}, {1030, "0"}});
  const std::string written = writeDxf(d);
  const std::string marker = "100\r\nAcDbPolyline\r\n";
  ASSERT_NE(written.find(marker), std::string::npos);
  struct Case {
    std::string name, from, to;
    bool keptUnread;
  };
  const std::vector<Case> cases = {
      {"as written", "", "", true},
      {"an application's 102 group holding a 10 group", marker,
       marker + "102\r\n{SOUTH\r\n 10\r\n99\r\n102\r\n}\r\n", true},
      {"a 102 group whose name is escaped (read from the groups)", marker,
       marker + "102\r\n{\\U+5B97\r\n 10\r\n99\r\n102\r\n}\r\n", false},
      {"codes padded otherwise", " 20\r\n", "20  \r\n", true},
      {"line ends without CR", "\r\n", "\n", true},
  };
  for (const Case &c : cases) {
    std::string text = written;
    if (c.to == "\n") {
      for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
    } else if (!c.from.empty()) {
      text.replace(text.find(c.from, text.find(marker)), c.from.size(), c.to);
    }
    auto read = Drawing::readFromMemory(text, "outline.dxf");
    const auto &e = static_cast<const LwPolyline &>(read->modelSpace().at(0));
    ASSERT_TRUE(e.groupsUnread()) << c.name;
    const LwPolyline::Outline fromText = e.outline();
    const std::vector<LwVertex> vertices = e.vertices();
    EXPECT_EQ(e.groupsUnread(), c.keptUnread) << c.name;
    e.pairs();  // the groups read
    EXPECT_FALSE(e.groupsUnread()) << c.name;
    const LwPolyline::Outline fromGroups = e.outline();
    EXPECT_EQ(fromText.vertices, p.vertices()) << c.name;
    EXPECT_EQ(fromGroups.vertices, p.vertices()) << c.name;
    EXPECT_EQ(vertices, p.vertices()) << c.name;
    EXPECT_TRUE(fromText.closed && fromGroups.closed) << c.name;
    EXPECT_EQ(fromText.elevation, 3.5) << c.name;
    EXPECT_EQ(fromGroups.elevation, 3.5) << c.name;
    EXPECT_EQ(writeDxf(*read), text) << c.name;
  }
}

TEST(RecordText, RecordsOfManyTypesKeepTheirTypes) {
  // More types than a record can number: the later ones keep their type as a group.
  std::string body;
  for (int i = 0; i < 300; ++i)
    body += "  0\r\nKIND" + std::to_string(i) + "\r\n  5\r\n" + handleText(0x100 + i) +
            "\r\n  8\r\n0\r\n";
  const std::string text =
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + body + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  auto d = Drawing::readFromMemory(text, "kinds.dxf");
  ASSERT_EQ(d->modelSpace().size(), 300u);
  for (int i = 0; i < 300; ++i) {
    const Entity &e = d->modelSpace().at(static_cast<size_t>(i));
    EXPECT_EQ(e.type(), "KIND" + std::to_string(i));
    EXPECT_EQ(e.handle(), static_cast<std::uint64_t>(0x100 + i));
    EXPECT_EQ(e.pairs().at(0).value, "KIND" + std::to_string(i));
    EXPECT_TRUE(e.forgetGroups());
    EXPECT_EQ(e.type(), "KIND" + std::to_string(i));
  }
  EXPECT_EQ(writeDxf(*d), text);
}

TEST(RecordText, RecordsNeverReadComeBackAsReadThroughUndo) {
  // Erased, and changed, before their groups were ever read; one of them
  // with padding of its own.
  const std::string text = drawingText(40, 10);
  auto d = Drawing::readFromMemory(text, "undo.dxf");
  d->journal().setRecording(true);
  const Entity &odd = d->modelSpace().at(10);
  const Entity &plain = d->modelSpace().at(11);
  Entity &changed = d->modelSpace().at(12);
  ASSERT_TRUE(odd.groupsUnread() && plain.groupsUnread() && changed.groupsUnread());
  const std::uint64_t oddHandle = odd.handle(), plainHandle = plain.handle();
  d->journal().beginStep("ERASE");
  EXPECT_TRUE(d->erase(odd));
  EXPECT_TRUE(d->erase(plain));
  changed.setLayer("NEW");
  d->journal().endStep();
  EXPECT_EQ(d->handleToObject(oddHandle), nullptr);
  const std::string oddText = "\r\n11\r\n10\r\n";
  ASSERT_EQ(text.find(oddText), text.rfind(oddText));
  ASSERT_NE(text.find(oddText), std::string::npos);
  EXPECT_EQ(writeDxf(*d).find(oddText), std::string::npos);
  EXPECT_EQ(d->journal().undo(1), 1u);
  ASSERT_NE(d->handleToObject(oddHandle), nullptr);
  EXPECT_EQ(d->handleToObject(oddHandle)->type(), "LINE");
  EXPECT_EQ(d->handleToObject(plainHandle)->str(1), "宗地11");
  EXPECT_EQ(d->modelSpace().at(12).layer(), "0");
  EXPECT_EQ(writeDxf(*d), text);
  // Once every record is read and the file's text let go, still the same.
  d->readAllGroups();
  EXPECT_EQ(writeDxf(*d), text);
}

// A command that changes every record of a drawing read from its text: the
// records changed long enough before keep their groups as the text writing
// them gives (their texts' Chinese in the file's code page), read again
// when asked for; the drawing saves, undoes and lets go of the file as one
// that held every group would.
TEST(RecordText, RecordsChangedLongAgoKeepTheirGroupsAsText) {
  constexpr int kEntities = 20000;
  const std::string text = drawingText(kEntities);
  auto d = Drawing::readFromMemory(text, "change.dxf");
  d->setHeldChanges(1024);
  // The same changes in a drawing that holds every group: what saving must give.
  auto held = Drawing::readFromMemory(text, "held.dxf");
  held->readAllGroups();
  d->journal().setRecording(true);
  d->journal().beginStep("CHANGE");
  for (int i = 0; i < kEntities; ++i) {
    Entity &e = d->modelSpace().at(i);
    Entity &h = held->modelSpace().at(i);
    for (Entity *x : {&e, &h}) {
      x->setColor(i % 7 + 1);
      if (i % 3 == 0) x->setLayer("地类" + std::to_string(i % 5));
    }
  }
  // So already within the step: the command never holds the groups of all.
  int groupsHeld = 0;
  for (const auto &e : d->modelSpace()) groupsHeld += e->groupsUnread() ? 0 : 1;
  EXPECT_LE(groupsHeld, 1024 + 1024 / 2 + 1);
  d->journal().endStep();
  EXPECT_TRUE(d->modelSpace().at(0).groupsUnread());
  EXPECT_FALSE(d->modelSpace().at(kEntities - 1).groupsUnread());
  for (int i : {0, 3, 4, 5000, kEntities - 1}) {
    const Entity &e = d->modelSpace().at(i);
    EXPECT_EQ(e.color(), i % 7 + 1) << i;
    EXPECT_EQ(e.layer(), i % 3 == 0 ? "地类" + std::to_string(i % 5) : i % 2 ? "ZD" : "0") << i;
    if (i % 2) {
      EXPECT_EQ(e.str(1), "宗地" + std::to_string(i)) << i;
    }
    EXPECT_TRUE(e.pairs() == held->modelSpace().at(i).pairs()) << i;
  }
  // (The texts are compared whole: a difference shown line by line would take long.)
  EXPECT_TRUE(writeDxf(*d) == writeDxf(*held));
  EXPECT_EQ(d->journal().undo(1), 1u);
  EXPECT_TRUE(writeDxf(*d) == text);
  // Changed again, then every record read and the file's text let go.
  d->modelSpace().at(1).setColor(3);
  d->modelSpace().at(8).setColor(4);
  ASSERT_EQ(d->journal().undo(1), 1u);
  EXPECT_TRUE(writeDxf(*d) == text);
  d->journal().beginStep("CHANGE");
  for (int i = 0; i < kEntities; ++i) d->modelSpace().at(i).setColor(5);
  d->journal().endStep();
  d->readAllGroups();
  auto fresh = Drawing::readFromMemory(text, "fresh.dxf");
  for (int i = 0; i < kEntities; ++i) fresh->modelSpace().at(i).setColor(5);
  EXPECT_TRUE(writeDxf(*d) == writeDxf(*fresh));
  // An erased record that kept its groups as text takes them along.
  d->journal().beginStep("ERASE");
  const std::uint64_t first = d->modelSpace().at(0).handle();
  ASSERT_TRUE(d->erase(d->modelSpace().at(0)));
  d->journal().endStep();
  ASSERT_EQ(d->journal().undo(1), 1u);
  EXPECT_EQ(d->handleToObject(first)->str(62), "5");
}

// A name the file spells otherwise than this writer would (escaped, in small
// letters, as some writers spell it): each record changed goes to the file
// spelling it as the file does, whether it was turned back into text during
// the command or still holds its groups, so that the save does not hang on
// which records were let go.
TEST(RecordText, NamesGoBackAsTheFileSpellsThemWhicheverRecordsWereLetGo) {
  constexpr int kEntities = 6000;
  std::string text = drawingText(kEntities, -1, "宗地");
  const std::string gbk = "\r\n\xD7\xDA\xB5\xD8\r\n", spelt = "\r\n\\U+5b97\\U+5730\r\n";
  int names = 0;
  for (size_t at = text.find(gbk); at != std::string::npos; at = text.find(gbk, at + 1), ++names)
    text.replace(at, gbk.size(), spelt);
  ASSERT_EQ(names, kEntities / 2 + 1);  // the layer table's entry and every text's layer
  auto d = Drawing::readFromMemory(text, "spelt.dxf");
  d->setHeldChanges(1000);
  auto held = Drawing::readFromMemory(text, "held.dxf");
  held->readAllGroups();
  d->journal().setRecording(true);
  d->journal().beginStep("CHANGE");
  for (int i = 0; i < kEntities; ++i) {
    d->modelSpace().at(i).setColor(3);
    held->modelSpace().at(i).setColor(3);
  }
  d->journal().endStep();
  ASSERT_TRUE(d->modelSpace().at(1).groupsUnread());  // let go as text during the command
  EXPECT_EQ(d->modelSpace().at(1).layer(), "宗地");
  const std::string saved = writeDxf(*d);
  int savedNames = 0;
  for (size_t at = saved.find(spelt); at != std::string::npos; at = saved.find(spelt, at + 1))
    ++savedNames;
  EXPECT_EQ(savedNames, names);
  EXPECT_TRUE(saved == writeDxf(*held));
  EXPECT_EQ(d->journal().undo(1), 1u);
  EXPECT_TRUE(writeDxf(*d) == text);
}

// Of the records changed, those changed last keep their groups, up to the
// drawing's number, whatever came between: a record changed early and again
// late is among them; those changed before keep their groups as text, read
// again as they were. An ordinary drawing's changes all keep their groups.
TEST(RecordText, TheRecordsChangedLastKeepTheirGroups) {
  constexpr int kEntities = 6000;
  const std::string text = drawingText(kEntities);
  auto d = Drawing::readFromMemory(text, "change.dxf");
  d->setHeldChanges(1000);
  d->journal().setRecording(true);
  d->journal().beginStep("CHANGE");
  for (int i = 0; i < kEntities; ++i) d->modelSpace().at(i).setColor(i % 7 + 1);
  d->modelSpace().at(2).setColor(9);
  d->journal().endStep();
  int held = 0;
  for (int i = 0; i < kEntities; ++i) held += d->modelSpace().at(i).groupsUnread() ? 0 : 1;
  EXPECT_LE(held, 1000 + 1000 / 2 + 1);
  EXPECT_GE(held, 1000);
  EXPECT_FALSE(d->modelSpace().at(2).groupsUnread());
  EXPECT_FALSE(d->modelSpace().at(kEntities - 1).groupsUnread());
  EXPECT_TRUE(d->modelSpace().at(1).groupsUnread());
  EXPECT_EQ(d->modelSpace().at(1).color(), 2);
  EXPECT_EQ(d->modelSpace().at(2).color(), 9);

  // A new drawing of as many entities, added and changed: all keep their groups.
  Drawing made;
  made.journal().setRecording(true);
  made.journal().beginStep("PLOT");
  for (int i = 0; i < kEntities; ++i) made.add<Text>("TEXT").setText("站" + std::to_string(i));
  made.journal().endStep();
  made.settleChanges();
  for (const auto &e : made.modelSpace()) ASSERT_FALSE(e->groupsUnread());
}

// A drawing of few records keeps the groups of all it changed, however many
// changes came since; past that size only the records changed last keep theirs.
TEST(RecordText, ADrawingOfFewRecordsKeepsTheGroupsOfAllItChanged) {
  constexpr int kEntities = 3000;
  auto d = Drawing::readFromMemory(drawingText(kEntities), "few.dxf");
  const size_t records = d->modelSpace().size();
  d->setHeldChanges(500, records + 1000);
  d->journal().setRecording(true);
  for (int round = 0; round < 4; ++round) {
    d->journal().beginStep("CHANGE");
    for (int i = 0; i < kEntities; ++i) d->modelSpace().at(i).setColor(round + i % 7 + 1);
    d->journal().endStep();
  }
  d->settleChanges();
  for (int i = 0; i < kEntities; ++i) ASSERT_FALSE(d->modelSpace().at(i).groupsUnread()) << i;

  // Grown past the bound, the drawing lets the groups of the older changes go.
  d->journal().beginStep("ADD");
  for (int i = 0; i < 2000; ++i) d->add<Text>("TEXT").setText("平潭" + std::to_string(i));
  d->journal().endStep();
  d->settleChanges();
  int held = 0;
  for (const auto &e : d->modelSpace()) held += e->groupsUnread() ? 0 : 1;
  EXPECT_LE(held, 500 + 500 / 2 + 1);
  EXPECT_TRUE(d->modelSpace().at(0).groupsUnread());
  EXPECT_EQ(d->modelSpace().at(0).color(), 4);
  EXPECT_EQ(static_cast<const Text &>(d->modelSpace().at(kEntities + 1999)).text(), "平潭1999");
}

// The groups held for the records changed take no more than the drawing's
// bytes, however few the records: of a drawing of records with long extended
// data, those changed last keep their groups, the others are read again from
// their text as they were; the record changed last keeps its groups however
// large they are.
TEST(RecordText, TheGroupsHeldForChangesStayWithinTheirBytes) {
  constexpr int kEntities = 3000;
  Drawing made;
  made.registerApp("SOUTH");
  for (int i = 0; i < kEntities; ++i) {
    auto &l = made.add<Line>("LINE");
    l.setEnd({static_cast<double>(i), 1, 0});
    Pairs codes;
    for (int k = 0; k < 10; ++k)
      codes.push_back({1000, "地类" + std::to_string(i * 10 + k) + std::string(50, 'a' + k)});
    l.setXData("SOUTH", codes);
  }
  const std::string text = writeDxf(made);
  auto d = Drawing::readFromMemory(text, "large.dxf");
  auto held = Drawing::readFromMemory(text, "held.dxf");
  held->readAllGroups();
  const size_t one = held->modelSpace().at(0).heldBytes();
  ASSERT_GT(one, 10 * 50u);
  // Room for the groups of about 300 of them; the counts of records are not reached.
  const size_t bytes = 300 * one;
  d->setHeldChanges(kEntities * 2, kEntities * 4, bytes);
  d->journal().setRecording(true);
  d->journal().beginStep("CHANGE");
  for (int i = 0; i < kEntities; ++i) {
    d->settleChanges();
    d->modelSpace().at(i).setColor(i % 7 + 1);
    held->modelSpace().at(i).setColor(i % 7 + 1);
  }
  d->journal().endStep();
  size_t heldBytes = 0;
  for (const auto &e : d->modelSpace()) heldBytes += e->groupsUnread() ? 0 : e->heldBytes();
  EXPECT_LE(heldBytes, bytes + bytes / 2 + one);
  EXPECT_GE(heldBytes, bytes - one);
  EXPECT_TRUE(d->modelSpace().at(0).groupsUnread());
  EXPECT_FALSE(d->modelSpace().at(kEntities - 1).groupsUnread());
  for (int i : {0, 1, 1500, kEntities - 1}) {
    const Entity &e = d->modelSpace().at(i);
    EXPECT_EQ(e.color(), i % 7 + 1) << i;
    EXPECT_TRUE(e.xdata("SOUTH") == held->modelSpace().at(i).xdata("SOUTH")) << i;
  }
  EXPECT_TRUE(writeDxf(*d) == writeDxf(*held));

  // One record larger than the bound, changed last, keeps its groups; those
  // changed before it keep theirs as text.
  Pairs many;
  for (int k = 0; k < 8000; ++k) many.push_back({1000, "平潭" + std::string(60, 'z')});
  d->journal().beginStep("CHANGE");
  for (auto *x : {d.get(), held.get()}) {
    x->modelSpace().at(7).setXData("SOUTH", many);
    x->modelSpace().at(8).setColor(3);
    x->modelSpace().at(7).setColor(2);
  }
  d->journal().endStep();
  ASSERT_GT(d->modelSpace().at(7).heldBytes(), bytes);
  EXPECT_FALSE(d->modelSpace().at(7).groupsUnread());
  EXPECT_TRUE(d->modelSpace().at(8).groupsUnread());
  EXPECT_TRUE(d->modelSpace().at(kEntities - 1).groupsUnread());
  EXPECT_TRUE(writeDxf(*d) == writeDxf(*held));
}

// A record's text stands for its groups only where reading it gives exactly
// them and writing them gives it again; the check made as the text is read
// agrees with reading the groups whole.
TEST(RecordText, ATextStandsForGroupsOnlyWhenItReadsBackAsThem) {
  DxfFileText file;
  file.codePage = "ANSI_936";
  const Drawing d;
  const Pairs groups{{0, "TEXT"}, {5, "2A"}, {8, "路"}, {10, "1.5"}, {1, "站3 平潭"}};
  const std::string sound = writeDxfGroups(d, groups);
  auto replaced = [&](std::string from, const std::string &to) {
    std::string t = sound;
    for (size_t at = 0; (at = t.find(from, at)) != std::string::npos; at += to.size())
      t.replace(at, from.size(), to);
    return t;
  };
  Pairs otherLayer = groups, fewer = groups, notANumber = groups;
  otherLayer[2].value = "平潭";
  fewer.pop_back();
  notANumber[3].value = "abc";
  struct Case {
    const char *what;
    std::string text;
    const Pairs &groups;
    bool stands;
  };
  const Case cases[] = {
      {"as written", sound, groups, true},
      {"another value", sound, otherLayer, false},
      {"a group more in the text", sound + " 62\r\n3\r\n", groups, false},
      {"a group fewer in the text", writeDxfGroups(d, fewer), groups, false},
      {"a group fewer in the groups", sound, fewer, false},
      {"a code not as written", replaced("  8\r\n", "8\r\n"), groups, false},
      {"lines ended by LF alone", replaced("\r\n", "\n"), groups, false},
      {"a number that is none", writeDxfGroups(d, notANumber), notANumber, false},
      {"a comment", sound + "999\r\nnote\r\n", groups, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bool differs = true;
    const bool whole = readDxfRecord(file, c.text, &differs) == c.groups && !differs;
    EXPECT_EQ(dxfRecordReadsAs(file, c.text, c.groups), c.stands);
    EXPECT_EQ(whole, c.stands);
  }
}

TEST(RecordText, AnErasedRecordKeepsItsTextWhenTheDrawingLetsGoOfTheFile) {
  const std::string text = drawingText(20, 4);
  auto d = Drawing::readFromMemory(text, "first.dxf");
  d->journal().setRecording(true);
  d->journal().beginStep("ERASE");
  ASSERT_TRUE(d->erase(d->modelSpace().at(4)));
  d->journal().endStep();
  d->readAllGroups();  // the file's text goes
  // and its memory is given to others (any record still pointing there would show it).
  const std::vector<std::string> others(8, std::string(text.size(), 'x'));
  EXPECT_EQ(d->journal().undo(1), 1u);
  EXPECT_EQ(d->modelSpace().at(4).str(11), "4");
  EXPECT_EQ(writeDxf(*d), text);
}

TEST(RecordText, ALargeDrawingReadInPartsGivesRepeatedHandlesAnewInFileOrder) {
  // Large enough to be read in parts on several cores; entities 25 000 and
  // 29 000 repeat the handle of entity 100, entity 27 000 that of 28 000.
  Drawing d;
  for (int i = 0; i < 30000; ++i) d.add<Line>("LINE").setEnd({static_cast<double>(i), 1, 0});
  std::string text = writeDxf(d);
  auto handleOf = [&d](size_t i) { return d.modelSpace().at(i).handleText(); };
  auto repeat = [&text](const std::string &from, const std::string &to) {
    const std::string was = "\r\nLINE\r\n  5\r\n" + from + "\r\n";
    const size_t at = text.find(was);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, was.size(), "\r\nLINE\r\n  5\r\n" + to + "\r\n");
  };
  const std::string first = handleOf(100), later = handleOf(28000);
  repeat(handleOf(25000), first);
  repeat(handleOf(29000), first);
  repeat(handleOf(27000), later);
  auto r = Drawing::readFromMemory(text, "repeated.dxf");
  const EntityList &ms = r->modelSpace();
  ASSERT_EQ(ms.size(), 30000u);
  EXPECT_EQ(ms.at(100).handleText(), first);
  EXPECT_EQ(ms.at(27000).handleText(), later);
  // The records met later get new handles past every other, in file order.
  const std::uint64_t a = ms.at(25000).handle(), b = ms.at(28000).handle(),
                      c = ms.at(29000).handle();
  EXPECT_GT(a, parseHandle(handleOf(29999)));
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  for (const auto &e : ms) ASSERT_EQ(r->handleToObject(e->handle()), e.get());
  EXPECT_EQ(r->loadNotes().size(), 1u);
}

}  // namespace
}  // namespace varnoth::cad
