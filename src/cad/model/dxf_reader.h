#pragma once

// Reading ASCII DXF files (R12 to R2018) into a Drawing. Binary DXF and DWG
// files are refused with a message naming the file; a damaged file gives a
// message with the line number. Errors are thrown as DxfError.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cad/model/drawing.h"

namespace varnoth::cad {

// The text of a DXF file, which the entities read from it keep while they
// live: their groups are read from it when first asked for (a drawing that
// is opened and saved never needs most of them), and an unchanged entity is
// written back from it.
struct DxfFileText {
  // The file's bytes; not set to zero first, as a large file is read
  // straight into them. They go once no record keeps its text in them.
  mutable std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view bytes() const { return data ? std::string_view(data.get(), size) : ""; }
  // How many records keep their text in the bytes, once the file is read;
  // each lets go of them when it no longer does (Record::dropSourceText), the
  // last one letting go of the bytes themselves: a command that changes
  // every record of a large drawing does not keep its file's text as well.
  mutable std::atomic<std::size_t> users{0};
  void letGo() const {
    if (users.fetch_sub(1, std::memory_order_acq_rel) == 1) data.reset();
  }
  void assign(std::string_view text) {
    data = std::make_unique_for_overwrite<char[]>(text.size());
    std::memcpy(data.get(), text.data(), text.size());
    size = text.size();
  }
  std::string name;
  std::string codePage;
  bool utf8 = false;
  size_t codeWidth = 3;
  size_t eolCr = 1;
};

// The groups of one record's text of the file; with `differs`, whether
// writing them gives other text.
Pairs readDxfRecord(const DxfFileText &file, std::string_view text, bool *differs);
// Whether one record's text of the file reads as exactly `pairs` and writing
// them gives that text again: readDxfRecord's answer, found without keeping
// the groups read.
bool dxfRecordReadsAs(const DxfFileText &file, std::string_view text, const Pairs &pairs);
// Whether the text the writer made of `pairs` (writeDxfGroups: names spelt as
// the file spells them, which may be unlike the writer's own spelling) reads
// as exactly `pairs`.
bool dxfWrittenTextReadsAs(const DxfFileText &file, std::string_view text, const Pairs &pairs);
// The groups of one record's text of the file as they stand in it (values not
// decoded), into `out`; false when the text cannot be read.
bool scanDxfRecord(const DxfFileText &file, std::string_view text, std::vector<TextPair> &out);
// Changes an entity whose groups are still only a text as the drawing's
// writer writes it (a record of a drawing read and not looked at since, or
// one changed long before): `change` is made on a copy read from that text,
// apart from the drawing, and the entity keeps the text the writer gives for
// the copy's groups, unread, as a record changed long before keeps its
// groups (Drawing::settleChanges). The undo journal saves its state first,
// as for any change. False, the entity left as it was, where its groups
// are read, its text is not as the writer writes it or is large, it has
// sub-entities, its drawing is an R12 one, or `change` fails: the caller then
// changes the entity itself.
bool changeEntityAsText(Entity &e, const std::function<bool(Entity &)> &change);

// A file's name as the drawing's messages quote it: between “”, whole,
// its characters shown as a refusal shows a word of the file (each that a
// message cannot show as itself, and each byte that is no UTF-8, as "?").
std::string quoteName(std::string_view name);
// The refusal of a damaged file, naming it (when a name is given), the line
// and what stands there.
DxfError damagedDxf(const std::string &name, long line, const std::string &what);
// What a line where a group code belongs holds when it is none: its start,
// read as the file's names are when it holds other than ASCII (`codec`).
class DxfTextCodec;
std::string notAGroupCode(std::string_view line, const DxfTextCodec *codec = nullptr);

std::unique_ptr<Drawing> readDxf(const std::filesystem::path &path,
                                 Drawing::Groups groups = Drawing::Groups::OnFirstUse);
// The bytes of the file `path` as readDxf reads them: as many as it holds
// when it is opened (a file that grows meanwhile is read no further).
// FileError when it cannot be opened, DxfError when it cannot be read.
std::shared_ptr<DxfFileText> readDxfText(const std::filesystem::path &path);
std::unique_ptr<Drawing> readDxf(std::string_view bytes, const std::string &name);

// Lets go of the groups of an entity made or changed by the command now
// running, keeping instead the text the drawing's writer gives for them, as
// a record changed long before keeps it (Drawing::settleChanges): a command
// making many entities (COPY of a large selection) holds the groups of none.
// The caller must hold no reference into the groups. False, the groups kept,
// where the entity has sub-entities or a text of its own, its drawing was
// not read from a file or is an R12 one, or the text would not read back
// as the same groups.
bool keepEntityAsText(Entity &e);

}  // namespace varnoth::cad
