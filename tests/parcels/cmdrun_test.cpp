// One run of the command runner per family of parcel commands, over the
// drawing of the parcel tests saved as DXF.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/textfile.h"
#include "parcel_host.h"
#include "test_support.h"

namespace varnoth::parcels {
namespace {

namespace fs = std::filesystem;
using test::ParcelHost;

struct Runner : ParcelHost {
  fs::path dxf, saved, work;
  Runner() {
    grouped[0].SetColor(1);  // waiting to be renumbered
    dxf = root / "parcels.dxf";
    saved = root / "out.dxf";
    work = root / "work_run";
    EXPECT_TRUE(doc->SaveAs(dxf.string()));
  }
  std::string H(const cad::EntityRef &e) const { return e.Handle(); }
  std::string Handles(const std::vector<std::uint64_t> &hs) const {
    std::string out;
    for (auto h : hs) out += " " + cad::EntityRef(doc, h).Handle();
    return out;
  }
  // Runs the command with the answers; the transcript.
  std::string Run(const std::string &command, const std::vector<std::string> &answers) {
    const fs::path a = root / "answers.txt";
    {
      std::ofstream out(a);
      for (const auto &line : answers) out << line << "\n";
    }
    const std::string cmd = std::string(VARNOTH_CMDRUN) + " --drawing '" + dxf.string() +
                            "' --save '" + saved.string() + "' --answers '" + a.string() +
                            "' --work '" + work.string() + "' " + command + " 2>&1";
    std::string text;
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
      EXPECT_EQ(pclose(p), 0) << text;
    }
    return text;
  }
};

bool Has(const std::string &transcript, const std::string &line) {
  return transcript.find(line + "\n") != std::string::npos;
}

TEST(ParcelRunner, OneRunPerFamily) {
  Runner r;
  const std::string all = "select" + r.Handles(r.AllParcels());

  const fs::path bak = r.root / "bak";
  fs::create_directories(bak);
  std::string t = r.Run("CASSZDBAK_Click", {"folder " + bak.string(), "msgbox ok"});
  EXPECT_TRUE(Has(t, "cmdline: 已完成备份！")) << t;
  EXPECT_EQ(ReadBytes(bak / "宗地备份-1.txt"),
            ReadBytes(::varnoth::test::fixture("parcels/backup-1.txt")));
  EXPECT_TRUE(fs::exists(bak / "宗地备份-7.txt"));

  t = r.Run("CASSZDYBH_Click",
            {"int 1", "int 2", "enter",
             "select" + r.Handles({r.labels[0].handleValue(), r.labels[1].handleValue(),
                                   r.labels[2].handleValue()})});
  EXPECT_TRUE(Has(t, "cmdline: 程序结束!最大号:3")) << t;

  t = r.Run("CASSCHECK.Command19_Click", {all});
  EXPECT_TRUE(Has(t, "msgbox: 提示 | 共发现2个！")) << t;

  t = r.Run("CASSCHECK.Command3_Click", {all});
  EXPECT_TRUE(Has(t, "msgbox: 提示 | 已成功输出文件到d:\\")) << t;
  EXPECT_EQ(ReadLines(r.work / "权利人.txt").size(), 7u);

  cad::EntityRef number = r.Text("010200099", 0, 0, "JMD");
  ASSERT_TRUE(r.doc->SaveAs(r.dxf.string()));
  t = r.Run("CASSCHECK.Command12_Click", {"msgbox ok", all, "entity " + r.H(number)});
  EXPECT_TRUE(Has(t, "cmdline: 已更改为:010200099")) << t;
  auto out = r.app.GetDocuments().Open(r.saved.string());
  ASSERT_TRUE(out);
  auto parcel = out.value->HandleToObject(r.H(r.grouped[0]));
  ASSERT_TRUE(parcel);
  EXPECT_EQ(ReadParcelXData(parcel.value).text(kItemNumber), "010200099");
  EXPECT_EQ(parcel.value.Color().value, 40);
  EXPECT_FALSE(out.value->HandleToObject(r.H(number)));

  t = r.Run("CASSCHECK.Command10_Click", {all});
  EXPECT_TRUE(Has(t, "msgbox:  | 已处理0个；未处理7个")) << t;
}

TEST(ParcelRunner, BoundaryPointFormButtons) {
  Runner r;
  cad::EntityRef p = r.Rect(50, 30, 100, 50);
  ASSERT_TRUE(r.doc->SaveAs(r.dxf.string()));
  const fs::path data = r.root / "data_run";
  const std::string t = r.Run(
      "--data '" + data.string() + "' --form 'Text1(1)=j' --form 'Text1(0)=3' frmzb.Command6_Click",
      {"entity " + r.H(p)});
  const auto lines = SplitLines(ReadText(r.work / "watch.txt"));
  ASSERT_EQ(lines.size(), 17u) << t;
  EXPECT_EQ(lines[13], "J001,1,30.000,50.000");
}

}  // namespace
}  // namespace varnoth::parcels
