#include "app/subsystem_commands.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "cad/automation/session.h"
#include "common/settings.h"
#include "game/frmgametable_window.h"
#include "geodesy/frmcoortrans_window.h"
#include "geodesy/hdcal_window.h"
#include "geodesy/tool_window.h"
#include "geodesy/window_support.h"
#include "geodesy/zbfy_window.h"
#include "landuse/area_commands.h"
#include "landuse/landclass.h"
#include "mapedit/mapedit.h"
#include "office/word_session.h"
#include "parcels/parcel_commands.h"
#include "qc/qc.h"
#include "sheets/frame_commands.h"
#include "sheets/insdwg_window.h"
#include "sheets/jhb_window.h"
#include "sheets/sheet_commands.h"
#include "traverse/data_file_commands.h"
#include "traverse/hello_commands.h"
#include "traverse/hello_window.h"
#include "traverse/result_doc_commands.h"
#include "traverse/traverse_editor.h"
#include "traverse/word_books.h"

namespace varnoth {

namespace {

// The main window, the parent of the windows that commands open.
QWidget *MainWindow(Session &session) { return dynamic_cast<QWidget *>(session.shell); }

// Progress texts in the main window's title, the empty text setting the
// title it had before the first one back.
std::function<void(const std::string &)> ProgressCaption(Session &session) {
  auto saved = std::make_shared<std::optional<std::string>>();
  return [&session, saved](const std::string &text) {
    if (!session.shell) return;
    if (text.empty()) {
      if (*saved) session.shell->setCaption(**saved);
      saved->reset();
      return;
    }
    if (!*saved) *saved = session.shell->caption();
    session.shell->setCaption(text);
  };
}

}  // namespace

void RegisterTraverseCommands(CommandRegistry &registry) {
  // The editor stays alive between openings (退出 only hides it), so its
  // context lives as long as the registered command.
  auto context = std::make_shared<std::unique_ptr<traverse::TraverseContext>>();
  // The one context of the editor, the window hello and the commands run by
  // name, whichever of them comes first.
  auto ctx = [context](Session &s) -> traverse::TraverseContext & {
    if (!*context)
      *context = std::make_unique<traverse::TraverseContext>(
          traverse::TraverseContext{s.ui,
                                    s.paths,
                                    s.settings,
                                    [&s](bool visible) {
                                      if (s.shell) s.shell->showHintPanel(visible);
                                    },
                                    nullptr,
                                    {}});
    (*context)->word = &RunningWordOf(s);
    (*context)->showCaption = ProgressCaption(s);
    return **context;
  };
  RegisterCommand(registry, "DX_diaoxianfenxi_Click", [ctx](Session &s, int) {
    traverse::DX_diaoxianfenxi_Click(ctx(s), MainWindow(s));
  });
  // The editor's menus and its button by name: over the editor the main
  // window keeps, else over an editor kept here.
  auto kept = std::make_shared<traverse::MemoryEditor>();
  using EditorCommand = void (*)(traverse::TraverseContext &, traverse::TraverseEditor &);
  const std::pair<const char *, EditorCommand> editorCommands[] = {
      {"DxJs.dxjs_newfiles_Click", traverse::dxjs_newfiles_Click},
      {"DxJs.dxjs_openfiles_Click", traverse::dxjs_openfiles_Click},
      {"DxJs.Dxjs_files_saveas_Click", traverse::Dxjs_files_saveas_Click},
      {"DxJs.dxjs_opendxfiles_Click", traverse::dxjs_opendxfiles_Click},
      {"DxJs.Dxjs_files_savetempfile_Click", traverse::Dxjs_files_savetempfile_Click},
      {"DxJs.dxjs_openkzjlfile_Click", traverse::dxjs_openkzjlfile_Click},
      {"DxJs.dxjs_chaozhuao_qingkong_Click",
       [](traverse::TraverseContext &c, traverse::TraverseEditor &e) {
         traverse::dxjs_chaozhuao_qingkong_Click(c, e);
       }},
      {"DxJs.Command4_Click", traverse::Command4_Click},
      {"DxJs.dxjs_fenxi_jlgs_Click", traverse::dxjs_fenxi_jlgs_Click},
      {"DxJs.dxjs_fenxi_jdgs_Click", traverse::dxjs_fenxi_jdgs_Click},
      {"DxJs.dxjs_fenxi_zhengfanjishuang_Click", traverse::dxjs_fenxi_zhengfanjishuang_Click},
  };
  for (const auto &[name, fn] : editorCommands) {
    RegisterCommand(registry, name, [ctx, kept, fn](Session &s, int) {
      traverse::DxJs *open = traverse::FindTraverseEditor(MainWindow(s));
      fn(ctx(s), open ? static_cast<traverse::TraverseEditor &>(*open) : *kept);
    });
  }
  // The commands of the window hello read its boxes; run by name, they
  // read boxes kept here (the known-point file from its setting).
  auto hello = std::make_shared<traverse::HelloBoxes>();
  using BoxCommand = void (*)(traverse::TraverseContext &, traverse::HelloBoxes &);
  for (auto [name, fn] :
       {std::pair<const char *, BoxCommand>{"hello_Command8_Click", traverse::hello_Command8_Click},
        {"hello_Command7_Click", traverse::hello_Command7_Click},
        {"hello_Command60_Click", traverse::hello_Command60_Click}}) {
    RegisterCommand(registry, name, [hello, ctx, fn](Session &s, int) {
      if (hello->knownFile.empty()) hello->knownFile = s.settings.GetCsSet("已知点成果=");
      fn(ctx(s), *hello);
    });
  }
  using ListCommand = void (*)(traverse::TraverseContext &);
  const std::pair<const char *, ListCommand> listCommands[] = {
      {"hello_Command19_Click", traverse::hello_Command19_Click},
      {"hello_Command14_Click", traverse::hello_Command14_Click},
      {"hello_Command15_Click", traverse::hello_Command15_Click},
      // The 导线 menu's file tools and the 输 出 menu's files.
      {"huoquyichengguo_Click", traverse::huoquyichengguo_Click},
      {"printoutgxb_Click", traverse::printoutgxb_Click},
      {"DXcheckprintout_checkyzdzb_Click", traverse::DXcheckprintout_checkyzdzb_Click},
      {"hubinggcsj_Click", traverse::hubinggcsj_Click},
      {"huoqucezhanshu_Click", traverse::huoqucezhanshu_Click},
      {"findchongfucezhan_Click", traverse::findchongfucezhan_Click},
      {"dxchecksjfile_Click", traverse::dxchecksjfile_Click},
      // The commands over result documents.
      {"shuchudangqiancg_Click", traverse::shuchudangqiancg_Click},
      {"piliangoutcg_Click", traverse::piliangoutcg_Click},
      {"outputpcynumber_Click", traverse::outputpcynumber_Click},
      {"DXcheckprintout_yzd_Click", traverse::DXcheckprintout_yzd_Click},
      {"DXcheckprintout_outputyzd_Click", traverse::DXcheckprintout_outputyzd_Click},
      // The calculation and record books in the word processor.
      {"hebingworddoc_Click", traverse::hebingworddoc_Click},
      {"tiquyimapcsj_Click", traverse::tiquyimapcsj_Click},
      {"tableshiying_Click", traverse::tableshiying_Click},
      {"guanceshoubufy_Click", traverse::guanceshoubufy_Click},
      {"cezhanymtobiaoge_Click", traverse::cezhanymtobiaoge_Click},
  };
  for (const auto &[name, fn] : listCommands)
    RegisterCommand(registry, name, [ctx, fn](Session &s, int) { fn(ctx(s)); });
  RegisterCommand(registry, "outfilew_Click",
                  [ctx](Session &s, int index) { traverse::outfilew_Click(ctx(s), index); });
  // The launcher tile HELLO专题.
  RegisterCommand(registry, "hello",
                  [ctx](Session &s, int) { traverse::ShowHelloWindow(ctx(s), MainWindow(s)); });
}

void RegisterGeodesyCommands(CommandRegistry &registry) {
  geodesy::RegisterWindowProcedures(registry);
  // A window that has picked in the drawing stays open modeless after its
  // modal run, so each is made on the heap and kept by RunGeodesyWindow.
  RegisterCommand(registry, "HDcal", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::HDcal(s, MainWindow(s)));
  });
  RegisterCommand(registry, "zbfy", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::zbfy(s, MainWindow(s)));
  });
  RegisterCommand(registry, "tool", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::tool(s, MainWindow(s)));
  });
  RegisterCommand(registry, "fangshi2zbzh_Click", [](Session &s, int) {
    geodesy::RunGeodesyWindow(new geodesy::frmCoorTrans(s, MainWindow(s)));
  });
}

