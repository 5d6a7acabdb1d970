#include "office/word_paste.h"

#include <strings.h>
#include <algorithm>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "office/docx.h"
#include "office/package.h"
#include "office/word_index.h"

namespace varnoth::office::word {

namespace {

constexpr const char *kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char *kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char *kPackageRelNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char *kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char *kNumberingType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
constexpr const char *kStylesContent =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
constexpr const char *kNumberingContent =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";

bool Is(pugi::xml_node n, const char *name) { return std::strcmp(n.name(), name) == 0; }

// The local name of an element or attribute ("docPr" of "wp:docPr").
const char *Local(const char *name) {
  const char *colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

void EachElement(pugi::xml_node root, const std::function<void(pugi::xml_node)> &f) {
  for (pugi::xml_node n = root.first_child(); n;) {
    if (n.type() == pugi::node_element) f(n);
    if (n.first_child()) {
      n = n.first_child();
    } else {
      while (n && n != root && !n.next_sibling()) n = n.parent();
      if (!n || n == root) break;
      n = n.next_sibling();
    }
  }
}

struct Clip {
  pugi::xml_document body;                        // <clip> with the blocks
  pugi::xml_document styles;                      // <styles> with w:style elements
  pugi::xml_document numbering;                   // <numbering> with w:abstractNum and w:num
  std::map<std::string, std::string> namespaces;  // prefix -> URI of the source's root
  std::string relPrefix = "r";                    // the relationships namespace's prefix
  struct Rel {
    std::string id, type, target, mode;
    std::string part, bytes, contentType;  // an internal part
  };
  std::vector<Rel> rels;
  // Why a part the blocks name could not be copied (its data damaged): the
  // paste is refused with it rather than made without the part.
  std::string damage;
  bool empty = true;
};

Clip &Clipboard() {
  static Clip clip;
  return clip;
}

// The content type of a part: its override, else its extension's default.
std::string ContentTypeOf(Document &doc, const std::string &part) {
  const pugi::xml_document *ct = PartXml(doc, "[Content_Types].xml");
  if (!ct) return {};
  pugi::xml_node types = ct->child("Types");
  for (pugi::xml_node o : types.children("Override"))
    if (o.attribute("PartName").value() == "/" + part) return o.attribute("ContentType").value();
  const std::string ext = part.substr(part.rfind('.') + 1);
  for (pugi::xml_node d : types.children("Default")) {
    std::string e = d.attribute("Extension").value();
    if (strcasecmp(e.c_str(), ext.c_str()) == 0) return d.attribute("ContentType").value();
  }
  return {};
}

// Ensures the package gives `part` the content type `type`.
void EnsureContentType(Document &doc, const std::string &part, const std::string &type) {
  if (type.empty() || ContentTypeOf(doc, part) == type) return;
  pugi::xml_document *ct = PartXml(doc, "[Content_Types].xml");
  if (!ct) return;
  pugi::xml_node types = ct->child("Types");
  const std::string ext = part.substr(part.rfind('.') + 1);
  bool extKnown = false;
  for (pugi::xml_node d : types.children("Default"))
    if (strcasecmp(d.attribute("Extension").value(), ext.c_str()) == 0) extKnown = true;
  if (!extKnown && ext != "xml") {
    pugi::xml_node d = types.prepend_child("Default");
    d.append_attribute("Extension") = ext.c_str();
    d.append_attribute("ContentType") = type.c_str();
  } else {
    pugi::xml_node o = types.append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type.c_str();
  }
  PartChanged(doc, "[Content_Types].xml");
}

pugi::xml_node RelsRoot(Document &doc) {
  pugi::xml_document *rels = PartXml(doc, RelsOf(doc.model().mainPart), true);
  pugi::xml_node root = rels->child("Relationships");
  if (!root) {
    root = rels->append_child("Relationships");
    root.append_attribute("xmlns") = kPackageRelNs;
  }
  return root;
}

std::string NewRelId(pugi::xml_node relsRoot) {
  std::set<std::string> taken;
  for (pugi::xml_node r : relsRoot.children("Relationship"))
    taken.insert(r.attribute("Id").value());
  for (int n = int(taken.size()) + 1;; ++n)
    if (!taken.count("rId" + std::to_string(n))) return "rId" + std::to_string(n);
}

void AddRel(Document &doc, const std::string &id, const std::string &type,
            const std::string &target, const std::string &mode) {
  pugi::xml_node r = RelsRoot(doc).append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = type.c_str();
  r.append_attribute("Target") = target.c_str();
  if (!mode.empty()) r.append_attribute("TargetMode") = mode.c_str();
  PartChanged(doc, RelsOf(doc.model().mainPart));
}

// The target's part for a kind (styles, numbering), made when missing.
pugi::xml_node TargetPart(Document &doc, const char *typeSuffix, const char *type,
                          const char *contentType, const char *defaultName, const char *rootName) {
  std::string part = RelatedPart(doc, typeSuffix);
  if (part.empty()) {
    part = defaultName;
    AddRel(doc, NewRelId(RelsRoot(doc)), type, part.substr(DirOf(doc.model().mainPart).size()), "");
  }
  pugi::xml_document *x = PartXml(doc, part, true);
  pugi::xml_node root = x->child(rootName);
  if (!root) {
    root = x->append_child(rootName);
    root.append_attribute("xmlns:w") = kWordNs;
  }
  EnsureContentType(doc, part, contentType);
  PartChanged(doc, part);
  return root;
}

std::string Val(pugi::xml_node n) { return n.attribute("w:val").value(); }

}  // namespace

void ClearClipboard() {
  Clip &c = Clipboard();
  c.body.reset();
  c.styles.reset();
  c.numbering.reset();
  c.namespaces.clear();
  c.rels.clear();
  c.damage.clear();
  c.empty = true;
}

void CopyToClipboard(Document &doc, long start, long end) {
  const StoryIndex &ix = IndexOf(doc);
  if (start >= end || ix.units.empty()) return;
  start = std::clamp(start, 0L, long(ix.units.size()) - 1);
  end = std::clamp(end, start + 1, long(ix.units.size()));
  pugi::xml_node docRoot = doc.model().xml.child("w:document");
  pugi::xml_node body = docRoot.child("w:body");
  const auto top = [&](pugi::xml_node n) {
    while (n && n.parent() != body) n = n.parent();
    return n;
  };
  pugi::xml_node first = top(ix.units[size_t(start)].node);
  pugi::xml_node last = top(ix.units[size_t(end - 1)].node);
  if (!first || !last) return;

  ClearClipboard();
  Clip &c = Clipboard();
  pugi::xml_node blocks = c.body.append_child("clip");
  for (pugi::xml_node n = first; n; n = n.next_sibling()) {
    if (!Is(n, "w:sectPr")) {
      pugi::xml_node copy = blocks.append_copy(n);
      // A section's end stays with its document.
      EachElement(copy, [](pugi::xml_node e) {
        if (Is(e, "w:pPr")) e.remove_child("w:sectPr");
      });
    }
    if (n == last) break;
  }
  for (pugi::xml_attribute a : docRoot.attributes()) {
    const std::string name = a.name();
    if (name.rfind("xmlns:", 0) == 0) {
      c.namespaces[name.substr(6)] = a.value();
      if (std::strcmp(a.value(), kRelNs) == 0) c.relPrefix = name.substr(6);
    }
  }

  // Styles used, with those they are based on, continue with and link to.
  std::set<std::string> styleIds;
  EachElement(blocks, [&](pugi::xml_node e) {
    if (Is(e, "w:pStyle") || Is(e, "w:rStyle") || Is(e, "w:tblStyle")) styleIds.insert(Val(e));
  });
  pugi::xml_node stylesOut = c.styles.append_child("styles");
  if (const pugi::xml_document *sx = PartXml(doc, RelatedPart(doc, "/styles"))) {
    std::map<std::string, pugi::xml_node> byId;
    for (pugi::xml_node st : sx->child("w:styles").children("w:style"))
      byId[st.attribute("w:styleId").value()] = st;
    std::vector<std::string> todo(styleIds.begin(), styleIds.end());
    std::set<std::string> done;
    while (!todo.empty()) {
      const std::string id = todo.back();
      todo.pop_back();
      if (!done.insert(id).second || !byId.count(id)) continue;
      pugi::xml_node st = byId[id];
      stylesOut.append_copy(st);
      for (const char *ref : {"w:basedOn", "w:next", "w:link"})
        if (pugi::xml_node r = st.child(ref)) todo.push_back(Val(r));
    }
  }

  // Numbering used by the blocks and by those styles.
  std::set<std::string> numIds;
  const auto collectNum = [&](pugi::xml_node e) {
    if (Is(e, "w:numId") && Is(e.parent(), "w:numPr")) numIds.insert(Val(e));
  };
  EachElement(blocks, collectNum);
  EachElement(stylesOut, collectNum);
  pugi::xml_node numOut = c.numbering.append_child("numbering");
  if (const pugi::xml_document *nx = PartXml(doc, RelatedPart(doc, "/numbering"))) {
    pugi::xml_node root = nx->child("w:numbering");
    std::set<std::string> abstractIds;
    for (pugi::xml_node num : root.children("w:num"))
      if (numIds.count(num.attribute("w:numId").value())) {
        numOut.append_copy(num);
        abstractIds.insert(Val(num.child("w:abstractNumId")));
      }
    for (pugi::xml_node an : root.children("w:abstractNum"))
      if (abstractIds.count(an.attribute("w:abstractNumId").value())) numOut.prepend_copy(an);
  }

  // Relationships named by the blocks (pictures, links, objects).
  std::set<std::string> relIds;
  const std::string prefix = c.relPrefix + ":";
  EachElement(blocks, [&](pugi::xml_node e) {
    for (pugi::xml_attribute a : e.attributes())
      if (std::strncmp(a.name(), prefix.c_str(), prefix.size()) == 0) relIds.insert(a.value());
  });
  if (const pugi::xml_document *rx = PartXml(doc, RelsOf(doc.model().mainPart))) {
    for (pugi::xml_node r : rx->child("Relationships").children("Relationship")) {
      if (!relIds.count(r.attribute("Id").value())) continue;
      Clip::Rel rel{r.attribute("Id").value(),
                    r.attribute("Type").value(),
                    r.attribute("Target").value(),
                    r.attribute("TargetMode").value(),
                    "",
                    "",
                    ""};
      if (rel.mode != "External") {
        rel.part = ResolvePart(DirOf(doc.model().mainPart), rel.target);
        std::string why;
        auto bytes = PartBytes(doc, rel.part, &why);
        if (!bytes) {
          if (!why.empty() && c.damage.empty())
            c.damage = "无法粘贴文档“" + doc.FullName() + "”的内容：" + why;
          continue;
        }
        rel.bytes = std::move(*bytes);
        rel.contentType = ContentTypeOf(doc, rel.part);
      }
      c.rels.push_back(std::move(rel));
    }
  }
  c.empty = !blocks.first_child();
}

namespace {

// Brings the clipboard's styles into the target; the ids the blocks must use.
std::map<std::string, std::string> BringStyles(Document &doc, const Clip &c) {
  std::map<std::string, std::string> ids;
  if (!c.styles.child("styles").first_child()) return ids;
  pugi::xml_node root =
      TargetPart(doc, "/styles", kStylesType, kStylesContent, "word/styles.xml", "w:styles");
  std::map<std::string, pugi::xml_node> existing;
  std::set<std::string> names;
  for (pugi::xml_node st : root.children("w:style")) {
    existing[st.attribute("w:styleId").value()] = st;
    names.insert(Val(st.child("w:name")));
  }
  pugi::xml_document work;
  pugi::xml_node incoming = work.append_copy(c.styles.child("styles"));
  std::vector<pugi::xml_node> added;
  for (pugi::xml_node st : incoming.children("w:style")) {
    const std::string id = st.attribute("w:styleId").value();
    auto it = existing.find(id);
    if (it != existing.end()) {
      pugi::xml_document a, b;
      a.append_copy(it->second);
      b.append_copy(st);
      if (Serialize(a) == Serialize(b)) {
        ids[id] = id;
        continue;
      }
    } else {
      ids[id] = id;
      added.push_back(st);
      continue;
    }
    // The same id with another definition: the pasted one comes renamed.
    std::string newId;
    for (int n = 2;; ++n) {
      newId = id + "-" + std::to_string(n);
      if (!existing.count(newId)) break;
    }
    ids[id] = newId;
    st.attribute("w:styleId") = newId.c_str();
    if (pugi::xml_node name = st.child("w:name")) {
      std::string base = Val(name), renamed;
      for (int n = 2;; ++n) {
        renamed = base + " " + std::to_string(n);
        if (!names.count(renamed)) break;
      }
      names.insert(renamed);
      name.attribute("w:val") = renamed.c_str();
    }
    st.remove_attribute("w:default");
    existing[newId] = st;
    added.push_back(st);
  }
  for (pugi::xml_node st : added) {
    for (const char *ref : {"w:basedOn", "w:next", "w:link"})
      if (pugi::xml_node r = st.child(ref))
        if (auto m = ids.find(Val(r)); m != ids.end()) r.attribute("w:val") = m->second.c_str();
    root.append_copy(st);
  }
  return ids;
}

// Brings the clipboard's numbering into the target with new numbers; the
// numIds the blocks must use.
std::map<std::string, std::string> BringNumbering(Document &doc, const Clip &c) {
  std::map<std::string, std::string> numIds;
  pugi::xml_node in = c.numbering.child("numbering");
  if (!in.first_child()) return numIds;
  pugi::xml_node root = TargetPart(doc, "/numbering", kNumberingType, kNumberingContent,
                                   "word/numbering.xml", "w:numbering");
  int maxAbstract = -1, maxNum = 0;
  for (pugi::xml_node an : root.children("w:abstractNum"))
    maxAbstract = std::max(maxAbstract, an.attribute("w:abstractNumId").as_int());
  for (pugi::xml_node n : root.children("w:num"))
    maxNum = std::max(maxNum, n.attribute("w:numId").as_int());
  std::map<std::string, std::string> abstractIds;
  pugi::xml_node firstNum = root.child("w:num");
  if (!firstNum) firstNum = root.child("w:numIdMacAtCleanup");
  for (pugi::xml_node an : in.children("w:abstractNum")) {
    const std::string newId = std::to_string(++maxAbstract);
    abstractIds[an.attribute("w:abstractNumId").value()] = newId;
    pugi::xml_node copy = firstNum ? root.insert_copy_before(an, firstNum) : root.append_copy(an);
    copy.attribute("w:abstractNumId") = newId.c_str();
  }
  pugi::xml_node cleanup = root.child("w:numIdMacAtCleanup");
  for (pugi::xml_node n : in.children("w:num")) {
    const std::string newId = std::to_string(++maxNum);
    numIds[n.attribute("w:numId").value()] = newId;
    pugi::xml_node copy = cleanup ? root.insert_copy_before(n, cleanup) : root.append_copy(n);
    copy.attribute("w:numId") = newId.c_str();
    if (pugi::xml_node a = copy.child("w:abstractNumId"))
      a.attribute("w:val") = abstractIds[Val(a)].c_str();
  }
  return numIds;
}

bool PartTaken(Document &doc, const std::string &name) {
  const auto &e = doc.model().entries;
  return std::find(e.begin(), e.end(), name) != e.end();
}

// Brings the clipboard's relationships (and their parts) into the target;
// the ids the blocks must use.
std::map<std::string, std::string> BringRelationships(Document &doc, const Clip &c) {
  std::map<std::string, std::string> ids;
  if (c.rels.empty()) return ids;
  const std::string mainDir = DirOf(doc.model().mainPart);
  for (const Clip::Rel &rel : c.rels) {
    const std::string id = NewRelId(RelsRoot(doc));
    ids[rel.id] = id;
    if (rel.mode == "External") {
      AddRel(doc, id, rel.type, rel.target, rel.mode);
      continue;
    }
    // The part under its own name, unless that name holds other bytes.
    std::string part = rel.part;
    const size_t dot = part.rfind('.');
    const std::string stem = dot == std::string::npos ? part : part.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : part.substr(dot);
    for (int n = 2; PartTaken(doc, part) && PartBytes(doc, part) != rel.bytes; ++n)
      part = stem + "_" + std::to_string(n) + ext;
    if (!PartTaken(doc, part)) {
      PutPart(doc, part, rel.bytes);
      EnsureContentType(doc, part, rel.contentType);
    }
    const std::string target =
        part.rfind(mainDir, 0) == 0 ? part.substr(mainDir.size()) : "/" + part;
    AddRel(doc, id, rel.type, target, "");
  }
  return ids;
}

// The target's parts that styles, numbering and relationships go into, read
// before anything changes: a paste into a document one of whose parts
// cannot be read (no XML, or too large) is refused with why, and the
// document is left as it was.
WordStatus ReadTargetParts(Document &doc, bool styles, bool numbering, bool rels) {
  if (!styles && !numbering && !rels) return {};
  // Each part with the root element of its kind.
  std::vector<std::pair<std::string, const char *>> parts = {
      {RelsOf(doc.model().mainPart), "Relationships"}};
  for (const auto &[brought, kind, root] :
       {std::tuple{styles, "/styles", "w:styles"}, {numbering, "/numbering", "w:numbering"}})
    if (brought) parts.push_back({RelatedPart(doc, kind), root});
  if (rels) parts.push_back({"[Content_Types].xml", "Types"});
  for (const auto &[part, root] : parts) {
    std::string why;
    if (!part.empty() && !PartXml(doc, part, false, &why, root) && !why.empty())
      return PasteRefused(doc.FullName(), why);
  }
  return {};
}

}  // namespace

WordStatus CheckPasteTarget(Document &doc) {
  if (WordStatus s = ReadTargetParts(doc, true, true, true); !s) return s;
  // The parts a save copies as they are stored: one damaged would stop the
  // save of everything pasted.
  const Document::Model &m = doc.model();
  if (std::string why = DamagedParts(m.package, m.entries, m.held); !why.empty())
    return PasteRefused(doc.FullName(), why);
  return {};
}

WordStatus PasteRefused(const std::string &path, const std::string &why) {
  return WordFailed(kErrPasteRefused, "无法粘贴到文档“" + path + "”：" + why);
}

WordStatus PasteClipboard(Document &doc, long *start, long *end) {
  const Clip &c = Clipboard();
  if (c.empty) return WordFailed(kErrNothingToPaste, "剪贴板为空，无法粘贴");
  if (!c.damage.empty()) return WordFailed(kErrPasteRefused, c.damage);
  if (WordStatus s = ReadTargetParts(doc, c.styles.child("styles").first_child(),
                                     c.numbering.child("numbering").first_child(), !c.rels.empty());
      !s)
    return s;
  if (*start < *end)
    if (WordStatus s = ReplaceText(doc, start, end, ""); !s) return s;
  {
    const StoryIndex &ix = IndexOf(doc);
    if (*start < 0 || *start >= long(ix.units.size()) ||
        ix.units[size_t(*start)].kind == Unit::RowEnd)
      return WordFailed(kErrBadRange, "区域超出文档");
  }

  // The pasted blocks, their references changed to the target's.
  pugi::xml_document work;
  pugi::xml_node blocks = work.append_copy(c.body.child("clip"));
  const auto styleIds = BringStyles(doc, c);
  const auto numIds = BringNumbering(doc, c);
  const auto relIds = BringRelationships(doc, c);
  pugi::xml_node docRoot = doc.model().xml.child("w:document");
  int docPr = 0;
  EachElement(docRoot, [&](pugi::xml_node e) {
    if (std::strcmp(Local(e.name()), "docPr") == 0)
      docPr = std::max(docPr, e.attribute("id").as_int());
  });
  const std::string relPrefix = c.relPrefix + ":";
  EachElement(blocks, [&](pugi::xml_node e) {
    if (Is(e, "w:pStyle") || Is(e, "w:rStyle") || Is(e, "w:tblStyle")) {
      if (auto m = styleIds.find(Val(e)); m != styleIds.end())
        e.attribute("w:val") = m->second.c_str();
    } else if (Is(e, "w:numId") && Is(e.parent(), "w:numPr")) {
      if (auto m = numIds.find(Val(e)); m != numIds.end()) e.attribute("w:val") = m->second.c_str();
    } else if (std::strcmp(Local(e.name()), "docPr") == 0) {
      e.attribute("id") = ++docPr;
    }
    for (pugi::xml_attribute a : e.attributes())
      if (std::strncmp(a.name(), relPrefix.c_str(), relPrefix.size()) == 0)
        if (auto m = relIds.find(a.value()); m != relIds.end()) a = m->second.c_str();
  });
  // The namespaces the blocks use, declared on the target's root.
  for (const auto &[prefix, uri] : c.namespaces) {
    const std::string name = "xmlns:" + prefix;
    if (!docRoot.attribute(name.c_str())) docRoot.append_attribute(name.c_str()) = uri.c_str();
  }
  // Relationship references written with the target's prefix.
  std::string targetRel = c.relPrefix;
  for (pugi::xml_attribute a : docRoot.attributes())
    if (std::strcmp(a.value(), kRelNs) == 0 && std::strncmp(a.name(), "xmlns:", 6) == 0)
      targetRel = a.name() + 6;
  if (targetRel != c.relPrefix)
    EachElement(blocks, [&](pugi::xml_node e) {
      for (pugi::xml_attribute a : e.attributes())
        if (std::strncmp(a.name(), relPrefix.c_str(), relPrefix.size()) == 0)
          a.set_name((targetRel + ":" + (a.name() + relPrefix.size())).c_str());
    });

  // Split the paragraph at the insertion point; the blocks go between.
  pugi::xml_node p1, p2;
  {
    const StoryIndex &ix = IndexOf(doc);
    const ParagraphSpan &ps = ix.paragraphs[size_t(ix.units[size_t(*start)].paragraph)];
    if (*start == ps.start) {
      p2 = ps.node;
    } else {
      p1 = ps.node;
      SplitParagraphBefore(doc, *start);
      p2 = p1.next_sibling();
    }
  }
  pugi::xml_node parent = p2.parent();
  bool first = true;
  for (pugi::xml_node b = blocks.first_child(); b; b = b.next_sibling()) {
    if (first && p1 && Is(b, "w:p")) {
      // The first paragraph pasted continues the one the insertion point is in,
      // which takes its properties.
      p1.remove_child("w:pPr");
      for (pugi::xml_node k : b.children()) Is(k, "w:pPr") ? p1.prepend_copy(k) : p1.append_copy(k);
    } else {
      parent.insert_copy_before(b, p2);
    }
    first = false;
  }
  doc.model().index.reset();
  doc.model().edited = true;
  doc.markChanged();

  const StoryIndex &ix = IndexOf(doc);
  long after = long(ix.units.size()) - 1;
  for (const ParagraphSpan &ps : ix.paragraphs)
    if (ps.node == p2) {
      after = ps.start;
      break;
    }
  *start = *end = after;
  return {};
}

}  // namespace varnoth::office::word
