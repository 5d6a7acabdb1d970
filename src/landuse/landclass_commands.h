#pragma once

// The command procedures of the land-class menus, one per menu item, over the
// session. RegisterLandClassCommands (landclass.h) makes them reachable.

namespace varnoth {
class Session;
}

namespace varnoth::landuse {

// 地类界线处理: classification.
void BHXtoSX_Click(Session &s);
void ZDDtoSx_Click(Session &s);
// 图斑面处理: search, labels, fills.
void Findzddl_Click(Session &s);
void Adddlzj1_Click(Session &s);
void Adddlzj2_Click(Session &s);
void Deletedlzj_Click(Session &s);
void CHONGxtbm_Click(Session &s);
void DeleteTBM_Click(Session &s);
void DeleteTsst_Click(Session &s);
// 图层显示.
void ZHIxiandlx_Click(Session &s);
void ZHIxianzdd_Click(Session &s);
void xiangdlzj_Click(Session &s);
void xianshiquanbu_Click(Session &s);
// 地类界线处理: boundary, checks, edits, arcs.
void BoundaryZQ_Click(Session &s);
void Xbhxjc_Click(Session &s);
void JCDYX_Click(Session &s);
void Jccfxd_Click(Session &s);
void Lwpolylinejiao_Click(Session &s);
void HB2FHX_Click(Session &s);
void DKXD_Click(Session &s);
void HutoXD_Click(Session &s);
void DhxdTOzxd_Click(Session &s);
void xianzhuangzhuankuang_Click(Session &s);

}  // namespace varnoth::landuse
