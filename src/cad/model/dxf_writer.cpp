#include "cad/model/dxf_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cad/model/dxf_codec.h"
#include "cad/model/dxf_r12.h"
#include "cad/model/dxf_reader.h"
#include "common/fields.h"
#include "common/file_replace.h"
#include "common/parts.h"

namespace varnoth::cad {

namespace {

// Appends one group as the drawing's writer writes it: the code right-aligned to
// the width, the value in the file's code page.
void appendCode(std::string &buf, int code, size_t width, std::string_view eol) {
  char tmp[16];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, code);
  size_t n = r.ptr - tmp;
  if (n < width) buf.append(width - n, ' ');
  buf.append(tmp, n);
  buf.append(eol);
}

void appendPair(std::string &buf, int code, std::string_view value, size_t width,
                std::string_view eol, const DxfTextCodec &codec) {
  appendCode(buf, code, width, eol);
  if (!DxfTextCodec::needsEncode(value)) {
    buf.append(value);
  } else if (numberCode(code)) {
    // A number read with tabs around it (all a number's value may hold
    // besides the number): written without them, as a number reads back.
    value = numberText(value);
    if (DxfTextCodec::needsEncode(value))
      codec.encode(value, buf);
    else
      buf.append(value);
  } else {
    codec.encode(value, buf);
  }
  buf.append(eol);
}

// One group of a record (or header variable) `type` the program made or
// changed: a group naming a table entry spells the name as the file spells
// the entry, else as the writer writes it.
void appendMadePair(std::string &buf, const Drawing &d, std::string_view type, int code,
                    std::string_view value, size_t width, std::string_view eol,
                    const DxfTextCodec &codec) {
  const std::string *spelt =
      d.source().names.empty() ? nullptr : nameAsSpelt(d, d.source().names, type, code, value);
  if (spelt) {
    appendCode(buf, code, width, eol);
    buf.append(*spelt).append(eol);
  } else {
    appendPair(buf, code, value, width, eol, codec);
  }
}

// Entities of a list longer than two parts of this many are written in parts
// on several cores.
constexpr size_t kPartEntities = 25000;

// Writes into the last of the pieces of the text; a long list of entities
// adds pieces of its own.
class Out {
 public:
  // `r12` holds the R12 forms of an R12 drawing's entities, null for a
  // drawing of a later version; `handles` whether records are written with
  // their handles.
  Out(const Drawing &d, std::vector<std::string> &pieces, const R12Forms *r12, bool handles,
      bool links = false)
      : d_(d),
        pieces_(pieces),
        buf_(&pieces.back()),
        codec_(d.fileCodePage(), d.utf8File()),
        eol_(d.lineEnd()),
        width_(static_cast<size_t>(d.codeWidth())),
        bare_(d.handlesUnwritten()),
        r12_(r12),
        handles_(handles),
        links_(links) {}