void RegisterGameCommands(CommandRegistry &registry) {
  // The level store and the play state outlive the game window.
  auto context = std::make_shared<game::GameContext>();
  RegisterCommand(registry, "youxishou_Click", [context](Session &s, int) {
    game::youxishou_Click(s, *context, MainWindow(s));
  });
}

void RegisterSheetsCommands(CommandRegistry &registry) {
  RegisterCommand(registry, "addjiehebiaozb_Click",
                  [](Session &s, int) { sheets::addjiehebiaozb_Click(s, MainWindow(s)); });
  sheets::RegisterJhbProcedures(registry);
  using Fn = void (*)(Session &);
  // The batches open their drawings from files; the others work on the open one.
  const std::tuple<const char *, Fn, CommandNeeds> commands[] = {
      {"addtujhbgongshi_Click", &sheets::addtujhbgongshi_Click, CommandNeeds::Drawing},
      {"addtujhbgongshipl_Click", &sheets::addtujhbgongshipl_Click, CommandNeeds::Nothing},
      {"cehuigongshidingyi_Click", &sheets::cehuigongshidingyi_Click, CommandNeeds::Nothing},
      {"add250200tk_Click", &sheets::add250200tk_Click, CommandNeeds::Drawing},
      {"openzhidingtufu_Click", &sheets::openzhidingtufu_Click, CommandNeeds::Drawing},
      {"biaohuitufushu_Click", &sheets::biaohuitufushu_Click, CommandNeeds::Drawing},
      {"zhutufuhao_Click", &sheets::zhutufuhao_Click, CommandNeeds::Drawing},
  };
  for (const auto &[name, fn, needs] : commands)
    RegisterCommand(
        registry, name, [fn](Session &s, int) { fn(s); }, needs);
}

