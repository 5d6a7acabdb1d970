// libFuzzer entry point for the workbook reader: any input either opens or
// is refused with a message; what opens shows every cell, takes a change,
// and is saved into a workbook that opens again with the same cells and
// formulas.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "office/cell_format.h"
#include "office/workbook.h"
#include "package_input.h"

namespace {

std::string Temp(const char *name) {
  return "/tmp/varnoth_fuzz_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace varnoth::office;
  const std::string in = Temp("in.xlsx"), out = Temp("out.xlsx");
  varnoth::fuzz::WritePackageInput(data, size, in);
  Application app;
  auto opened = app.OpenWorkbook(in);
  if (!opened) {
    if (opened.error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  Workbook *book = opened.value;
  std::size_t cells = 0;
  for (int i = 1; i <= book->SheetCount(); ++i) {
    Worksheet *s = book->Sheet(i);
    s->cells().forEach([&](CellRef ref, const Cell &) {
      const Range r = s->Cells(ref.row, ref.col);
      (void)r.Text(), (void)r.Formula(), (void)r.MergeArea().Address();
      (void)r.BorderLineStyle(kEdgeTop), (void)r.Left(), (void)r.Top();
      ++cells;
    });
    (void)s->UsedRange().CellsInOrder();
  }
  Worksheet *s = book->ActiveSheet();
  (void)s->GetRange("B2").SetValue(CellValue::Text("改"));
  (void)s->GetRange("A1:C3").SetBorderLineStyle(kEdgeLeft, kLineContinuous);
  if (!book->SaveAs(out)) return 0;  // a failed save says why; nothing to read back
  Application again;
  auto back = again.OpenWorkbook(out);
  if (!back) {  // what we write must open
    std::fprintf(stderr, "%s\n", back.error.c_str());
    __builtin_trap();
  }
  if (back.value->SheetCount() != book->SheetCount()) {
    std::fprintf(stderr, "sheets: %d saved, %d read back\n", book->SheetCount(),
                 back.value->SheetCount());
    __builtin_trap();
  }
  if (const std::string b2 = back.value->ActiveSheet()->GetRange("B2").Text(); b2 != "改") {
    std::fprintf(stderr, "B2 read back as \"%s\"\n", b2.c_str());
    __builtin_trap();
  }
  // Every other cell keeps its formula, the empty one of a shared formula's
  // member too.
  for (int i = 1; i <= book->SheetCount(); ++i)
    book->Sheet(i)->cells().forEach([&](CellRef ref, const Cell &c) {
      if (book->Sheet(i) == s && ref.row == 2 && ref.col == 2) return;
      const std::string got = back.value->Sheet(i)->cells().formula(ref.row, ref.col);
      if (got != c.formula) {
        std::fprintf(stderr, "%s formula \"%s\" read back as \"%s\"\n",
                     CellName(ref.row, ref.col).c_str(), c.formula.c_str(), got.c_str());
        __builtin_trap();
      }
    });
  (void)cells;
  return 0;
}
