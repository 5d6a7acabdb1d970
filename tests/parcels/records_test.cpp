/*
 * Checks the parcel record helpers against the drawing ParcelHost builds. It covers the group
 * codes of a fresh record and the note texts derived from a number or a land use. It reads CASS
 * codes and records that are complete, short, missing or preceded by another application's data.
 * It covers writing back while keeping foreign data, refusing a write that names an unregistered
 * application, and the note record's round trip. The last test also finds a parcel's boundary and
 * three notes from one scripted pick.
 */
#include <gtest/gtest.h>

#include "cad/automation/xdata.h"
#include "parcel_host.h"
#include "parcels/parcels.h"

namespace varnoth::parcels {
namespace {

using test::ParcelHost;
using test::ParcelValues;

TEST(ParcelRecord, FreshRecordHasTheSixtyNineGroupCodes) {
  auto v = ParcelValues("010200037");
  v[64] = "12.5平方米";
  v[66] = "";
  const cad::XItems items = BuildParcelXData(v);
  ASSERT_EQ(items.size(), 69u);
  // Item 0 and every odd item from 5 to 67 are application names (1001). Items 64, 66 and 68 are
  // reals (1040), and the rest are strings, so items 1 to 4 are strings and item 8 is a string
  // while item 7 is a name.
  for (int i = 0; i < 69; ++i) {
    int want = 1000;
    if (i == 0 || (i >= 5 && i % 2 == 1)) want = 1001;
    if (i == 64 || i == 66 || i == 68) want = 1040;
    EXPECT_EQ(items[i].code, want) << "item " << i;
  }
  EXPECT_EQ(cad::VariantText(items[0].value), "SOUTH");
  EXPECT_EQ(cad::VariantText(items[1].value), "300000");
  EXPECT_EQ(cad::VariantText(items[5].value), "QHDM");
  EXPECT_EQ(cad::VariantText(items[6].value), "B");  // the grade upper-cased
  EXPECT_EQ(cad::VariantText(items[67].value), "SBDJ");
  // The area text "12.5平方米" becomes the real 12.5, and the empty item 66 becomes 0.0.
  EXPECT_EQ(items[64].value, cad::Variant(12.5));
  EXPECT_EQ(items[66].value, cad::Variant(0.0));
}

TEST(ParcelRecord, NoteTexts) {
  struct Case {
    const char *in, *number;
  };
  // A nine-digit all-digit number gives its parcel part without leading zeros (010200037 → 37,
  // 000000000 → 0). Numbers with a letter, other lengths or non-ASCII digits come back unchanged.
  for (const Case &c :
       {Case{"010200037", "37"}, Case{"000000000", "0"}, Case{"0102000A7", "0102000A7"},
        Case{"12", "12"}, Case{"", ""}, Case{"01020一二三四五", "01020一二三四五"}})
    EXPECT_EQ(NumberNoteText(c.in), c.number) << c.in;
  struct Land {
    const char *in, *note;
  };
  // The note takes the leading digits padded to three (71 → 071, 7 → 007), and text without digits
  // is kept as it is.
  for (const Land &c : {Land{"071城镇住宅用地", "071"}, Land{"71", "071"}, Land{"071", "071"},
                        Land{"7", "007"}, Land{"ab", "ab"}})
    EXPECT_EQ(LandUseNoteText(c.in), c.note) << c.in;
}

TEST(ParcelRecord, CassCodeAndMissingData) {
  ParcelHost h;
  EXPECT_EQ(GetCassCode(h.grouped[0]), "300000");
  EXPECT_EQ(GetCassCode(h.notes[0][0]), "302002");
  EXPECT_EQ(GetCassCode(h.noRecord), "");
  cad::EntityRef bare = h.Text("x", 0, 0, "jzd");
  bare.SetXData({{1001, std::string("SOUTH")}});
  EXPECT_EQ(GetCassCode(bare), "");  // only the application name
  const ParcelXData none = ReadParcelXData(h.noRecord);
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.text(kItemNumber), "");
  EXPECT_FALSE(ReadParcelNote(h.noRecord));
  const ParcelXData shortOne = ReadParcelXData(h.shortRecord);
  // Build cut this record to 11 items, so the number at its index is still there while later
  // indexes are past the end.
  EXPECT_EQ(shortOne.size(), 11);
  EXPECT_EQ(shortOne.text(kItemNumber), "010200041");
  EXPECT_EQ(shortOne.text(kItemEast), "");  // missing reads empty
}

// Data of another application ahead of the record shift nothing: positions
// count from the record's "SOUTH" item, and a writer leaves the other
// application's data as they were.
TEST(ParcelRecord, OtherApplicationAheadOfTheRecord) {
  ParcelHost h;
  ParcelXData r = ReadParcelXData(h.otherFirst);
  // The two OTHER items come first, so the record starts at 2.
  EXPECT_EQ(r.start, 2u);
  EXPECT_EQ(r.size(), 69);
  EXPECT_EQ(r.text(kItemNumber), "010200043");
  EXPECT_EQ(GetCassCode(h.otherFirst), "300000");
  r.setText(kItemEast, "新东至");
  ASSERT_TRUE(WriteParcelXData(h.otherFirst, r));
  const cad::XItems after = h.otherFirst.GetXData().value;
  // The 2 foreign items plus the 69 of the record.
  ASSERT_EQ(after.size(), 71u);
  EXPECT_EQ(cad::VariantText(after[0].value), "OTHER");
  EXPECT_EQ(cad::VariantText(after[1].value), "其他程序");
  // Offsets count from start: the East value sits at 2 + 26, and its name item just before it
  // keeps "DONGZHI".
  EXPECT_EQ(cad::VariantText(after[2 + 26].value), "新东至");
  EXPECT_EQ(cad::VariantText(after[2 + 25].value), "DONGZHI");
}

TEST(ParcelRecord, UnregisteredApplicationWritesNothing) {
  ParcelHost h;
  ParcelXData r = ReadParcelXData(h.grouped[0]);
  // Item 5 holds an application name, here replaced by one that was never registered, so the write
  // fails and reports that name.
  r.items[5].value = std::string("NOTREG");
  r.setText(kItemEast, "x");
  std::string missing;
  EXPECT_FALSE(WriteParcelXData(h.grouped[0], r, &missing));
  EXPECT_EQ(missing, "NOTREG");
  // "路" is the East value from ParcelValues, which shows the failed write changed nothing.
  EXPECT_EQ(ReadParcelXData(h.grouped[0]).text(kItemEast), "路");
}

TEST(ParcelRecord, NoteRecordRoundTripAndMembersFromOnePick) {
  ParcelHost h;
  EXPECT_FALSE(h.noRecord.HasExtensionDictionary());
  ASSERT_TRUE(WriteParcelNote(h.noRecord, {"附记\r\n第二行", "", "12"}));
  const auto note = ReadParcelNote(h.noRecord);
  ASSERT_TRUE(note);
  EXPECT_EQ((*note)[0], "附记\r\n第二行");
  EXPECT_EQ((*note)[2], "12");
  ASSERT_TRUE(WriteParcelNote(h.noRecord, {"a", "b", "c"}));  // replaces
  EXPECT_EQ((*ReadParcelNote(h.noRecord))[0], "a");

  // PICKSTYLE 1: a pick on the boundary brings the group.
  h.doc->SetVariable("PICKSTYLE", 1L);
  cad::SelectionSet *ss = h.doc->GetSelectionSets().Add("t").value;
  // The queued selection is what SelectOnScreen receives, and PICKSTYLE 1 widens the pick to the
  // whole group.
  h.Select({h.grouped[1].handleValue()});
  ss->SelectOnScreen();
  const ParcelMembers m = FindParcelMembers(ss->Items());
  EXPECT_EQ(m.boundary, h.grouped[1]);
  EXPECT_EQ(m.numberNote, h.notes[1][0]);
  EXPECT_EQ(m.landUseNote, h.notes[1][1]);
  EXPECT_EQ(m.ownerNote, h.notes[1][2]);
}

}  // namespace
}  // namespace varnoth::parcels
