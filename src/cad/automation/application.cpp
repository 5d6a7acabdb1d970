// Documents and Application: the host itself, the drawings it holds open and
// which of them is active.

#include "cad/automation/host.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "cad/automation/host_internal.h"
#include "cad/automation/host_menu.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/entity_geometry.h"
#include "common/paths.h"

namespace varnoth::cad {

long Documents::Count() const { return static_cast<long>(app_->documents().size()); }

Result<Document *> Documents::Item(long index) const {
  auto &docs = app_->documents();
  if (index < 0 || index >= static_cast<long>(docs.size())) return Invalid();
  return docs[index].get();
}

Document *Documents::Find(const std::string &path) const {
  const std::filesystem::path p = DrawingPath(path);
  for (const auto &doc : app_->documents())
    if (!doc->FullName().empty() && SameFile(doc->FullName(), p)) return doc.get();
  return nullptr;
}

Result<Document *> Documents::Open(const std::string &path) {
  std::filesystem::path p = DrawingPath(path);
  UserInput *in = app_->input;
  // One file, one document: a second copy's edits and saves would overwrite
  // the first's.
  if (Document *open = Find(path)) {
    if (in) in->CommandLine("图形“" + open->Name() + "”已经打开。");
    app_->activate(open);
    return open;
  }
  std::unique_ptr<Drawing> d;
  // The groups are read where they are first asked for: the window's scene and the index
  // below read every entity's on several cores and let them go again, so that a city's
  // drawing never holds them all at once.
  try {
    d = Drawing::read(p, Drawing::Groups::OnFirstUse);
  } catch (const std::exception &e) {
    if (in) in->CommandLine(e.what());
    return Fail(kHrCannotOpen, e.what());
  }
  d->setPath(p);
  if (in)
    for (const std::string &note : d->loadNotes()) in->CommandLine(note);
  app_->documents().push_back(std::make_unique<Document>(app_, std::move(d)));
  Document *doc = app_->documents().back().get();
  // Model space is indexed for the host's selections when first asked for (on several cores),
  // not here: a city's drawing opens and shows its first frame without that index, in less
  // memory.
  app_->activate(doc);
  return doc;
}

Result<Document *> Documents::Add(const std::string &templatePath) {
  std::unique_ptr<Drawing> d;
  if (!templatePath.empty() && std::filesystem::exists(DrawingPath(templatePath))) {
    try {
      d = Drawing::read(DrawingPath(templatePath));
    } catch (const std::exception &) {
      return Fail(kHrCannotOpen);
    }
    d->setPath({});
  } else {
    d = std::make_unique<Drawing>();
  }
  app_->documents().push_back(std::make_unique<Document>(app_, std::move(d)));
  Document *doc = app_->documents().back().get();
  doc->selectionSets.clear();
  app_->activate(doc);
  return doc;
}

Status Documents::Close() {
  for (const auto &d : app_->documents()) app_->forgetDocument(d.get());
  app_->documents().clear();
  app_->activate(nullptr);
  return {};
}

Application::Application()
    : interpreter_(std::make_unique<CommandInterpreter>()), menus_(std::make_unique<HostMenus>()) {}

Application::~Application() {
  // The documents go first: nothing may reach the interpreter through them.
  docs_.clear();
  active_ = nullptr;
}

void Application::Start() {
  running_ = true;
  if (!commandLine) commandLine = interpreter_.get();
}

void Application::forgetDocument(const Document *doc) {
  interpreter_->Forget(doc);
  std::erase(activeOrder_, doc);
  if (active_ == doc) active_ = nullptr;
}

void Application::activate(Document *doc) {
  active_ = doc;
  if (!doc) return;
  std::erase(activeOrder_, doc);
  activeOrder_.push_back(doc);
}

Document *Application::lastActive() const {
  if (!activeOrder_.empty()) return activeOrder_.back();
  return docs_.empty() ? nullptr : docs_.back().get();
}

void Application::Quit() {
  for (const auto &d : docs_) forgetDocument(d.get());
  docs_.clear();
  activate(nullptr);
  running_ = false;
}

std::string Application::Caption() const {
  return active_ ? "Varnoth 图形 - [" + active_->Name() + "]" : std::string("Varnoth 图形");
}

Document *Application::ActiveDocument() const { return active_; }

Status Application::SetActiveDocument(Document *doc) {
  for (const auto &d : docs_) {
    if (d.get() == doc) {
      activate(doc);
      return {};
    }
  }
  return Invalid();
}

Status Application::ZoomExtents() {
  if (!active_) return Fail(kHrEFail);
  const geom::Box3 all = modelSpaceExtents(active_->drawing());
  if (all.empty()) return {};
  active_->view = ViewOf(all.min.xy(), all.max.xy(), active_->view, true);
  active_->viewChosen = true;
  return {};
}

Status Application::ZoomWindow(const Point3 &a, const Point3 &b) {
  if (!active_) return Fail(kHrEFail);
  active_->view = ViewOf({a.x, a.y}, {b.x, b.y}, active_->view);
  active_->viewChosen = true;
  return {};
}

std::string Application::FileToWrite(const std::string &typed) const {
  if (!pathMapping || typed.empty()) return typed;
  return pathMapping->MapWindowsPath(typed).string();
}

std::string Application::FileToRead(const std::string &typed) const {
  if (!pathMapping || typed.empty()) return typed;
  const std::filesystem::path mapped = pathMapping->MapWindowsPath(typed);
  // ".dwg" is read as the ".dxf" beside it.
  const std::filesystem::path drawing = DrawingPath(mapped.string());
  const std::filesystem::path found = Paths::ResolveExisting(drawing);
  if (found != drawing) return found.string();
  return Paths::ResolveExisting(mapped).string();
}

}  // namespace varnoth::cad