void RegisterFrameCommands(CommandRegistry &registry) {
  auto window = [](Session &s, int) { sheets::insertdwg_Click(s, MainWindow(s)); };
  RegisterCommand(registry, "insertdwg_Click", window);
  RegisterCommand(registry, "insdwg", window);
  sheets::RegisterInsdwgProcedures(registry);
  using Fn = void (*)(Session &);
  constexpr CommandNeeds kDrawing = CommandNeeds::Drawing, kFiles = CommandNeeds::Nothing;
  // The folder batches open their drawings from files; the others work on
  // the open one.
  const std::tuple<const char *, Fn, CommandNeeds> commands[] = {
      {"shengchenggongchengtk_Click", &sheets::shengchenggongchengtk_Click, kDrawing},
      {"tukuang2000_Click", &sheets::tukuang2000_Click, kDrawing},
      {"insertdwgfiles_Click", &sheets::insertdwgfiles_Click, kDrawing},
      {"deletetextfortk_Click", &sheets::deletetextfortk_Click, kDrawing},
      {"正规分幅_Click", &sheets::zhenggui_fenfu_Click, kDrawing},
      {"piliangfenfu_Click", &sheets::piliangfenfu_Click, kDrawing},
      {"trimdwgfile_Click", &sheets::trimdwgfile_Click, kDrawing},
      {"rotatedwgfile_Click", &sheets::rotatedwgfile_Click, kDrawing},
      {"greatusersize_Click", &sheets::greatusersize_Click, kDrawing},
      {"tongyituyanse_Click", &sheets::tongyituyanse_Click, kFiles},
      {"zoomalldwg_Click", &sheets::zoomalldwg_Click, kFiles},
      {"layeratoutputfile_Click", &sheets::layeratoutputfile_Click, kDrawing},
  };
  for (const auto &[name, fn, needs] : commands)
    RegisterCommand(
        registry, name, [fn](Session &s, int) { fn(s); }, needs);
}

void RegisterParcelCommands(CommandRegistry &registry) {
  parcels::RegisterParcelsCommands(registry);
}

void RegisterLandClassCommands(CommandRegistry &registry) {
  landuse::RegisterLandClassCommands(registry);
}
void RegisterMapEditCommands(CommandRegistry &registry) { mapedit::RegisterCommands(registry); }
void RegisterAreaCommands(CommandRegistry &registry) { landuse::RegisterAreaProcedures(registry); }
void RegisterQcCommands(CommandRegistry &registry) { qc::RegisterMapCheckCommands(registry); }
void RegisterBoundaryPointCommands(CommandRegistry &registry) {
  parcels::RegisterBoundaryPointProcedures(registry);
}

}  // namespace varnoth