  void pair(int code, std::string_view value) {
    appendPair(*buf_, code, value, width_, eol_, codec_);
  }
  void pairs(const Pairs &p) {
    for (const auto &x : p) pair(x.code, x.value);
  }
  // The groups of a record written from its groups (made or changed by the
  // program, or no longer held as its file's text): a group naming a table
  // entry spells the name as the file spells the entry.
  void madePairs(const Pairs &p) {
    const std::string_view type = !p.empty() && p[0].code == 0 ? p[0].value : std::string_view();
    for (const auto &x : p) madePair(type, x.code, x.value);
  }
  // One group of a record (or header variable) `type` the program made or changed.
  void madePair(std::string_view type, int code, std::string_view value) {
    appendMadePair(*buf_, d_, type, code, value, width_, eol_, codec_);
  }
  // `whole`: the record with every group it holds, also in an R12 file (the
  // objects, which only this program and later readers read). A record of
  // an R12 drawing goes in R12's form only where the program made or
  // changed it: one as read goes back as read, whatever groups it holds.
  void record(const Record &r, bool whole = false) {
    std::string_view text = r.sourceText();
    if (r.handleAdded() && (bare_ || !text.empty())) return withAddedHandle(r, text);
    if (r12_ && !whole && !r.asRead())
      madePairs(r12Groups(r.pairs(), handles_, links_));
    else if (!text.empty())
      buf_->append(text);
    else
      madePairs(r.pairs());
  }
  // A record that had no handle in its file: without the handle while the
  // drawing writes none, else with it, its text as read around it.
  void withAddedHandle(const Record &r, std::string_view text) {
    if (bare_) {
      if (!text.empty()) {
        buf_->append(text);
        return;
      }
      const Pairs &p = r.pairs();
      const std::string_view type = !p.empty() && p[0].code == 0 ? p[0].value : std::string_view();
      for (size_t i = 0; i < p.size(); ++i)
        if (i != 1 || p[i].code != 5) madePair(type, p[i].code, p[i].value);
      return;
    }
    // After the type's line, in the padding and line ends of the record's
    // first code line.
    const size_t codeEnd = text.find('\n');
    const size_t typeEnd =
        codeEnd == std::string_view::npos ? codeEnd : text.find('\n', codeEnd + 1);
    if (typeEnd == std::string_view::npos) return madePairs(r.pairs());
    std::string_view code = text.substr(0, codeEnd);
    const std::string_view eol = !code.empty() && code.back() == '\r' ? "\r\n" : "\n";
    const size_t width = code.find_last_of("0123456789") + 1;
    buf_->append(text.substr(0, typeEnd + 1));
    if (width > 1) buf_->append(width - 1, ' ');
    buf_->append("5").append(eol).append(r.handleText()).append(eol);
    buf_->append(text.substr(typeEnd + 1));
  }
  // Text kept from the file, else the pairs given.
  void kept(const std::string &text, int code, std::string_view value) {
    if (!text.empty())
      buf_->append(text);
    else
      pair(code, value);
  }
  void text(std::string_view t) { buf_->append(t); }
  void entity(const Entity &e) {
    if (r12_) {
      if (auto it = r12_->entities.find(&e); it != r12_->entities.end()) {
        for (const Pairs &p : it->second) madePairs(p);
        return;
      }
    }
    record(e);
    for (const auto &c : e.children()) entity(*c);
    if (e.seqEnd()) record(*e.seqEnd());
  }
  // A long list is written in parts on several cores, each into a buffer
  // of its own, joined in order.
  void list(const EntityList &l) {
    const size_t n = l.size();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::min({cores, size_t{8}, n / kPartEntities});
    if (parts < 2) {
      for (const auto &e : l) entity(*e);
      return;
    }
    std::vector<std::vector<std::string>> bufs(parts, std::vector<std::string>(1));
    RunInParts(parts, [&](size_t k) {
      Out o(d_, bufs[k], r12_, handles_, links_);
      const size_t b = n * k / parts, e = n * (k + 1) / parts;
      bufs[k].back().reserve((e - b) * 256);
      for (size_t i = b; i < e; ++i) o.entity(l.at(i));
    });
    // The parts' text is not copied together: each is a piece of its own.
    for (auto &b : bufs) pieces_.push_back(std::move(b.back()));
    pieces_.emplace_back();
    buf_ = &pieces_.back();
  }

