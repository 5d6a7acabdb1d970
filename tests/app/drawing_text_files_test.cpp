// Every command that copies a drawing's text into a file: a character GBK
// lacks ("²") is written as "?", the rest of the file byte for byte as
// before, Chinese names included.

#include <gtest/gtest.h>

#include "app/shell_commands.h"
#include "cad/automation/cass_code.h"
#include "cad/automation/host.h"
#include "common/textfile.h"
#include "qc/qc.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

using cad::EntityRef;
using cad::InputAnswer;

// Creates the layer before the text is put on it; the text height is 1.
EntityRef Text(test::SessionHost &h, const std::string &layer, const std::string &s, double x,
               double y) {
  h.doc->GetLayers().Add(layer);
  EntityRef t = h.doc->GetModelSpace().AddText(s, {x, y, 0}, 1.0).value;
  t.SetLayer(layer);
  return t;
}

// Answers are queued in the order the command asks.
void Answer(test::SessionHost &h, InputAnswer a) { h.input.answers.push_back(std::move(a)); }

// The selection is answered by the entities' handle values.
void Select(test::SessionHost &h, const std::vector<EntityRef> &es) {
  std::vector<std::uint64_t> handles;
  for (const EntityRef &e : es) handles.push_back(e.handleValue());
  Answer(h, InputAnswer::Selection(handles));
}

struct DrawingTextCase {
  std::string procedure;
  void (*prepare)(test::SessionHost &);
  std::vector<std::string> written;  // the result file's lines
};

// Each case runs in a fresh host with every command registered. The result file's bytes must equal
// the expected lines joined and encoded in GBK, the editor must open that file once, and no
// message may mention GBK, so the lacking character is replaced without any warning.
TEST(DrawingTextFiles, CharactersGbkLacksBecomeQuestionMarks) {
  const DrawingTextCase cases[] = {
      {"heightzhidong_Click",
       [](test::SessionHost &h) {
         EntityRef check = Text(h, "gcd1", "25.00", 100, 100);
         Text(h, "gcd", "25.2米²", 101, 100);
         Text(h, "gcd", "30", 105, 105);
         Select(h, {check});
         // Enter keeps the default search width.
         Answer(h, InputAnswer::Enter());  // the search width
       },
       {" 检测,25,原测,25.2米?,差,20"}},
      {"heightshougong_Click",
       [](test::SessionHost &h) {
         EntityRef check = Text(h, "gcd1", "10.55米²", 5, 0.5);
         // The two 3D polylines run at heights 10 and 11. The check point at y 0.5 lies midway
         // between them, so the drawing reads 10.50; 10.55 less 10.50 is 0.05, written as 5.0.
         EntityRef c10 = h.doc->GetModelSpace().AddPolyline({0, 0, 10, 10, 0, 10}).value;
         h.doc->GetModelSpace().AddPolyline({0, 1, 11, 10, 1, 11});
         Select(h, {check});
         Answer(h, InputAnswer::Pick(c10.handleValue(), cad::Point3{5, 0, 0}));
         Answer(h, InputAnswer::AtPoint({5, 0, 0}, false));
         Answer(h, InputAnswer::AtPoint({5, 1, 0}, false));
         Answer(h, InputAnswer::AtPoint({5, 0.5, 0}, false));
         Answer(h, InputAnswer::Enter());  // the pause
       },
       {"山地->检测高程：10.55米? 图面高程：10.50 差值：5.0"}},
      {"DWGtextoutput_Click",
       [](test::SessionHost &h) {
         // The spaces around " 站3 " are trimmed in the file.
         Select(h, {Text(h, "0", " 站3 ", 0, 0), Text(h, "0", "面积120m²", 0, 5),
                    Text(h, "0", "梅陇", 0, 10)});
       },
       {"站3", "面积120m?", "梅陇"}},
      {qc::ButtonProcedure(7),
       [](test::SessionHost &h) {
         // CASSPATH points at a fixture folder of CASS data that the check reads.
         h.settings.SaveCsSet("CASSPATH=", test::fixture("qc/cass").string());
         h.doc->GetLayers().Add("ASSIST");
         EntityRef e = h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 5, 0, 5, 5}).value;
         e.SetLayer("ASSIST");
         // The ² in the CASS code shows up as "----平潭?" in the report.
         cad::WriteCassCode(e, "平潭²");
         Select(h, {e});
       },
       {"1.文档的Assist图层中存在如下属性的地物（如下出现异常代码，请检查图形）：",
        "2.文档中存在如下不符合CASS属性要求的地物：", "----平潭?",
        "*********图形属性与图层不匹配(实际情况可不处理)：", "*********异常地物存放入0图层中。"}},
      {"frmzb.Command3_Click",
       [](test::SessionHost &h) {
         EntityRef line =
             h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 100, 0, 100, 100, 0, 100}).value;
         line.SetClosed(true);
         Text(h, "0", "J1²", 0.5, 0.5);
         Text(h, "0", "站3", 100.5, 0.5);
         Text(h, "0", "路", 100.5, 100.5);
         Text(h, "0", "梅陇", 0.5, 100.5);
         // Picking the closed square lists each vertex with the nearby text as its name, and
         // coordinates to three decimals.
         Answer(h, InputAnswer::Pick(line.handleValue(), cad::Point3{0, 0, 0}));
         Answer(h, InputAnswer::Enter());  // the search radius
       },
       {"J1?,0.000,0.000", "站3,100.000,0.000", "路,100.000,100.000", "梅陇,0.000,100.000"}},
  };
  for (const DrawingTextCase &c : cases) {
    SCOPED_TRACE(c.procedure);
    test::SessionHost h("drawing_text");
    CommandRegistry registry;
    RegisterAllCommands(registry, [] {});
    h.session.commands = &registry;
    c.prepare(h);
    registry.run(h.session, c.procedure);
    const std::filesystem::path out = h.session.paths.resultFile();
    EXPECT_EQ(ReadBytes(out), Utf8ToGbk(JoinLines(c.written)));
    // The result file is the only file opened.
    EXPECT_EQ(h.ui.opened, std::vector<std::string>{out.string()});
    for (const auto &m : h.ui.messages) EXPECT_EQ(m.text.find("GBK"), std::string::npos) << m.text;
  }
}

}  // namespace
}  // namespace varnoth
