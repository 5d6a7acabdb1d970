#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "test_support.h"
#include "traverse/traverse_editor_commands.h"
#include "traverse/traverse_file.h"

namespace varnoth::traverse::test {

// A private data, work and config folder with the report settings, a scripted
// UI and the context the commands take.
struct TraverseEnv {
  std::filesystem::path root;
  Paths paths;
  CsSet settings;
  ScriptedUi ui;
  TraverseContext ctx;

  TraverseEnv()
      : root(MakeRoot()),
        paths(root / "data", root / "work", root / "config"),
        settings(root / "config" / "Varnoth.ini"),
        ctx{ui, paths, settings, {}, nullptr, {}} {
    std::filesystem::create_directories(root / "config");
    for (auto [k, v] : {std::pair{"MydxfileSavepath=", "d:\\"},
                        {"QW_PM=", "3"},
                        {"QW_GC=", "3"},
                        {"gongcheng=", "1：500数字化地形测量"},
                        {"danwei=", "测绘队"},
                        {"zbxt=", "1980西安坐标系"},
                        {"gcxt=", "1985国家高程基准"},
                        {"zyjd=", "114度30分"},
                        {"Dxxc_pm=", "24"},
                        {"Dxxc_gc=", "0.01"}})
      settings.SaveCsSet(k, v);
  }
  ~TraverseEnv() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  static std::filesystem::path MakeRoot() {
    static int counter = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("varnoth_trav_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(p);
    return p;
  }
};

// Loads a fixture traverse file into an editor's grids.
inline void LoadFixture(TraverseEditor &ed, const std::string &name) {
  auto lines = ReadLines(varnoth::test::fixture("traverse/" + name));
  LoadTraverseLines(lines, ed.known(), ed.observations());
}

}  // namespace varnoth::traverse::test