 private:
  const Drawing &d_;
  std::vector<std::string> &pieces_;
  std::string *buf_;
  DxfTextCodec codec_;
  std::string eol_;
  size_t width_;
  bool bare_;  // the handles given at load are left out
  const R12Forms *r12_;
  bool handles_;
  bool links_;
};

const std::string &keptText(const std::unordered_map<std::string, std::string> &m,
                            const std::string &key) {
  static const std::string none;
  auto it = m.find(key);
  return it == m.end() ? none : it->second;
}

// The header variable by variable: one that is as read and whose text
// differs from the writer's goes out as read.
void writeHeader(Out &out, const Drawing &d, const Pairs &h) {
  const auto &kept = d.source().header;
  size_t i = 0;
  while (i < h.size()) {
    size_t e = i + 1;
    while (e < h.size() && h[e].code != 9) ++e;
    const std::string key = h[i].code == 9 ? UpperAscii(h[i].value) : std::string();
    auto it = kept.empty() ? kept.end() : kept.find(key);
    if (it != kept.end() && it->second.first.size() == e - i &&
        std::equal(h.begin() + static_cast<std::ptrdiff_t>(i),
                   h.begin() + static_cast<std::ptrdiff_t>(e), it->second.first.begin())) {
      out.text(it->second.second);
    } else {
      // A variable naming an entry that was set since it was read spells the
      // name as the table does.
      const auto &read = d.source().headerNames;
      const auto was = read.find(key);
      const bool set = !key.empty() && key.front() == '$' &&
                       (was == read.end() || e < i + 2 || was->second != h[i + 1].value);
      for (size_t k = i; k < e; ++k)
        if (set)
          out.madePair(key, h[k].code, h[k].value);
        else
          out.pair(h[k].code, h[k].value);
    }
    i = e;
  }
}

// The size the text before the first list written in parts is made at.
size_t estimateSize(const Drawing &d) {
  const size_t entities = d.modelSpace().size() + d.paperSpace().size();
  return 4096 + (entities < 2 * kPartEntities ? entities * 400 : size_t{1} << 20);
}

// Where a section stands in a file: HEADER, CLASSES, TABLES, BLOCKS,
// ENTITIES, OBJECTS, then any other.
int sectionRank(std::string_view name) {
  static constexpr std::string_view kOrder[] = {"HEADER", "CLASSES",  "TABLES",
                                                "BLOCKS", "ENTITIES", "OBJECTS"};
  for (size_t i = 0; i < std::size(kOrder); ++i)
    if (kOrder[i] == name) return static_cast<int>(i);
  return static_cast<int>(std::size(kOrder));
}

// Whether the drawing's objects are written. An R12 drawing has none of its
// own, but groups and the notes kept in extension dictionaries (parcel
// records) are data: written after the entities, where later readers read
// them and R12 readers pass them over; the dictionaries alone are not.
bool keepsObjects(const Drawing &d, bool r12) {
  if (!r12) return !d.objects().empty();
  return std::any_of(d.objects().begin(), d.objects().end(),
                     [](const auto &o) { return o->type() != "DICTIONARY"; });
}

// The sections written: the drawing's own in their order, and each that it
// lacks but holds something for, where the file's version puts it (a file
// read without its tables, blocks or entities keeps what is added to it).
std::vector<std::string> sectionsToWrite(const Drawing &d, const Pairs &header, bool r12,
                                         bool moreTables, bool moreBlocks) {
  std::vector<std::string> out = d.sectionOrder();
  auto need = [&out](std::string_view name) {
    if (std::find(out.begin(), out.end(), name) != out.end()) return;
    const int rank = sectionRank(name);
    out.insert(std::find_if(out.begin(), out.end(),
                            [rank](const std::string &s) { return sectionRank(s) > rank; }),
               std::string(name));
  };
  if (!header.empty()) need("HEADER");
  if (!d.tables().empty() || moreTables) need("TABLES");
  if (!d.blocks().empty() || moreBlocks) need("BLOCKS");
  if (!d.modelSpace().empty() || !d.paperSpace().empty()) need("ENTITIES");
  if (keepsObjects(d, r12)) need("OBJECTS");
  return out;
}

// The value of a header variable's first group, or null.
Pair *headerValue(Pairs &h, std::string_view name) {
  for (size_t i = 0; i + 1 < h.size(); ++i)
    if (h[i].code == 9 && equalsNoCase(h[i].value, name)) return &h[i + 1];
  return nullptr;
}

// ---- the view the drawing is written with (Drawing::writtenView)

// $VIEWCTR and $VIEWSIZE holding the view: set where the header holds them,
// else added, $VIEWCTR after $LIMMAX where an R12 header has it (or at the
// end), $VIEWSIZE after $VIEWCTR.
void putViewVariables(Pairs &h, const ViewportView &v) {
  Drawing::putHeaderVariable(h, "$VIEWCTR", "$LIMMAX",
                             {{10, dxfReal(v.centreX)}, {20, dxfReal(v.centreY)}});
  Drawing::putHeaderVariable(h, "$VIEWSIZE", "$VIEWCTR", {{40, dxfReal(v.height)}});
}

// The first *ACTIVE entry of a VPORT table, or null.
const TableEntry *activeViewportEntry(const Table &t) {
  for (const auto &e : t.entries)
    if (equalsNoCase(e->name(), "*ACTIVE")) return e.get();
  return nullptr;
}

// The viewport's groups showing the view, the others as they are. What is
// shown is the plan of model space, unturned: a viewport looking another way
// or turned is set to look straight down, unturned. Its centre is held
// relative to its target point.
std::unique_ptr<Record> viewportShowing(const Pairs &groups, const ViewportView &v) {
  auto r = std::make_unique<Record>(groups);
  constexpr std::string_view kSub = "AcDbViewportTableRecord";
  if (r->real(16) != 0 || r->real(26) != 0 || r->real(36, 1) != 1) {
    r->setReal(16, 0, kSub);
    r->setReal(26, 0, kSub);
    r->setReal(36, 1, kSub);
  }
  if (r->real(51) != 0) r->setReal(51, 0, kSub);
  r->setReal(12, v.centreX - r->real(17), kSub);
  r->setReal(22, v.centreY - r->real(27), kSub);
  r->setReal(40, v.height, kSub);
  r->setReal(41, v.aspect, kSub);
  return r;
}

// A new drawing's *ACTIVE viewport showing the view, with the handle and the
// owner given (0: none), for a drawing that has none.
std::unique_ptr<Record> madeViewport(const ViewportView &v, std::uint64_t handle,
                                     std::uint64_t owner) {
  static const Pairs kNew = std::as_const(*Drawing().tableEntry("VPORT", "*ACTIVE")).pairs();
  Pairs p;
  for (const Pair &g : kNew) {
    const std::uint64_t h = g.code == 5 ? handle : g.code == 330 ? owner : 1;
    if (h) p.push_back(g.code == 5 || g.code == 330 ? Pair{g.code, handleText(h)} : g);
  }
  return viewportShowing(p, v);
}

std::string unheldMessage(const std::vector<std::string> &types) {
  std::vector<std::pair<std::string, int>> counts;
  for (const auto &t : types) {
    auto it =
        std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == t; });
    if (it == counts.end())
      counts.emplace_back(t, 1);
    else
      ++it->second;
  }
  std::string list;
  for (const auto &[type, n] : counts)
    list += (list.empty() ? "" : "、") + type + " " + std::to_string(n) + " 个";
  return "R12 格式的图形不能保存这些对象：" + list + "。请将图形另存为较新的版本（R2000 或以上）。";
}

}  // namespace

