#include "app/command_table.h"

#include <set>

#include "cad/automation/session.h"

namespace varnoth {
namespace {

constexpr std::string_view ControlOf(std::string_view procedure) {
  return procedure.substr(0, procedure.size() - 6);  // without "_Click"
}

MenuEntry Menu(std::string_view control, std::string_view caption, bool hidden = false) {
  return {EntryKind::Menu, 0, control, -1, caption, {}, {}, true, hidden};
}
MenuEntry Cmd(int depth, std::string_view caption, std::string_view procedure,
              std::string_view shortcut = {}) {
  return {EntryKind::Command, depth, ControlOf(procedure), -1, caption, procedure, shortcut};
}
MenuEntry Arr(int depth, std::string_view caption, std::string_view procedure, int index,
              std::string_view shortcut = {}) {
  return {EntryKind::Command, depth, ControlOf(procedure), index, caption, procedure, shortcut};
}
MenuEntry Sep(int depth, std::string_view control = {}, int index = -1) {
  return {EntryKind::Separator, depth, control, index, "-", {}, {}};
}
MenuEntry Sub(int depth, std::string_view caption) {
  return {EntryKind::Submenu, depth, {}, -1, caption, {}, {}};
}
MenuEntry Inert(int depth, std::string_view caption, bool enabled) {
  return {EntryKind::Inert, depth, {}, -1, caption, {}, {}, enabled};
}

const std::vector<MenuEntry> &Table() {
  static const std::vector<MenuEntry> table = {
      // ---------------------------------------------------------------- 文件
      Menu("file", "| 文件(&F)"),
      Cmd(1, "开启浮动条", "openfudongqiao_Click", "Ctrl+S"),
      Cmd(1, "创建工具栏", "CADtogongjulan_Click"),
      Sep(1),
      Cmd(1, "打开文本文件", "opentextfile_Click"),
      Cmd(1, "新建文本文件", "newfiles_Click", "Ctrl+N"),
      Sep(1),
      Cmd(1, "退出", "quit_Click", "Ctrl+Q"),
      // ---------------------------------------------------------------- 工具
      Menu("tools", "|工具(&T)"),
      Cmd(1, "参数 设定", "systemset_Click", "Ctrl+T"),
      Sep(1),
      Cmd(1, "查重复数据", "checkshu_Click"),
      Cmd(1, "注记行序号", "setnumber_Click"),
      Cmd(1, "生成文件路径列表 [选择目录]", "shengchengfilespath_Click"),
      Sub(1, "外业质检"),
      Cmd(2, "拾取图面点", "lwpolyinsertpoint_Click"),
      Cmd(2, "统计平面精度", "fangfano2_Click"),
      Sep(2),
      Cmd(2, "两线比较", "dadianshujijianche_Click"),
      Sub(2, "高程检查"),
      Cmd(3, "手工", "heightshougong_Click"),
      Cmd(3, "自动", "heightzhidong_Click"),
      Sep(1),
      Cmd(1, "文件合并(批量)", "addfilepl_Click", "Ctrl+H"),
      Cmd(1, "展绘导线路线 [批量]", "zhdxlxpl_Click"),
      // ---------------------------------------------------------------- 导线
      Menu("dx", "|导线(&D)"),
      Cmd(1, "导线分析工具", "DX_diaoxianfenxi_Click"),
      Inert(1, "---以下为平差易内业功能---", false),
      Cmd(1, "合并观测数据.......[txt]", "hubinggcsj_Click"),
      Cmd(1, "获取测站数.........[txt]", "huoqucezhanshu_Click"),
      Cmd(1, "查找重复测站", "findchongfucezhan_Click"),
      Cmd(1, "数据分页......[观测手簿]", "guanceshoubufy_Click"),
      Cmd(1, "填写索引表....[观测手簿]", "cezhanymtobiaoge_Click"),
      Cmd(1, "平差文档合并..[计算手簿]", "hebingworddoc_Click"),
      Cmd(1, "提取页码......[计算手簿]", "tiquyimapcsj_Click"),
      Cmd(1, "精度统计...........[DOC]", "outputpcynumber_Click"),
      Cmd(1, "成果输出......[当前文档]", "shuchudangqiancg_Click"),
      Cmd(1, "成果输出..........[批量]", "piliangoutcg_Click"),
      Cmd(1, "检查SJ文件", "dxchecksjfile_Click"),
      Cmd(1, "修改已知点数据", "huoquyichengguo_Click"),
      Cmd(1, "概算表转换", "printoutgxb_Click"),
      Cmd(1, "表格适应文字", "tableshiying_Click"),
      Sub(1, "检查"),
      Cmd(2, "输出已知点[检查]", "DXcheckprintout_yzd_Click"),
      Cmd(2, "输出DOC已知点坐标", "DXcheckprintout_outputyzd_Click"),
      Cmd(2, "检查DOC坐标与已知坐标", "DXcheckprintout_checkyzdzb_Click"),
      // ---------------------------------------------------------------- 转换
      Menu("zhuanhuan", "|转换(&H)"),
      Sub(1, "坐标文件->展点文件     [AutoCAD脚本格式]"),
      Cmd(2, "生成展点文件", "outfilezb_Click"),
      Sep(1),
      Sub(1, "坐标文件 -> CASS控制点脚本文件"),
      Arr(2, "等级点", "djdaoxiao_Click", 0),
      Arr(2, "非埋石点", "djdaoxiao_Click", 1),
      Arr(2, "埋石点", "djdaoxiao_Click", 2),
      Sep(1),
      Cmd(1, "更新CASS简码引导文件         [JCode.DEF]", "updatejm_Click"),
      Cmd(1, "Quillon外业代码约定说明", "dmyd_Click"),
      Cmd(1, "1.1 外业数据->CASS(适用Quillon格式)", "zhuanhuanwyczwj_Click"),
      Cmd(1, "1.2 展绘单点点位             [CASS格式]", "zhanhuidandianwei_Click"),
      Cmd(1, "2.1 图形展绘一键通(适用Quillon格式)", "shujujianhuiyijiantong_Click", "F12"),
      Sep(1),
      Cmd(1, "NASEW水准数据->AutoCAD", "NASEWnumtoCAD_Click"),
      Cmd(1, "平差易水准数据->AutoCAD", "PCYnumbertoAutocad_Click"),
      Sep(1),
      Cmd(1, "坐标转换为南方格式", "zhuobiaozhuanhuan_Click"),
      Sub(1, "图形换带"),
      Cmd(2, "操作说明", "zhuobiaohuandai1czsm_Click"),
      Cmd(2, "1.输出平差易交换文件", "zhuobiaohuandai1scjhwj_Click"),
      Cmd(2, "2.输出换带后DXF文件", "zhuobiaohuandai1schdhwj_Click"),
      Sep(2),
      Cmd(1, "坐标转换", "fangshi2zbzh_Click"),
      Cmd(1, "南方地籍数据录入", "CASSDJSJLR_Click"),
      // ------------------------------------------------------------ CASS开发
      Menu("south", "|CASS开发(&S)"),
      Sub(1, "文字注记"),
      Arr(2, "门牌", "CASSTEXTZJ1_Click", 0),
      Arr(2, "飘楼", "CASSTEXTZJ1_Click", 1),
      Arr(2, "村、厂名", "CASSTEXTZJ1_Click", 2),
      Sep(2, "CASSTEXTZJ1", 3),
      Arr(2, "荔", "CASSTEXTZJ1_Click", 4),
      Arr(2, "荔(幼)", "CASSTEXTZJ1_Click", 5),
      Arr(2, "龙眼", "CASSTEXTZJ1_Click", 6),
      Arr(2, "龙眼(幼)", "CASSTEXTZJ1_Click", 7),
      Arr(2, "芒", "CASSTEXTZJ1_Click", 8),
      Arr(2, "松", "CASSTEXTZJ1_Click", 9),
      Arr(2, "杉", "CASSTEXTZJ1_Click", 10),
      Arr(2, "桉", "CASSTEXTZJ1_Click", 11),
      Arr(2, "桔", "CASSTEXTZJ1_Click", 12),
      Arr(2, "水浮莲", "CASSTEXTZJ1_Click", 13),
      Arr(2, "地砖", "CASSTEXTZJ1_Click", 14),
      Inert(1, "植被填充层处理", true),
      Sep(1),
      Cmd(1, "高程点加一常数", "laheightaddnumber_Click"),
      Cmd(1, "内 插 高 程 点", "addgcd_Click"),
      Cmd(1, "修改控制点高程", "changekzdheight_Click"),
      Cmd(1, "图面注记取位", "laheightgcdqw_Click"),
      Cmd(1, "改变控制点显示比例", "gaibiankzdbili_Click"),
      Cmd(1, "标注控制点坐标", "biaozhukzdcoord_Click"),
      Sep(1),
      Cmd(1, "实体标记", "biaojiwushuxingdiwu_Click"),
      Cmd(1, "调入指定图幅", "openzhidingtufu_Click"),
      Cmd(1, "房屋边长注记", "setjmdlenght_Click"),
      Cmd(1, "按图层输出文件", "layeratoutputfile_Click"),
      Sep(1),
      Cmd(1, "图形质量控制", "massboss_Click"),
      Sep(1),
      Cmd(1, "添加图幅接合表数据", "addjiehebiaozb_Click"),
      Cmd(1, "标绘图幅数", "biaohuitufushu_Click"),
      Cmd(1, "统一图幅颜色", "tongyituyanse_Click"),
      Cmd(1, "加250*200图框", "add250200tk_Click"),
      Sep(1),
      Cmd(1, "宗地预编号", "CASSZDYBH_Click"),
      Cmd(1, "地籍数据录入", "CASSDJSJRcorde_Click"),
      Cmd(1, "宗地数据备份", "CASSZDBAK_Click"),
      Sep(1),
      Cmd(1, "加图幅接合表[单个]", "addtujhbgongshi_Click"),
      Cmd(1, "加图幅接合表[批量]", "addtujhbgongshipl_Click"),
      Cmd(1, "公司定义图幅", "cehuigongshidingyi_Click"),
      // -------------------------------------------------------- AutoCAD辅助
      Menu("gaoji", "|AutoCAD辅助(&A)"),
      Arr(1, "生成临时块", "shengchenglinshikuai_Click", 0, "Ctrl+Z"),
      Arr(1, "插入临时块", "shengchenglinshikuai_Click", 1, "Ctrl+X"),
      Cmd(1, "获取扩展属性", "findxdataxtype_Click"),
      Cmd(1, "惯用PGP文件", "updataacadpgp_Click"),
      Sep(1),
      Cmd(1, "去除文字空格", "deletetextspace_Click"),
      Cmd(1, "图面文字输出", "DWGtextoutput_Click"),
      Cmd(1, "修改线型宽度", "polylinewidth_Click"),
      Cmd(1, "散 点 排 序", "shandianpaixu_Click"),
      Sub(1, "直/曲线转换"),
      Arr(2, "曲线->直线", "plineatspline_Click", 0),
      Arr(2, "直线->曲线", "plineatspline_Click", 1),
      Sep(1),
      Cmd(1, "距 离 求 算", "caldist_Click"),
      Cmd(1, "获取内部边界", "addareaatboxboundary_Click"),
      Cmd(1, "多边形生成面域", "addnewgroup_Click"),
      Sep(1),
      Cmd(1, "生成打印图框", "greatusersize_Click"),
      Sub(1, "图 像 操 作"),
      Cmd(2, "图像裁剪", "tuxiangcaijian_Click"),
      Cmd(2, "图像透明度", "tuxiangtaomingtu_Click"),
      Cmd(2, "图像框架", "tuxiangkuangjia_Click"),
      Cmd(1, "注记图幅号", "zhutufuhao_Click"),
      Cmd(1, "注 记 序 号", "xunxu_zhu_Click"),
      Cmd(1, "文 字 遮 盖", "Textorder_Click"),
      Cmd(1, "坐标标注 [纵横式]", "zjzbfangge_Click"),
      Cmd(1, "坐标标注 [引线式]", "zhuobiaozhuji_Click"),
      Cmd(1, "实体编组控制", "entitybianzhou_Click"),
      Cmd(1, "批量插入文件", "insertdwg_Click"),
      Sep(1),
      Cmd(1, "获取pline线坐标", "zb_xxxx_Click"),
      Sub(1, "界址坐标表"),
      Cmd(2, "自动生成界址模板", "Autosavejzmk_Click"),
      Cmd(2, "绘界址点坐标表", "jzdbgxxxxx_Click"),
      Cmd(1, "长 度 标 注", "lenghtbiaozhu_Click"),
      Cmd(1, "整饰 界址线", "zhengshijiezhixian_Click"),
      Cmd(1, "生成界址点打印文件", "jzdtoprints_Click"),
      Sep(1),
      Cmd(1, "[GPS]输出平面成果", "dwar_gpsjx_pmcg_Click"),
      Cmd(1, "[GPS]绘 制 网 图", "dwar_gpsjx_Click"),
      Cmd(1, "[GPS]坐标、高程合并", "dwar_gpsjx_gc_Click"),
      Cmd(1, "[GPS]点号加＊号", "dwar_gpsjx_nh_Click"),
      // ------------------------------------------------------------ 工程内业
      Menu("guangwugaoshu", "|工程内业(&R)"),
      Sub(1, "工程图框"),
      Cmd(2, "生成工程图框", "shengchenggongchengtk_Click"),
      Sep(2),
      Cmd(2, "添加工程图框", "tukuang2000_Click"),
      Cmd(2, "删除边界文字", "deletetextfortk_Click"),
      Cmd(1, "批量带状图分幅", "piliangfenfu_Click"),
      Cmd(1, "图形旋转打印", "rotatedwgfile_Click", "Ctrl+R"),
      Cmd(1, "自由图幅修剪", "trimdwgfile_Click"),
      Cmd(1, "插入指定文件", "insertdwgfiles_Click"),
      Cmd(1, "全图保存文件", "zoomalldwg_Click"),
      Cmd(1, "地形图幅输出", "正规分幅_Click"),
      Sep(1),
      Sub(1, "地类界线处理"),
      Cmd(2, "闭合线->属性", "BHXtoSX_Click"),
      Cmd(2, "宗地岛->属性", "ZDDtoSx_Click"),
      Sep(2),
      Cmd(2, "Boundary增强", "BoundaryZQ_Click"),
      Cmd(2, "线闭合性检查", "Xbhxjc_Click"),
      Cmd(2, "弧->线段", "HutoXD_Click"),
      Cmd(2, "线->框", "xianzhuangzhuankuang_Click"),
      Cmd(2, "带弧线段->直线段", "DhxdTOzxd_Click"),
      Cmd(2, "检查重复线、点", "Jccfxd_Click"),
      Cmd(2, "多边形相交检查", "Lwpolylinejiao_Click"),
      Cmd(2, "查找多余线", "JCDYX_Click"),
      Cmd(2, "合并2闭合线", "HB2FHX_Click"),
      Cmd(2, "断开线段", "DKXD_Click"),
      Sub(1, "图斑面处理"),
      Cmd(2, "重显图斑面", "CHONGxtbm_Click"),
      Cmd(2, "删除图斑面", "DeleteTBM_Click"),
      Sep(2),
      Cmd(2, "加地类注记1", "Adddlzj1_Click"),
      Cmd(2, "加地类注记2", "Adddlzj2_Click"),
      Cmd(2, "删除地类注记", "Deletedlzj_Click"),
      Cmd(2, "删除同色实体", "DeleteTsst_Click"),
      Cmd(2, "查找指定地类", "Findzddl_Click"),
      Sub(1, "面积统计"),
      Cmd(2, "面积量算 [系统]", "arealiangshan_Click"),
      Cmd(2, "面积量算 [公式]", "arealiangshan_coord_Click"),
      Cmd(2, "面积核对 [系统与公式]", "Areahedui_Click"),
      Sep(2),
      Cmd(2, "面积分析", "Areafenxi_Click"),
      Cmd(2, "输出任意线面积", "PrintoutOtherArea_Click"),
      Cmd(2, "查找指定地类面积", "Tongjizddlmj_Click"),
      Cmd(2, "面积总计(Color)", "Areazhongjicolor_Click"),
      Cmd(2, "面积总计(Select)", "AreazhongjicolorSelect_Click"),
      Cmd(2, "统计面积(Color 含孤岛)", "TongjiareaGD_Click"),
      Cmd(2, "统计面积(Select含孤岛)", "TongjiareaSelect_Click"),
      Cmd(2, "面积输出Excel", "AreascExcel_Click"),
      Cmd(2, "Excel表格到AutoCAD", "exceltoautocad_Click"),
      Sub(1, "图层显示"),
      Cmd(2, "只显地类线", "ZHIxiandlx_Click"),
      Cmd(2, "只显宗地岛", "ZHIxianzdd_Click"),
      Cmd(2, "显地类总界", "xiangdlzj_Click"),
      Cmd(2, "显示全部", "xianshiquanbu_Click"),
      Sep(1),
      Cmd(1, "封闭线面积注记", "fengbixianzhuji_Click"),
      // ---------------------------------------------------------------- 输 出
      Menu("windows", "|输 出"),
      Cmd(1, "通用文件名为空", "publicfiles_Click"),
      Arr(1, "输出(Watch.txt)文件", "outfilew_Click", 0),
      Arr(1, "已知点成果文件", "outfilew_Click", 1),
      Sep(1, "outfilew", 2),
      Arr(1, "导线成果文件", "outfilew_Click", 3),
      // ---------------------------------------------------------------- 关 于
      Menu("qita", "|关 于"),
      Cmd(1, "关于..", "guanyu_Click"),
      Cmd(1, "更新日志", "updatariji_Click"),
      Cmd(1, "游戏", "youxishou_Click"),
      Cmd(1, "帮助", "tishi_Click"),
      // ------------------------------------------------- CASS编图 (pop-up only)
      Menu("CASSbiantu", "CASS编图", /*hidden=*/true),
      Cmd(1, "生成临时块", "generaterblock_Click"),
      Cmd(1, "插入临时块", "charnblock_Click"),
      Cmd(1, "目标为当前图层", "mubiaoweidangqian_Click"),
      Sep(1),
      Sub(1, "选择..."),
      Cmd(2, "多段线", "selectforcass_polyline_Click"),
      Cmd(2, "直  线", "Selectline_Click"),
      Cmd(2, "文  字", "selectforcass_text_Click"),
      Cmd(2, "图  块", "selectforcass_block_Click"),
      Cmd(2, "颜  色", "selectforcass_color_Click"),
      Cmd(2, "单  点", "Selectpoint_Click"),
      Cmd(2, "图  层", "Select_layer_Click"),
      Cmd(1, "文字修改", "texttools_Click"),
      Cmd(1, "注记水面高程", "shuimiangaochenzj_Click"),
      Cmd(1, "添加围墙门", "weiqiangmen_Click"),
      Cmd(1, "规范道路注记", "crooslinetext_Click"),
      Cmd(1, "鱼字加括号", "yuaddkuaohao_Click"),
      Sep(1),
      Cmd(1, "手工移动注记", "shougongzhenshigaocheng_Click"),
      Cmd(1, "CASS属性配赋", "addcassshuxing_Click"),
      Cmd(1, "地物反向(圆型)", "circlechange_Click"),
      Cmd(1, "三点地物", "sdcassobj_Click"),
      Cmd(1, "绘制单边阳台", "danbianyangtai_Click"),
      Cmd(1, "绘制多边阳台", "breakpolytype2_Click"),
  };
  return table;
}

constexpr WindowName kWindows[] = {
    {"CASSDJ", "CASS7.1地籍数据录入"},
    {"CASSCHECK", "CASS制图-宗地检查"},
    {"Ment_sz", "批量修改四至"},
    {"insdwg", "批量插入文件"},
    {"frmzb", "处理线坐标"},
    {"HDcal", "投影计算"},
    {"AreaCheck", "面积分析"},
    {"zbfy", "角度计算"},
    {"hello", "Hello导线平差辅助程序"},
    {"tool", "常用工具"},
};

}  // namespace

std::span<const MenuEntry> CommandTable() { return Table(); }

std::span<const MenuEntry> MenuEntries(std::string_view menuControl) {
  const auto &t = Table();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != EntryKind::Menu || t[i].control != menuControl) continue;
    std::size_t end = i + 1;
    while (end < t.size() && t[end].kind != EntryKind::Menu) ++end;
    return std::span<const MenuEntry>(t.data() + i, end - i);
  }
  return {};
}

