// libFuzzer entry point for the .docx reader: any input either opens or is
// refused with the word processor's number; what opens is read through
// (paragraphs, tables, pages), takes an edit, and is saved into a document
// that opens again.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "office/word_document.h"
#include "package_input.h"

namespace {

std::string Temp(const char *name) {
  return "/tmp/varnoth_fuzz_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace varnoth::office::word;
  const std::string in = Temp("in.docx"), out = Temp("out.docx");
  varnoth::fuzz::WritePackageInput(data, size, in);
  Application app;
  Document *doc = nullptr;
  const WordStatus opened = app.Open(in, &doc);
  if (!opened) {
    if (opened.number == 0) __builtin_trap();
    return 0;
  }
  const long paragraphs = doc->ParagraphCount();
  for (long i = 1; i <= paragraphs && i <= 200; ++i) {
    Paragraph p;
    (void)doc->GetParagraph(i, &p);
  }
  const std::string text = doc->Content().Text();
  (void)doc->PageOf(long(text.size()));
  for (int t = 1; t <= doc->TableCount() && t <= 20; ++t) {
    Table table;
    (void)doc->GetTable(t, &table);
  }
  Selection &sel = doc->GetSelection();
  sel.SetRange(0, 1);
  (void)sel.FindExecute("测站：", true);
  (void)doc->SetCellTexts({{1, 1, 1, "改"}});
  (void)doc->GetRange(0, 0).SetText("首");
  if (!doc->SaveAs(out)) return 0;
  Application again;
  Document *back = nullptr;
  if (!again.Open(out, &back)) __builtin_trap();  // what we write must open
  (void)back->Content().Text();
  return 0;
}
