// The land-class commands as the menus and the floating bar's keys reach them.

#include "cad/automation/session.h"
#include "landuse/landclass.h"
#include "landuse/landclass_commands.h"

namespace varnoth::landuse {

void RegisterLandClassCommands(CommandRegistry &registry) {
  const struct {
    const char *name;
    void (*fn)(Session &);
  } commands[] = {
      {"BHXtoSX_Click", BHXtoSX_Click},
      {"ZDDtoSx_Click", ZDDtoSx_Click},
      {"Findzddl_Click", Findzddl_Click},
      {"ZHIxiandlx_Click", ZHIxiandlx_Click},
      {"ZHIxianzdd_Click", ZHIxianzdd_Click},
      {"xiangdlzj_Click", xiangdlzj_Click},
      {"xianshiquanbu_Click", xianshiquanbu_Click},
      {"Adddlzj1_Click", Adddlzj1_Click},
      {"Adddlzj2_Click", Adddlzj2_Click},
      {"Deletedlzj_Click", Deletedlzj_Click},
      {"CHONGxtbm_Click", CHONGxtbm_Click},
      {"DeleteTBM_Click", DeleteTBM_Click},
      {"DeleteTsst_Click", DeleteTsst_Click},
      {"BoundaryZQ_Click", BoundaryZQ_Click},
      {"Xbhxjc_Click", Xbhxjc_Click},
      {"JCDYX_Click", JCDYX_Click},
      {"Jccfxd_Click", Jccfxd_Click},
      {"Lwpolylinejiao_Click", Lwpolylinejiao_Click},
      {"HB2FHX_Click", HB2FHX_Click},
      {"DKXD_Click", DKXD_Click},
      {"HutoXD_Click", HutoXD_Click},
      {"DhxdTOzxd_Click", DhxdTOzxd_Click},
      {"xianzhuangzhuankuang_Click", xianzhuangzhuankuang_Click},
  };
  for (const auto &c : commands) {
    auto fn = c.fn;
    RegisterCommand(
        registry, c.name, [fn](Session &s, int) { fn(s); }, CommandNeeds::Drawing);
  }
}

}  // namespace varnoth::landuse
