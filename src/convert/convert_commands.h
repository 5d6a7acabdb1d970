#pragma once

// The conversion commands of the menu 转换, 工具 > 展绘导线路线 [批量] and the
// [GPS] items of AutoCAD辅助, as procedures over the session.

namespace varnoth {
class Session;
class CommandRegistry;
}  // namespace varnoth

namespace varnoth::convert {

void zhuanhuanwyczwj_Click(Session &session);          // field book -> CASS point file
void shujujianhuiyijiantong_Click(Session &session);   // one-step field data plotting (F12)
void zhanhuidandianwei_Click(Session &session);        // CASS point file plotting
void updatejm_Click(Session &session);                 // the simple-code guide file
void dmyd_Click(Session &session);                     // the field-code convention
void zhuobiaozhuanhuan_Click(Session &session);        // point list to CASS format
void outfilezb_Click(Session &session);                // point list to AutoCAD script
void djdaoxiao_Click(Session &session, int index);     // CASS control-point script
void NASEWnumtoCAD_Click(Session &session);            // NASEW levelling into the drawing
void PCYnumbertoAutocad_Click(Session &session);       // 平差易 levelling into the drawing
void zhdxlxpl_Click(Session &session);                 // batch traverse routes
void dwar_gpsjx_Click(Session &session);               // GPS network drawing
void dwar_gpsjx_pmcg_Click(Session &session);          // GPS plane results
void dwar_gpsjx_gc_Click(Session &session);            // GPS coordinate and height merge
void dwar_gpsjx_nh_Click(Session &session);            // GPS point-name marking
void zhuobiaohuandai1czsm_Click(Session &session);     // zone change: instructions
void zhuobiaohuandai1scjhwj_Click(Session &session);   // zone change: the exchange file
void zhuobiaohuandai1schdhwj_Click(Session &session);  // zone change: the converted DXF

// Registers every procedure above under its name.
void RegisterConvertCommands(CommandRegistry &registry);

}  // namespace varnoth::convert
