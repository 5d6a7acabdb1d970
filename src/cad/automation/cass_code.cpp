#include "cad/automation/cass_code.h"

namespace varnoth::cad {

std::optional<std::string> ReadCassCode(const EntityRef &e) {
  auto x = e.GetXData();
  if (!x || x.value.size() < 2) return std::nullopt;
  return VariantText(x.value[1].value);
}

Status WriteCassCode(EntityRef &e, const std::string &code) {
  Document *doc = e.document();
  if (!doc) return Fail(kHrInvalidArg);
  NamedTable apps = doc->RegisteredApplications();
  if (!apps.Item(std::string(kCassApplication))) {
    if (Status s = apps.Add("SOUTH"); !s) return s;
  }
  return e.SetXData({{1001, std::string(kCassApplication)}, {1000, code}});
}

}  // namespace varnoth::cad
