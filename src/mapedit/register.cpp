#include "cad/automation/session.h"
#include "mapedit/features.h"
#include "mapedit/labels.h"
#include "mapedit/mapedit.h"
#include "mapedit/notes.h"
#include "mapedit/text_commands.h"
#include "mapedit/tools.h"

namespace varnoth::mapedit {

void RegisterCommands(CommandRegistry &registry) {
  using Plain = void (*)(Session &);
  // The commands on the drawing.
  const std::pair<const char *, Plain> plain[] = {
      {"addcassshuxing_Click", addcassshuxing_Click},
      {"mubiaoweidangqian_Click", mubiaoweidangqian_Click},
      {"findxdataxtype_Click", findxdataxtype_Click},
      {"biaojiwushuxingdiwu_Click", biaojiwushuxingdiwu_Click},
      {"breakpolytype2_Click", breakpolytype2_Click},
      {"danbianyangtai_Click", danbianyangtai_Click},
      {"circlechange_Click", circlechange_Click},
      {"sdcassobj_Click", sdcassobj_Click},
      {"weiqiangmen_Click", weiqiangmen_Click},
      {"yuaddkuaohao_Click", yuaddkuaohao_Click},
      {"shuimiangaochenzj_Click", shuimiangaochenzj_Click},
      {"crooslinetext_Click", crooslinetext_Click},
      {"addgcd_Click", addgcd_Click},
      {"laheightaddnumber_Click", laheightaddnumber_Click},
      {"laheightgcdqw_Click", laheightgcdqw_Click},
      {"biaozhukzdcoord_Click", biaozhukzdcoord_Click},
      {"changekzdheight_Click", changekzdheight_Click},
      {"gaibiankzdbili_Click", gaibiankzdbili_Click},
      {"zhuobiaozhuji_Click", zhuobiaozhuji_Click},
      {"zjzbfangge_Click", zjzbfangge_Click},
      {"lenghtbiaozhu_Click", lenghtbiaozhu_Click},
      {"setjmdlenght_Click", setjmdlenght_Click},
      {"selectforcass_polyline_Click", selectforcass_polyline_Click},
      {"Selectline_Click", Selectline_Click},
      {"selectforcass_text_Click", selectforcass_text_Click},
      {"selectforcass_block_Click", selectforcass_block_Click},
      {"selectforcass_color_Click", selectforcass_color_Click},
      {"Selectpoint_Click", Selectpoint_Click},
      {"Select_layer_Click", Select_layer_Click},
      {"entitybianzhou_Click", entitybianzhou_Click},
      {"caldist_Click", caldist_Click},
      {"xunxu_zhu_Click", xunxu_zhu_Click},
      {"addareaatboxboundary_Click", addareaatboxboundary_Click},
      {"addnewgroup_Click", addnewgroup_Click},
      {"polylinewidth_Click", polylinewidth_Click},
      {"texttools_Click", texttools_Click},
      {"deletetextspace_Click", deletetextspace_Click},
      {"DWGtextoutput_Click", DWGtextoutput_Click},
      {"Textorder_Click", Textorder_Click},
      {"shougongzhenshigaocheng_Click", shougongzhenshigaocheng_Click},
      {"generaterblock_Click", generaterblock_Click},
      {"charnblock_Click", charnblock_Click},
      {"tuxiangcaijian_Click", tuxiangcaijian_Click},
      {"tuxiangkuangjia_Click", tuxiangkuangjia_Click},
      {"tuxiangtaomingtu_Click", tuxiangtaomingtu_Click},
  };
  for (const auto &[name, fn] : plain)
    RegisterCommand(
        registry, name, [fn](Session &s, int) { fn(s); }, CommandNeeds::Drawing);
  RegisterCommand(registry, "CASSTEXTZJ1_Click", CASSTEXTZJ1_Click, CommandNeeds::Drawing);
  RegisterCommand(registry, "plineatspline_Click", plineatspline_Click, CommandNeeds::Drawing);
  RegisterCommand(registry, "shengchenglinshikuai_Click", shengchenglinshikuai_Click,
                  CommandNeeds::Drawing);
  // The tools over files alone: the point list of d:\1.txt, acad.pgp.
  for (const auto &[name, fn] : {std::pair<const char *, Plain>{"shandianpaixu_Click",
                                                                shandianpaixu_Click},
                                 {"updataacadpgp_Click", updataacadpgp_Click}})
    RegisterCommand(registry, name, [fn](Session &s, int) { fn(s); });
}

}  // namespace varnoth::mapedit