std::vector<std::string> TableProcedures(bool withMenuClicks) {
  std::vector<std::string> out;
  std::set<std::string_view> seen;
  for (const auto &e : Table()) {
    if (withMenuClicks && e.kind == EntryKind::Menu) {
      std::string_view click = MenuClickProcedure(e.control);
      if (!click.empty() && seen.insert(click).second) out.emplace_back(click);
    }
    if (e.kind == EntryKind::Command && seen.insert(e.procedure).second)
      out.emplace_back(e.procedure);
  }
  return out;
}

std::string_view MenuClickProcedure(std::string_view menuControl) {
  return menuControl == "dx" ? std::string_view("dx_Click") : std::string_view();
}

void DescribeTableCommands(CommandRegistry &registry) {
  for (const auto &e : Table()) {
    if (e.kind != EntryKind::Command) continue;
    registry.describe(std::string(e.procedure), e.index < 0 ? -1 : e.index, std::string(e.caption));
  }
  for (const auto &w : kWindows) registry.describe(std::string(w.name), -1, std::string(w.caption));
}

std::optional<KeyCommand> Form1KeyCommand(char typed) {
  struct Key {
    char upper;
    KeyCommand command;
  };
  static constexpr Key kKeys[] = {
      {'W', {"shengchenglinshikuai_Click", 0}}, {'I', {"shengchenglinshikuai_Click", 1}},
      {'A', {"arealiangshan_Click", 0}},        {'O', {"mubiaoweidangqian_Click", 0}},
      {'S', {"addcassshuxing_Click", 0}},       {'Z', {"CASSDJ", 0}},
      {'Q', {"mubiaoweidangqian_Click", 0}},
  };
  for (const auto &k : kKeys) {
    if (typed == k.upper || typed == k.upper - 'A' + 'a') return k.command;
  }
  return std::nullopt;
}

std::span<const WindowName> LauncherWindows() { return kWindows; }

}  // namespace varnoth
