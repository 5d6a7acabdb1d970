// Dictionaries: the named dictionaries of a document and the xrecords in
// them and in the entities' extension dictionaries.

#include "cad/automation/host.h"

#include "cad/automation/host_internal.h"

namespace varnoth::cad {

Result<std::uint64_t> Dictionaries::Item(const std::string &name) const {
  Dictionary *root = doc_->drawing().rootDictionary();
  std::uint64_t h = root ? root->get(name) : 0;
  if (!h) return Fail(kHrKeyNotFound);
  return h;
}

Result<std::uint64_t> Dictionaries::Add(const std::string &name) {
  if (name.empty()) return Invalid();
  const std::uint64_t made = doc_->drawing().namedDictionary(name).handle();
  doc_->MarkModified();
  return made;
}

Result<std::uint64_t> Dictionaries::AddXRecord(std::uint64_t dictionary, const std::string &key) {
  Drawing &d = doc_->drawing();
  Dictionary *dict = d.dictionary(dictionary);
  if (!dict || key.empty()) return Invalid();
  if (XRecord *x = d.xrecord(*dict, key)) return x->handle();
  const std::uint64_t made = d.setXRecord(*dict, key, {}).handle();
  doc_->MarkModified();
  return made;
}

Result<std::uint64_t> Dictionaries::GetObject(std::uint64_t dictionary,
                                              const std::string &key) const {
  Dictionary *dict = doc_->drawing().dictionary(dictionary);
  if (!dict) return Invalid();
  std::uint64_t h = dict->get(key);
  if (!h) return Fail(kHrKeyNotFound);
  return h;
}

Status Dictionaries::Remove(std::uint64_t dictionary, const std::string &key) {
  Dictionary *dict = doc_->drawing().dictionary(dictionary);
  if (!dict) return Invalid();
  if (!dict->remove(key)) return Fail(kHrKeyNotFound);
  doc_->MarkModified();
  return {};
}

Result<Pairs> Dictionaries::GetXRecordData(std::uint64_t xrecord) const {
  auto *x = dynamic_cast<XRecord *>(doc_->drawing().handleToObject(xrecord));
  if (!x) return Invalid();
  return x->data();
}

Status Dictionaries::SetXRecordData(std::uint64_t xrecord, const Pairs &data) {
  auto *x = dynamic_cast<XRecord *>(doc_->drawing().handleToObject(xrecord));
  if (!x) return Invalid();
  x->setData(data);
  doc_->MarkModified();
  return {};
}

}  // namespace varnoth::cad
