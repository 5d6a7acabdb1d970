#include "mapedit/support.h"

#include <filesystem>

#include "cad/automation/drawn_points.h"
#include "common/command_write.h"
#include "common/textfile.h"

#include <ctime>

namespace varnoth::mapedit {

Document *Attach(Session &session, bool message, Show show) {
  if (!cad::AttachAcad(session, message ? cad::AttachReport::Standard : cad::AttachReport::Silent))
    return nullptr;
  Document *doc = cad::ActiveDocument(session);
  if (!doc) return nullptr;
  if (show == Show::Maximised) cad::ShowAcad(session);
  if (show == Show::Visible) session.acadApp->Visible = true;
  return doc;
}

void Say(Document &doc, const std::string &text) { doc.GetUtility().Prompt(text); }

std::optional<Point3> PickPoint(Document &doc, const std::string &prompt) {
  auto p = doc.GetUtility().GetPoint(std::nullopt, prompt);
  if (!p || p.value.x == 0) return std::nullopt;
  return p.value;
}

cad::XItems CassCode(const std::string &app, const std::string &code) {
  return {{1001, app}, {1000, code}};
}

bool CheckCassObjects(Document &doc,
                      std::initializer_list<std::pair<const char *, std::string>> objects) {
  std::string missing;
  for (const auto &[kind, name] : objects) {
    const std::string k = kind;
    if (name.empty()) continue;
    bool there = true;
    const char *word = "";
    if (k == "layer") {
      there = static_cast<bool>(doc.GetLayers().Item(name));
      word = "图层";
    } else if (k == "linetype") {
      there = static_cast<bool>(doc.Linetypes().Item(name));
      word = "线型";
    } else if (k == "block") {
      there = static_cast<bool>(doc.Blocks().Item(name));
      word = "图块";
    } else if (k == "style") {
      there = static_cast<bool>(doc.TextStyles().Item(name));
      word = "文字样式";
    } else if (k == "app") {
      there = static_cast<bool>(doc.RegisteredApplications().Item(name));
      word = "注册应用";
    }
    if (there) continue;
    missing += (missing.empty() ? "" : "，") + std::string(word) + " " + name;
  }
  if (missing.empty()) return true;
  Say(doc, "\r\n图中缺少：" + missing);
  return false;
}

std::vector<Point3> Vertices(const EntityRef &e) {
  std::vector<Point3> out = cad::DrawnVertices(e);
  auto name = e.ObjectName();
  if (name && name.value == "AcDbPolyline")
    for (Point3 &p : out) p.z = 0;
  return out;
}

Now LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool WriteFileLines(Session &s, const std::filesystem::path &path,
                    const std::vector<std::string> &lines) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return WriteDrawingTextOrSay(s.ui, path, lines);
}

}  // namespace varnoth::mapedit
