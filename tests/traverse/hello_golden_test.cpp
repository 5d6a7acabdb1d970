// The Hello commands on GBK result files against golden files, byte for byte,
// and the traverse script run through the drawing host's SCRIPT command.

#include <gtest/gtest.h>

#include "cad/automation/host.h"
#include "cad/automation/user_input.h"
#include "cad/commands/command_line.h"
#include "common/textfile.h"
#include "traverse/hello_commands.h"
#include "traverse_test_util.h"

namespace varnoth::traverse {
namespace {

using test::TraverseEnv;
namespace fs = std::filesystem;

fs::path Hello(const std::string &name) { return varnoth::test::fixture("traverse/hello/" + name); }

TEST(HelloGolden, TableScriptAndHeightInput) {
  TraverseEnv env;
  const fs::path dir = env.root / "work" / "导线";
  fs::create_directories(dir);
  for (const char *name : {"A12.OUT", "A12H.ouT", "B7H.ou"}) fs::copy_file(Hello(name), dir / name);

  HelloBoxes boxes;
  boxes.planePath = "d:\\导线\\A12.OUT";
  boxes.heightPath = "d:\\导线\\A12H.ouT";
  env.ui.msgAnswers = {MsgResult::No, MsgResult::Yes};  // no orientation rows, the header
  hello_Command8_Click(env.ctx, boxes);
  EXPECT_EQ(ReadBytes(dir / "A12.XYH"), ReadBytes(Hello("A12.XYH.golden")));
  EXPECT_EQ(ReadBytes(env.paths.resultFile()), ReadBytes(Hello("A12.XYH.golden")));
  const fs::path script = env.paths.ProgramFolder() / "ZD.scr";
  EXPECT_EQ(ReadBytes(script), ReadBytes(Hello("zd.scr.golden")));

  boxes.height1 = " 10.5 ";
  boxes.height2 = "20";
  env.ui.fileAnswers = {{"d:\\导线\\B7H.ou"}};
  hello_Command7_Click(env.ctx, boxes);
  EXPECT_EQ(ReadBytes(dir / "B7H.IN"), ReadBytes(Hello("B7H.IN.golden")));

  // The script draws one polyline through the points and a text at each.
  cad::Application app;
  app.Start();
  cad::Document *doc = app.GetDocuments().Add().value;
  cad::CommandInterpreter interp;
  cad::ScriptedInput input;
  app.commandLine = &interp;
  app.input = &input;
  doc->SendCommand("script " + script.string() + "\r\n");
  std::vector<std::pair<double, double>> vertices;
  std::vector<std::string> texts;
  int polylines = 0;
  for (const auto &e : doc->drawing().modelSpace()) {
    if (auto *pl = dynamic_cast<const cad::LwPolyline *>(e.get())) {
      ++polylines;
      for (const auto &v : pl->vertices()) vertices.push_back({v.x, v.y});
    } else if (auto *t = dynamic_cast<const cad::Text *>(e.get())) {
      texts.push_back(t->text());
    }
  }
  EXPECT_EQ(polylines, 1);
  EXPECT_EQ(vertices,
            (std::vector<std::pair<double, double>>{{601.25, 3101.5}, {640.5, 3180.125}}));
  EXPECT_EQ(texts, (std::vector<std::string>{"导1        ", "T2        "}));
  EXPECT_EQ(doc->drawing().modelSpace().size(), 3u);
}

}  // namespace
}  // namespace varnoth::traverse
