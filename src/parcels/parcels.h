#pragma once

// Cadastral parcels in the drawing: the feature-code tag, the parcel
// attribute record (extended data of the boundary, 69 items read by
// position), the note record (the "CASSDJ" xrecord of the boundary's
// extension dictionary) and the three note texts grouped with the boundary.
// This is the one way in which parcel data are read and written; the
// boundary-point commands use it too.
//
// Positions are counted from the record's own "SOUTH" item, so that data of
// another application stored ahead of the record shift nothing (a record
// written first, as CASS writes it, has the same positions either way).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/automation/host.h"

namespace varnoth::parcels {

// Item indexes of the record.
enum ParcelItem : int {
  kItemApp = 0,            // "SOUTH"
  kItemCode = 1,           // "300000"
  kItemNumber = 2,         // ParcelNumber
  kItemOwner = 3,          // 权利人
  kItemLandUse = 4,        // 土地利用类别
  kItemGrade = 6,          // QHDM, boundary-point grade
  kItemEast = 26,          // DONGZHI
  kItemSouth = 28,         // NANZHI
  kItemWest = 30,          // XIZHI
  kItemNorth = 32,         // BEIZHI
  kItemUse = 36,           // PZTDYT, approved use
  kItemPreNumber = 42,     // YBDJH
  kItemCertificate = 44,   // TDZH
  kItemReviewDate = 46,    // SHRQ
  kItemRegisterDate = 48,  // DJRQ
  kItemEndDate = 50,       // ZZRQ
  kItemSheet = 62,         // TUFU
  kItemLast = 68,
};
inline constexpr int kParcelItems = 69;

inline constexpr std::string_view kBoundaryCode = "300000";
inline constexpr std::string_view kNumberNoteCode = "302002";
inline constexpr std::string_view kLandUseNoteCode = "302003";
inline constexpr std::string_view kOwnerNoteCode = "302004";
inline constexpr std::string_view kParcelLayer = "jzd";
inline constexpr std::string_view kNoteKey = "CASSDJ";

// The 32 keys of the record, key k at index 5 + 2k.
const std::array<std::string_view, 32> &ParcelKeys();
// The 57 land-use classes of the entry list, code and name ("071城镇住宅用地").
const std::vector<std::string> &LandUseClassList();

// Where the record begins in a list of extended data: the first item 1001
// naming "SOUTH" (any case); 0 when there is none.
std::size_t RecordStart(const cad::XItems &items);

// The extended data of an entity seen as a parcel record.
struct ParcelXData {
  cad::XItems items;      // the whole extended data, every application, as stored
  std::size_t start = 0;  // the record's first item in `items`

  // Items of the record (from its "SOUTH" item to the end).
  int size() const { return static_cast<int>(items.size() - std::min(start, items.size())); }
  bool empty() const { return size() == 0; }
  bool has(int i) const { return i >= 0 && i < size(); }
  // The value at index i as text (reals in the plain number text); "" when missing.
  std::string text(int i) const;
  // The value as text without blanks at either end.
  std::string trimmed(int i) const;
  // Replaces a text value that the record has (a missing item stays missing).
  void setText(int i, const std::string &value);
  // The record's own items (from the "SOUTH" item on), as written back.
  cad::XItems record() const;
};

// The feature code: the item after the "SOUTH" item (index 1 of the whole
// data when there is none); "" when the entity has no such item.
std::string GetCassCode(const cad::EntityRef &e);
std::string CassCodeOf(const cad::XItems &items);

ParcelXData ReadParcelXData(const cad::EntityRef &boundary);
// Writes the record's items back (other applications' data stay as they
// are). Fails, writing nothing, when an application it names is not
// registered in the drawing: `missing` then receives the first such name.
cad::Status WriteParcelXData(cad::EntityRef &boundary, const ParcelXData &record,
                             std::string *missing = nullptr);
// The applications that the items name and the drawing has not registered.
std::vector<std::string> UnregisteredApplications(cad::Document &doc, const cad::XItems &items);

// The note record: note, boundary-line kind and position, use-right area.
using ParcelNote = std::array<std::string, 3>;
std::optional<ParcelNote> ReadParcelNote(const cad::EntityRef &boundary);
cad::Status WriteParcelNote(cad::EntityRef &boundary, const ParcelNote &note);

// A fresh 69-item record from the values at the value indexes (2, 3, 4 and
// 6, 8, … 68; the other entries are not used): item 6 upper-cased, items 64,
// 66 and 68 the leading numbers of their texts.
cad::XItems BuildParcelXData(const std::array<std::string, kParcelItems> &values);

// The note texts: the serial of the number as a whole number (unchanged when
// its last five characters are not all digits), the three-digit land-use code.
std::string NumberNoteText(std::string_view number);
std::string LandUseNoteText(std::string_view landUse);

// The members of a parcel among selected entities, by feature code, the last
// of a kind winning.
struct ParcelMembers {
  cad::EntityRef boundary, numberNote, landUseNote, ownerNote;
};
ParcelMembers FindParcelMembers(const std::vector<cad::EntityRef> &selected);

}  // namespace varnoth::parcels