std::vector<std::string> writeDxfPieces(const Drawing &d) {
  std::vector<std::string> pieces(1);
  pieces.back().reserve(estimateSize(d));
  Pairs header = d.headerToWrite();
  const bool r12 = d.version() <= "AC1009";
  const std::optional<ViewportView> &view = d.writtenView();
  if (view) putViewVariables(header, *view);
  // The records written here and not held by the drawing (R12 forms, a
  // viewport for the view) take handles that no record holds, past every
  // handle the drawing read or gave (Drawing::freeHandle), from `next` on;
  // the header's seed then goes past them.
  bool handles = true;
  if (r12) {
    const Pair *handling = headerValue(header, "$HANDLING");
    handles = !d.handlesUnwritten() && !(handling && parseInt(handling->value) == 0);
  }
  // A drawing changed is saved with a seed past every handle it holds, as CAD
  // saves it, whatever stale seed its file had: its own where that is past
  // them (U gives back the seed of the step it takes back, so that the save
  // after U is the save before the step), else the one past every handle read
  // or given. One unchanged keeps its text.
  const Pair *seedRead = headerValue(header, "$HANDSEED");
  if (handles && d.changedSinceRead() &&
      !(seedRead && d.seedPastHeld(parseHandle(seedRead->value)))) {
    Drawing::putHandleSeed(header, d.handleSeed());
    seedRead = headerValue(header, "$HANDSEED");
  }
  std::uint64_t next = std::max<std::uint64_t>(1, seedRead ? parseHandle(seedRead->value) : 0);
  const std::uint64_t firstNext = next;
  std::optional<R12Forms> forms;
  if (r12) {
    forms = r12Forms(d, handles ? next : 0);
    if (!forms->unheld.empty()) throw DxfError(unheldMessage(forms->unheld));
    if (handles) next = forms->seed;
  }
  // A drawing without an *ACTIVE viewport gets one for the view, and the
  // VPORT table where it has none.
  const Table *viewports = view ? d.table("VPORT") : nullptr;
  std::unique_ptr<Record> madeTable, madeActive;
  if (view && !(viewports && activeViewportEntry(*viewports))) {
    auto take = [&] { return handles ? d.freeHandle(next) : std::uint64_t{0}; };
    std::uint64_t owner = viewports && viewports->head ? viewports->head->handle() : 0;
    if (!viewports) {
      owner = take();
      Pairs p{{0, "TABLE"}, {2, "VPORT"}};
      if (owner) p.insert(p.end(), {{5, handleText(owner)}, {330, "0"}});
      p.insert(p.end(), {{100, "AcDbSymbolTable"}, {70, "1"}});
      madeTable = std::make_unique<Record>(std::move(p));
    }
    madeActive = madeViewport(*view, take(), owner);
  }
  if (handles && next != firstNext) Drawing::putHandleSeed(header, next);
  // An R12 drawing that gives out handles says that it has them, once it
  // changed: one as read keeps its header as read.
  if (r12 && handles && d.changedSinceRead() && !headerValue(header, "$HANDLING")) {
    if (const Pair *seed = headerValue(header, "$HANDSEED"))
      header.insert(header.begin() + (seed - header.data()) - 1,
                    {Pair{9, "$HANDLING"}, Pair{70, "1"}});
  }
  // A header written where the file had none names the version and the
  // code page the file is written in, for other readers.
  const auto &order = d.sectionOrder();
  if (!header.empty() && std::find(order.begin(), order.end(), "HEADER") == order.end()) {
    if (!headerValue(header, "$DWGCODEPAGE"))
      header.insert(header.begin(), {Pair{9, "$DWGCODEPAGE"}, Pair{3, d.fileCodePage()}});
    if (!headerValue(header, "$ACADVER"))
      header.insert(header.begin(), {Pair{9, "$ACADVER"}, Pair{1, d.version()}});
  }
  Out out(d, pieces, forms ? &*forms : nullptr, handles, r12 && keepsObjects(d, r12));
  const DxfSource &src = d.source();
  out.text(src.prefix);
  for (const auto &name :
       sectionsToWrite(d, header, r12, madeTable != nullptr, forms && !forms->blocks.empty())) {
    if (const std::string &head = keptText(src.sectionHeads, name); !head.empty()) {
      out.text(head);
    } else {
      out.pair(0, "SECTION");
      out.pair(2, name);
    }
    if (name == "HEADER") {
      writeHeader(out, d, header);
    } else if (name == "TABLES") {
      if (madeTable) {  // first, as CAD has it
        out.record(*madeTable);
        out.record(*madeActive);
        out.pair(0, "ENDTAB");
      }
      for (const auto &t : d.tables()) {
        // R12 has no block records: a table of them is written only as read.
        if (r12 && t->name == "BLOCK_RECORD" && !(t->head && t->head->fromFile())) continue;
        if (t->head) out.record(*t->head);
        const TableEntry *active = t.get() == viewports ? activeViewportEntry(*t) : nullptr;
        if (t.get() == viewports && madeActive) out.record(*madeActive);  // first, as CAD has it
        for (const auto &e : t->entries) {
          if (e.get() == active)
            out.record(*viewportShowing(std::as_const(*e).pairs(), *view));
          else
            out.record(*e);
        }
        out.kept(t->endText, 0, "ENDTAB");
      }
    } else if (name == "BLOCKS") {
      for (const auto &b : d.blocks()) {
        if (b->begin) out.record(*b->begin);
        out.list(b->entities);
        if (b->end) out.record(*b->end);
      }
      if (forms)
        for (const auto &b : forms->blocks)
          for (const Pairs &p : b) out.madePairs(p);
    } else if (name == "ENTITIES") {
      if (d.paperSpaceFirst()) {
        out.list(d.paperSpace());
        out.list(d.modelSpace());
      } else {
        out.list(d.modelSpace());
        out.list(d.paperSpace());
      }
    } else if (name == "OBJECTS") {
      for (const auto &o : d.objects()) out.record(*o, true);
    } else if (const std::string &text = keptText(src.rawSections, name); !text.empty()) {
      out.text(text);
    } else if (const Pairs *raw = d.rawSection(name)) {
      out.pairs(*raw);
    }
    out.kept(keptText(src.sectionEnds, name), 0, "ENDSEC");
  }
  out.kept(src.tail, 0, "EOF");
  return pieces;
}

