#pragma once

// A session over a small cadastral drawing made here: the 33 applications of
// the parcel record registered (and one other), three grouped parcels with
// records and note records, an old-style parcel, one with a short record,
// one with none, one whose data begin with another application, texts on
// JMD and laf, and an open polyline on layer 0.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/ui.h"
#include "parcels/parcels.h"
#include "session_host.h"

namespace varnoth::parcels::test {

// The values of a parcel's record at the value indexes.
inline std::array<std::string, kParcelItems> ParcelValues(const std::string &number) {
  std::array<std::string, kParcelItems> v;
  v[2] = number;
  v[3] = "张三";
  v[4] = "071城镇住宅用地";
  v[6] = "b";
  v[24] = "城关镇";
  v[26] = "路";
  v[28] = "李四";
  v[30] = "王五";
  v[32] = "河";
  v[36] = "住宅";
  v[42] = "0037";
  v[44] = "某府国用（2005）第1号";
  v[46] = "2006.3.15";
  v[48] = "2006.3.10";
  v[64] = "1250.5";
  return v;
}

struct ParcelHost : varnoth::test::SessionHost {
  // The parcels, in drawing order.
  std::vector<cad::EntityRef> grouped;               // three parcels with notes
  std::array<std::vector<cad::EntityRef>, 3> notes;  // number, land use, owner note of each
  cad::EntityRef oldStyle, shortRecord, noRecord, otherFirst, openLine;
  std::vector<cad::EntityRef> labels;  // texts on JMD and laf

  explicit ParcelHost(bool running = true) : SessionHost("parcels", running) {
    if (running) Build();
  }

  cad::EntityRef Rect(double x, double y, double w, double h, bool lightweight = true) {
    cad::ModelSpace ms = doc->GetModelSpace();
    cad::EntityRef e =
        lightweight ? ms.AddLightWeightPolyline({x, y, x + w, y, x + w, y + h, x, y + h}).value
                    : ms.AddPolyline({x, y, 0, x + w, y, 0, x + w, y + h, 0, x, y + h, 0}).value;
    e.SetClosed(true);
    e.SetLayer("jzd");
    return e;
  }

  cad::EntityRef Text(const std::string &s, double x, double y, const std::string &layer,
                      const std::string &code = {}) {
    cad::EntityRef t = doc->GetModelSpace().AddText(s, {x, y, 0}, 1).value;
    t.SetLayer(layer);
    if (!code.empty()) t.SetXData({{1001, std::string("SOUTH")}, {1000, code}});
    return t;
  }

  void Build() {
    cad::NamedTable apps = doc->RegisteredApplications();
    apps.Add("SOUTH");
    for (auto key : ParcelKeys()) apps.Add(std::string(key));
    apps.Add("OTHER");
    for (const char *layer : {"jzd", "JMD", "laf"}) doc->GetLayers().Add(layer);
    for (int k = 0; k < 3; ++k) {
      const double x = 438500 + 100 * k, y = 2530200;
      cad::EntityRef p = Rect(x, y, 20, 15);
      p.SetXData(BuildParcelXData(ParcelValues("01020003" + std::to_string(7 + k))));
      WriteParcelNote(p, {"附记\r\n第" + std::to_string(k + 1) + "宗地的附记，共两行",
                          "界址线类别：界址线\r\n位置：中", "300"});
      notes[k] = {Text("3" + std::to_string(7 + k), x + 5, y + 8, "jzd", "302002"),
                  Text("071", x + 5, y + 6, "jzd", "302003"),
                  Text("张三", x + 5, y + 4, "jzd", "302004")};
      const std::string group = doc->GetGroups().Add("*").value;
      std::vector<cad::EntityRef> members{p};
      members.insert(members.end(), notes[k].begin(), notes[k].end());
      doc->GetGroups().AppendItems(group, members);
      grouped.push_back(p);
    }
    oldStyle = Rect(438800, 2530200, 20, 15, false);
    oldStyle.SetXData(BuildParcelXData(ParcelValues("010200040")));
    shortRecord = Rect(438900, 2530200, 20, 15);
    {
      cad::XItems items = BuildParcelXData(ParcelValues("010200041"));
      items.resize(11);
      shortRecord.SetXData(items);
    }
    noRecord = Rect(439000, 2530200, 20, 15);
    otherFirst = Rect(439100, 2530200, 20, 15);
    otherFirst.SetXData({{1001, std::string("OTHER")}, {1000, std::string("其他程序")}});
    otherFirst.SetXData(BuildParcelXData(ParcelValues("010200043")));
    labels = {Text("甲", 438510, 2530300, "JMD"), Text("乙", 438505, 2530297, "laf"),
              Text("丙", 438520, 2530293, "JMD")};
    openLine = doc->GetModelSpace().AddLightWeightPolyline({0, 0, 10, 0, 10, 10}).value;
  }

  // Every parcel-layer polyline, in drawing order.
  std::vector<std::uint64_t> AllParcels() const {
    std::vector<std::uint64_t> h;
    for (const auto &p : grouped) h.push_back(p.handleValue());
    for (const auto *p : {&oldStyle, &shortRecord, &noRecord, &otherFirst})
      h.push_back(p->handleValue());
    return h;
  }
  void Select(std::vector<std::uint64_t> handles) {
    input.answers.push_back(cad::InputAnswer::Selection(std::move(handles)));
  }
  std::string Last(const std::vector<ScriptedUi::Message> &m) const {
    return m.empty() ? std::string() : m.back().text;
  }
};

}  // namespace varnoth::parcels::test
