#pragma once

// The DXF reader itself, which dxf_reader.cpp (records, sections and what is set right after
// reading) and dxf_reader_parts.cpp (large files and sections read on several cores) share.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad/model/drawing.h"
#include "cad/model/dxf_codec.h"
#include "cad/model/dxf_groups.h"
#include "cad/model/dxf_reader.h"
#include "common/parts.h"

namespace varnoth::cad {

// The shares a pass over this many bytes of a file is made in, one per core
// (at most eight), each of at least 8 MB.
inline size_t sharesOf(size_t bytes) {
  constexpr size_t kShareBytes = 8 << 20;
  return std::clamp<size_t>(bytes / kShareBytes, 1, WorkCores());
}

// Builds a Drawing from DXF text. A friend of Drawing.
//
// Besides the pairs, it keeps the text of whatever writing would not give
// back byte for byte: a record whose padding, line ends, escapes or
// comments differ from the writer's keeps its own text, and the text between
// the records (section frames, ENDTAB, the end of the file) is kept as read.
class DxfReader {
 public:
  DxfReader(std::string_view data, std::string name) : data_(data), name_(std::move(name)) {}
  explicit DxfReader(std::shared_ptr<DxfFileText> file)
      : data_(file->bytes()), name_(file->name), file_(std::move(file)) {}

  std::unique_ptr<Drawing> run();

 private:
  [[noreturn]] void fail(const std::string &what, long line) const {
    throw damagedDxf(name_, line, what);
  }
  // The groups ran out where the frame (or a record, for a reader of part of
  // the file) wants more.
  [[noreturn]] void ranOut() const {
    if (framing_) framing_->ended(line_);
    fail("之后文件意外结束", line_);
  }
  void readFileStyle();
  void readSections();
  void readSection(const std::string &name);
  // The lines as readDxfCodeLine reads them.
  std::string_view line();
  bool atEnd() const { return pos_ >= data_.size(); }
  long lineNumber() const { return line_; }
  const DxfTextCodec *codec() const { return codec_; }
  template <class Lines>
  friend bool readDxfCodeLine(Lines &in, const std::string &name, int &code, std::string_view &c,
                              std::size_t &b, std::size_t &e);
  bool nextPair(Pair &p);  // false at the end of the data
  void expectPair(Pair &p) {
    if (!nextPair(p)) ranOut();
  }
  // The next pair that is no comment (999).
  void expectContent(Pair &p) {
    do expectPair(p);
    while (p.code == 999);
  }
  bool canonicalCode(std::string_view c, size_t b, size_t e) const;
  bool canonicalValue(std::string_view raw, const std::string &decoded);
  // Reads one record: `pending_` (a code-0 pair) and the groups up to the
  // next code-0 pair, which becomes the new pending pair.
  Pairs readRecord();
  // The text of the record just read, where writing its pairs would differ.
  std::string_view recordText() const {
    return recordDeviant_ ? data_.substr(recordStart_, pendingStart_ - recordStart_)
                          : std::string_view();
  }
  std::unique_ptr<Record> readTyped(RecordPlace place, bool entity = false);
  // Reads the first record of a section, past any comments, as the pending pair.
  void startSection();
  // Reads the next pair past any comments, which must be a code-0 pair, as the pending pair.
  void readPendingPair();
  // The pair just read into pending_ becomes the pending pair, with its line and text.
  void holdPending() {
    pendingLine_ = line_ - 1;
    pendingStart_ = pairStart_;
    pendingDeviant_ = pairDeviant_;
    havePending_ = true;
  }
  // The pending pair is the section's ENDSEC.
  void endSection() {
    havePending_ = false;
    endsecStart_ = pendingStart_;
  }
  std::string_view since(size_t from) const { return data_.substr(from, pendingStart_ - from); }
  std::unique_ptr<Entity> readEntity(bool *paper = nullptr);
  // An entity kept as its text: its groups checked, handle and paper space noted.
  std::unique_ptr<Record> readUnread();
  // With `stopAtDiffer`, reading stops at the first group the writer would
  // write otherwise (what was read is then of no use).
  Pairs readAll(std::string_view text, bool *differs, bool stopAtDiffer = false);
  // Whether the pair just read (`p`) is written back as it stands: not so
  // one whose lines are not as the writer writes them, nor a comment, which
  // written anew would not be known for one by every reader.
  bool writesBack(const Pair &p) const { return !pairDeviant_ && p.code != 999; }
  // Reading starts anew at the first line of one record's text.
  void startRecord(std::string_view text) {
    data_ = text;
    pos_ = 0;
    line_ = 0;
  }
  friend Pairs readDxfRecord(const DxfFileText &file, std::string_view text, bool *differs);
  friend bool dxfRecordReadsAs(const DxfFileText &file, std::string_view text, const Pairs &pairs);
  friend bool dxfWrittenTextReadsAs(const DxfFileText &file, std::string_view text,
                                    const Pairs &pairs);
  friend bool scanDxfRecord(const DxfFileText &file, std::string_view text,
                            std::vector<TextPair> &out);
  friend bool changeEntityAsText(Entity &e, const std::function<bool(Entity &)> &change);
  static bool changeAsText(Entity &e, const std::function<bool(Entity &)> &change);
  friend bool keepEntityAsText(Entity &e);
  static bool keepAsText(Entity &e);
  // Whether every group of one record's text is written back as it stands
  // (and, given `pairs`, reads as exactly those).
  // `spelt`: the text may spell a name otherwise than the writer does.
  static bool writtenBack(const DxfFileText &file, std::string_view text, const Pairs *pairs,
                          bool spelt = false);
  // The reader of this thread for the records of the file (iconv keeps state).
  static DxfReader &ofThread(const DxfFileText &file);
  bool scanPair(int &code, std::string_view &value);
  bool readCode(int &code, bool &deviant);
  void checkNumber(int code, std::string_view value) const;
  void readEntitiesInto(EntityList &list, std::string_view stopAt);
  void readHeader();
  void readTables();
  void readBlocks();
  void readEntities();
  void readObjects();
  void readRaw(const std::string &name);
  void checkNumber(const Pair &p) const;
  void take(Record &r, bool entity) {
    r.drawing_ = d_.get();
    take(r, r.handle_, entity);
  }
  // The same for a record given the drawing already (a part's), by its handle.
  void take(Record &r, std::uint64_t handle, bool entity);
  void collect(Record &r) {
    r.drawing_ = collectedFor_;
    collected_->emplace_back(r.handle_, &r);
  }
  // Large sections of entities are read in parts on several cores.
  bool readEntitiesInParts();
  size_t recordStartAfter(size_t from, size_t end) const;
  size_t sectionEnd(size_t begin) const;
  size_t sectionEndIn(size_t from, size_t to) const;
  bool isRecordStart(size_t at, std::string_view *type) const;
  void finish();
  void renumberDuplicates();
  void findBlockCycles();

