#pragma once

// The conversion commands of the menu 转换, 工具 > 展绘导线路线 [批量] and the
// [GPS] items of AutoCAD辅助, as procedures over the session.

namespace varnoth {
class Session;
class CommandRegistry;
}  // namespace varnoth

namespace varnoth::convert {

void zhuanhuanwyczwj_Click(Session &session);         // field book -> CASS point file
void shujujianhuiyijiantong_Click(Session &session);  // one-step field data plotting (F12)
void zhanhuidandianwei_Click(Session &session);       // CASS point file plotting
void updatejm_Click(Session &session);                // the simple-code guide file
void dmyd_Click(Session &session);                    // the field-code convention
void zhuobiaozhuanhuan_Click(Session &session);       // point list to CASS format
void outfilezb_Click(Session &session);               // point list to AutoCAD script
void djdaoxiao_Click(Session &session, int index);    // CASS control-point script

// Registers every procedure above under its name.
void RegisterConvertCommands(CommandRegistry &registry);

}  // namespace varnoth::convert
