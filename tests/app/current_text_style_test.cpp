// The texts commands add take the drawing's current text style: in a
// drawing where CASS made its style HZ current, every text a command adds
// is in HZ; where Standard is current they name no style, as they always
// did.

#include <gtest/gtest.h>

#include "app/shell_commands.h"
#include "cad/automation/host.h"
#include "common/textfile.h"
#include "parcels/boundary_commands.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;
using cad::EntityRef;

void Answer(test::SessionHost &h, const std::string &line) {
  h.input.answers.push_back(*cad::ScriptedInput::Parse(line));
}

// A file of the program's kind (GBK, CR LF) in the test's folder, given to
// the next file dialog.
void FileAnswer(test::SessionHost &h, const std::string &name,
                const std::vector<std::string> &lines) {
  const fs::path path = h.root / name;
  WriteLines(path, lines);
  h.ui.fileAnswers.push_back({path.string()});
}

EntityRef Square(test::SessionHost &h) {
  EntityRef p = h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10}).value;
  p.SetClosed(true);
  return p;
}

// Texts of names, as a levelling network's stations stand in the drawing.
void Names(test::SessionHost &h) {
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ms.AddText("站3", {1000, 2000, 0}, 2);
  ms.AddText("梅陇", {1100, 2200, 0}, 2);
  ms.AddText("平潭", {1200, 2000, 0}, 2);
  ms.AddText("路", {1300, 2100, 0}, 2);
}

struct StyleCase {
  const char *procedure;
  void (*prepare)(test::SessionHost &);
};

const StyleCase kCases[] = {
    // parcel pre-numbering
    {"CASSZDYBH_Click",
     [](test::SessionHost &h) {
       h.doc->GetLayers().Add("JMD");
       EntityRef t = h.doc->GetModelSpace().AddText("甲", {5, 5, 0}, 1).value;
       t.SetLayer("JMD");
       for (int k = 0; k < 3; ++k) Answer(h, "int 1");
       Answer(h, "select " + t.Handle());
     }},
    // land-class labels
    {"Adddlzj1_Click",
     [](test::SessionHost &h) {
       h.doc->GetLayers().Add("地类_021");
       EntityRef p = Square(h);
       p.SetLayer("地类_021");
       Answer(h, "select " + p.Handle());
     }},
    // length labels
    {"lenghtbiaozhu_Click",
     [](test::SessionHost &h) {
       EntityRef p = h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 3, 4, 3, 10}).value;
       Answer(h, "select " + p.Handle());
     }},
    // the vertices of a line numbered and labelled
    {"frmzb.Command1_Click",
     [](test::SessionHost &h) {
       parcels::SetFrmzbValue(parcels::FrmzbState(), "Text1(1)", "站");
       parcels::SetFrmzbValue(parcels::FrmzbState(), "Check1(2)", "1");
       Answer(h, "select " + Square(h).Handle());
     }},
    // the boundary-point table drawn from its template
    {"jzdbgxxxxx_Click",
     [](test::SessionHost &h) {
       h.session.commands->run(h.session, "Autosavejzmk_Click", 0);
       FileAnswer(h, "points.txt", {"站3,1,5", "路,1.5E+3,5", "平潭,3,5"});
       Answer(h, "point 0,0");
       Answer(h, "string 1");
     }},
    // levelling sections between the names of the drawing
    {"PCYnumbertoAutocad_Click",
     [](test::SessionHost &h) {
       Names(h);
       FileAnswer(h, "level.txt", {"站3,梅陇,*****,123.6,1.5E-2", "平潭,路,,1.5E+3,-0.01234"});
     }},
    // traverse routes from a point file
    {"zhdxlxpl_Click",
     [](test::SessionHost &h) {
       FileAnswer(h, "route.xyh",
                  {"站3   3512345.678   512345.678   12.3", "路 3512355.678 512355.678 12.5",
                   "平潭   3512365.678   512365.678   13.5"});
       h.ui.inputAnswers.push_back("2.5");
     }},
};

TEST(CurrentTextStyle, TextsCommandsAddTakeIt) {
  const parcels::FrmzbValues form = parcels::FrmzbState();
  for (const std::string current : {"HZ", "Standard"}) {
    for (const StyleCase &c : kCases) {
      SCOPED_TRACE(current + " " + c.procedure);
      test::SessionHost h("text_style");
      CommandRegistry registry;
      RegisterAllCommands(registry, [] {});
      h.session.commands = &registry;
      cad::Drawing &d = h.doc->drawing();
      h.doc->TextStyles().Add("HZ");
      d.tableEntry("STYLE", "HZ")->set(3, "tssdeng.shx");
      d.tableEntry("STYLE", "HZ")->set(4, "hztxt.shx");
      ASSERT_TRUE(h.doc->SetVariable("TEXTSTYLE", current));
      c.prepare(h);
      const long before = h.doc->GetModelSpace().Count();
      registry.run(h.session, c.procedure);
      parcels::FrmzbState() = form;
      int texts = 0;
      cad::ModelSpace ms = h.doc->GetModelSpace();
      for (long i = before; i < ms.Count(); ++i) {
        const cad::Entity *e = ms.Item(i).value.get();
        if (e->type() != "TEXT" && e->type() != "MTEXT") continue;
        ++texts;
        if (current == "HZ")
          EXPECT_EQ(e->str(7), "HZ") << e->str(1);
        else
          EXPECT_FALSE(e->has(7)) << e->str(1);  // the bytes written before
      }
      EXPECT_GT(texts, 0);
    }
  }
}

}  // namespace
}  // namespace varnoth
