#pragma once

// The host with one new drawing, its command line and scripted answers: the
// ground of the tests that send commands to a drawing.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/user_input.h"
#include "cad/commands/command_line.h"
#include "common/paths.h"
#include "test_support.h"

namespace varnoth::cad {

class HostFixture : public ::testing::Test {
 public:
  void SetUp() override {
    app.Start();
    doc = app.GetDocuments().Add().value;
    app.commandLine = &interp;
    app.input = &input;
  }
  // Entities drawn straight into the drawing, and what tests read back.
  Drawing &d() { return doc->drawing(); }
  LwPolyline &Lw(std::vector<std::pair<double, double>> pts, bool closed = false) {
    auto &lw = d().add<LwPolyline>("LWPOLYLINE");
    std::vector<LwVertex> v;
    for (auto [x, y] : pts) v.push_back({x, y, 0, 0, 0});
    lw.setVertices(v);
    lw.setClosed(closed);
    return lw;
  }
  Line &Ln(double x1, double y1, double x2, double y2) {
    auto &l = d().add<Line>("LINE");
    l.setStart({x1, y1, 0});
    l.setEnd({x2, y2, 0});
    return l;
  }
  static std::string H(const Entity &e) { return HandentText(e.handleText()); }
  size_t Count() const { return doc->drawing().modelSpace().size(); }
  Entity &Last() { return *d().modelSpace().back(); }

  Application app;
  Document *doc = nullptr;
  CommandInterpreter interp;
  ScriptedInput input;
};

// The host over the program's folders in a folder of the test's own, "d:\\"
// being the work folder, which holds a 4 × 2 red image tiny.png.
class ImageHostFixture : public HostFixture {
 public:
  explicit ImageHostFixture(const char *folder) : tmp(folder), dir(tmp.path) {}
  void SetUp() override {
    HostFixture::SetUp();
    app.pathMapping = Paths(dir / "data", dir / "work", dir / "config");
    std::filesystem::create_directories(dir / "work");
    QImage px(4, 2, QImage::Format_RGB32);
    px.fill(Qt::red);
    ASSERT_TRUE(px.save(QString::fromStdString((dir / "work" / "tiny.png").string())));
  }
  // Writes `text` as the file `name` of the test's folder and opens it: the
  // drawing the commands then go to. Whether it opened (a failure says why).
  bool OpenText(const std::string &name, const std::string &text) {
    const std::filesystem::path file = dir / name;
    std::ofstream(file, std::ios::binary) << text;
    auto opened = app.GetDocuments().Open(file.string());
    EXPECT_TRUE(opened.ok()) << opened.message;
    if (!opened.ok()) return false;
    doc = opened.value;
    return true;
  }

  varnoth::test::TempDir tmp;
  std::filesystem::path dir;
};

}  // namespace varnoth::cad