std::string writeDxfGroups(const Drawing &d, const Pairs &pairs) {
  std::string text;
  text.reserve(pairs.size() * 16);
  writeDxfGroups(d, pairs, text);
  return text;
}

void writeDxfGroups(const Drawing &d, const Pairs &pairs, std::string &text) {
  // A codec of this thread's own for the drawing's code page (iconv keeps state).
  thread_local std::unique_ptr<DxfTextCodec> codec;
  thread_local std::string page;
  thread_local bool utf8 = false;
  if (!codec || page != d.fileCodePage() || utf8 != d.utf8File()) {
    codec = std::make_unique<DxfTextCodec>(d.fileCodePage(), d.utf8File());
    page = d.fileCodePage();
    utf8 = d.utf8File();
  }
  text.clear();
  const size_t width = static_cast<size_t>(d.codeWidth());
  // As the saver writes a record from its groups, so that a record goes to
  // the file alike whether it was turned back into text before or not.
  const std::string_view type =
      !pairs.empty() && pairs[0].code == 0 ? pairs[0].value : std::string_view();
  for (const Pair &p : pairs)
    appendMadePair(text, d, type, p.code, p.value, width, d.lineEnd(), *codec);
}

std::string writeDxf(const Drawing &d) {
  std::vector<std::string> pieces = writeDxfPieces(d);
  if (pieces.size() == 1) return std::move(pieces.front());
  size_t size = 0;
  for (const auto &p : pieces) size += p.size();
  std::string all;
  all.reserve(size);
  for (auto &p : pieces) {
    all.append(p);
    std::string().swap(p);
  }
  return all;
}

void saveDxf(const Drawing &d, const std::filesystem::path &path) {
  const std::string name = path.string();
  const std::vector<std::string> pieces = writeDxfPieces(d);
  const std::vector<std::string_view> bytes(pieces.begin(), pieces.end());
  const FileReplace r = ReplaceFile(path, bytes);
  const std::string kept = r.existed ? "原文件未改动。" : "";
  switch (r.outcome) {
    case FileReplace::Outcome::Replaced:
      return;
    case FileReplace::Outcome::Folder:
      throw DxfError("无法保存到" + quoteName(name) + "：已有同名的文件夹。");
    case FileReplace::Outcome::ReadOnly:
      throw DxfError("文件" + quoteName(name) + "是只读的，不能保存；" + kept);
    case FileReplace::Outcome::Failed:
      break;
  }
  throw DxfError("无法保存文件" + quoteName(name) + "：" + WriteFailureReason(r.error) + "。" +
                 kept);
}

std::string Drawing::toDxf() const { return writeDxf(*this); }

void Drawing::save(const std::filesystem::path &path) const { saveDxf(*this, path); }

}  // namespace varnoth::cad
