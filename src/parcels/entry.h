#pragma once

// The parcel attribute entry (the window CASSDJ) without its widgets: the
// fields in tab order with the record items they stand for, and the
// loading, the pick labels, "确定" and "取消" over a state object.

#include <string>
#include <string_view>
#include <vector>

#include "cad/automation/session.h"

namespace varnoth::parcels {

enum class FieldKind { Text, List, Memo, ReadOnly };

struct EntryField {
  std::string_view caption;  // "宗地号：" (the note boxes have none)
  FieldKind kind;
  int item;  // index in the record, -1 when not an item
  int note;  // index in the note record, -1 when not a note
  std::string_view initial;
  std::vector<std::string_view> list;  // choices of a list field
  bool pick = false;                   // the caption picks a text in the drawing
};

// The fields in tab order ("确定" stands between the note box and the
// boundary-line box, "取消" last).
const std::vector<EntryField> &EntryFields();
// The index of a field by caption (the first of equal captions) or by item.
int FieldOfItem(int item);
int FieldOfNote(int note);
inline constexpr int kFieldNumber = 0, kFieldOwner = 1, kFieldLandUse = 2, kFieldArea = 38;
int RegisterDateField();
int ReviewDateField();
int UseAreaField();

struct EntryState {
  std::vector<std::string> values;                           // by field
  std::string boundary, numberNote, landUseNote, ownerNote;  // handles ("" when not picked)
  std::string status = "扩展字典：无";
  std::string difference = "差值";
  EntryState();
  // Refreshes the difference label (after a note box changed).
  void noteChanged();
};

// Loading: the pick of the parcel and its record into the fields.
void CassdjLoad(Session &s, EntryState &state);
// "确定": true when the record was written and the window is to close.
bool CassdjConfirm(Session &s, EntryState &state);
// "取消".
void CassdjCancel(Session &s);
// A click on a pick label of the field.
void CassdjPick(Session &s, EntryState &state, int field);
// Enter in 登记日期: copies it into 审核日期 (asking first when that holds
// something); true when copied, `asked` set when the question was asked.
bool CassdjCopyDate(Session &s, EntryState &state, bool *asked);

}  // namespace varnoth::parcels
