// Layers and the named tables (blocks, text styles, linetypes, registered
// applications) of a document.

#include "cad/automation/host.h"

#include "cad/automation/drawing_copy.h"
#include "cad/automation/host_internal.h"
#include "cad/model/name_fold.h"
#include "common/fields.h"

namespace varnoth::cad {

namespace {
// Copies the layer's name, on, frozen, locked, colour and linetype into a LayerInfo, in the order
// LayerInfo's fields take them.
LayerInfo InfoOf(const cad::Layer &l) {
  return {l.name(), l.isOn(), l.frozen(), l.locked(), l.color(), l.linetype()};
}
}  // namespace

// The count is the size of the drawing's layer list, narrowed to long.
long Layers::Count() const { return static_cast<long>(doc_->drawing().layers().size()); }

// The index is zero-based over the drawing's layer list. With three layers, index 3 or -1 gives
// Invalid.
Result<LayerInfo> Layers::Item(long index) const {
  auto all = doc_->drawing().layers();
  if (index < 0 || index >= static_cast<long>(all.size())) return Invalid();
  return InfoOf(*all[index]);
}

// A name the drawing does not find gives kHrKeyNotFound rather than Invalid, so a caller can tell
// a missing name from a bad index.
Result<LayerInfo> Layers::Item(const std::string &name) const {
  const cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  return InfoOf(*l);
}

// An existing layer is returned as it stands and the document is not marked modified. The lookup
// comes before ValidName, so only a new name is checked, and only a new layer marks the document
// modified.
Result<LayerInfo> Layers::Add(const std::string &name) {
  if (const cad::Layer *l = doc_->drawing().layer(name)) return InfoOf(*l);
  if (!ValidName(name)) return Invalid();
  LayerInfo made = InfoOf(doc_->drawing().addLayer(name));
  doc_->MarkModified();
  return made;
}

// The document is marked modified even when the layer already had this state.
Status Layers::SetLayerOn(const std::string &name, bool on) {
  cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  l->setOn(on);
  doc_->MarkModified();
  return {};
}

Status Layers::SetFreeze(const std::string &name, bool frozen) {
  cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  // Only freezing is checked against the current layer, read from CLAYER with "0" as its default;
  // thawing is never refused.
  if (frozen &&
      SameName(doc_->drawing(), l->name(), doc_->drawing().stringVariable("CLAYER", "0"))) {
    return Invalid();  // the current layer cannot be frozen
  }
  l->setFrozen(frozen);
  doc_->MarkModified();
  return {};
}

Status Layers::SetColor(const std::string &name, int aci) {
  cad::Layer *l = doc_->drawing().layer(name);
  if (!l) return Fail(kHrKeyNotFound);
  // Only colour numbers 1 to 255 are taken; 0, 256 and anything outside that range give Invalid.
  if (aci < 1 || aci > 255) return Invalid();
  l->setColor(aci);
  doc_->MarkModified();
  return {};
}

// A table the drawing does not have counts as empty rather than failing.
long NamedTable::Count() const {
  const Table *t = doc_->drawing().table(table_);
  return t ? static_cast<long>(t->entries.size()) : 0;
}

Result<std::string> NamedTable::Item(long index) const {
  const Table *t = doc_->drawing().table(table_);
  if (!t || index < 0 || index >= static_cast<long>(t->entries.size())) return Invalid();
  return t->entries[index]->name();
}

Result<std::string> NamedTable::Item(const std::string &name) const {
  const TableEntry *e = doc_->drawing().tableEntry(table_, name);
  if (!e) return Fail(kHrKeyNotFound);
  return e->name();
}

// Block names go through addBlock, so a block record is made by the drawing's own block path;
// every other table uses addTableEntry. An existing entry is returned with the spelling it is
// stored under.
Result<std::string> NamedTable::Add(const std::string &name) {
  if (const TableEntry *e = doc_->drawing().tableEntry(table_, name)) return e->name();
  if (!ValidName(name)) return Invalid();
  std::string made = table_ == "BLOCK_RECORD" ? doc_->drawing().addBlock(name).name()
                                              : doc_->drawing().addTableEntry(table_, name).name();
  doc_->MarkModified();
  return made;
}

// Blocks cannot be copied this way. An entry that the target already has is kept and its name
// returned, so nothing from the source overwrites it. The name returned is the source's spelling.
Result<std::string> NamedTable::CopyFrom(const Document &from, const std::string &name) {
  if (table_ == "BLOCK_RECORD") return Invalid();
  const TableEntry *source = from.drawing().tableEntry(table_, name);
  if (!source) return Fail(kHrKeyNotFound);
  if (const TableEntry *e = doc_->drawing().tableEntry(table_, name)) return e->name();
  CopyTableEntry(from.drawing(), doc_->drawing(), table_, source->name());
  doc_->MarkModified();
  return source->name();
}

}  // namespace varnoth::cad