  std::string_view data_;
  std::string name_;
  size_t pos_ = 0;
  long line_ = 0;
  // The writer's style the file is compared against.
  size_t codeWidth_ = 3;
  size_t eolCr_ = 1;  // CRs before each line feed
  bool lineDeviant_ = false;
  size_t pairStart_ = 0;  // where the pair read last starts
  bool pairDeviant_ = false;
  std::string scratchText_;
  // The record read last and the pair after it.
  size_t recordStart_ = 0;
  bool recordDeviant_ = false;
  long pendingLine_ = 0;
  size_t pendingStart_ = 0;
  bool pendingDeviant_ = false;
  Pair pending_;
  bool havePending_ = false;
  size_t sectionStart_ = 0;  // where "0 SECTION" of the section being read starts
  size_t endsecStart_ = 0;   // where its "0 ENDSEC" starts
  std::string sectionName_;
  Pairs scratch_;
  std::optional<DxfTextCodec> ownCodec_;
  const DxfTextCodec *codec_ = nullptr;
  std::shared_ptr<DxfFileText> file_;
  // Entities of the ENTITIES section are kept as their text until their
  // groups are asked for (Record::readGroups).
  bool lazy_ = false;
  size_t keptInFile_ = 0;   // records whose text is kept in the file's (DxfFileText::users)
  bool lastPaper_ = false;  // the entity read last lies in paper space
  bool compare_ = true;     // with the writer's text, and numbers checked
 public:
  bool lazyFile_ = true;  // entities keep the file's text and read their groups on first use
 private:
  std::unique_ptr<Drawing> d_;
  std::vector<Record *> unhandled_;  // entities without a handle, or a taken one
  // A part's reader: the records read, in order, with their handles, and the
  // drawing they are for.
  std::vector<std::pair<std::uint64_t, Record *>> *collected_ = nullptr;
  Drawing *collectedFor_ = nullptr;
  std::string codePage_;
  bool utf8_ = false;
  // The reader of the whole file gives every group it reads to the frame;
  // one of part of the file, or of a record's text, has none.
  std::optional<DxfFraming> ownFraming_;
  DxfFraming *framing_ = nullptr;
};

}  // namespace varnoth::cad
