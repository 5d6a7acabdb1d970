// The writer of text taken from a drawing: "图面文字输出" (DWGtextoutput_Click)
// over 80 000 TEXT entities, area notes "面积{i}m²" whose "²" GBK lacks and
// the file holds as "?", beside the same notes written "面积{i}m2"; and the
// writer alone over the same lines. A character GBK lacks is to cost no
// more than any other: the two stay within 1.5 times of each other.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_session.h"
#include "common/command_write.h"
#include "common/textfile.h"
#include "mapedit/mapedit.h"

namespace {

using namespace varnoth;

constexpr int kTexts = 80000;

// The area notes, with "²" or with "2".
std::vector<std::string> AreaNotes(bool superscript) {
  std::vector<std::string> notes;
  notes.reserve(kTexts);
  for (int i = 0; i < kTexts; ++i)
    notes.push_back("面积" + std::to_string(i) + (superscript ? "m²" : "m2"));
  return notes;
}

struct Bench : bench::BenchSession {
  CommandRegistry registry;
  std::vector<std::uint64_t> texts;

  explicit Bench(bool superscript)
      : BenchSession(superscript ? "drawing_text_sup" : "drawing_text_plain") {
    cad::ModelSpace ms = doc->GetModelSpace();
    int i = 0;
    for (const std::string &note : AreaNotes(superscript)) {
      const double x = 10.0 * (i % 300), y = 10.0 * (i / 300);
      texts.push_back(ms.AddText(note, {x, y, 0}, 1).value.handleValue());
      ++i;
    }
    mapedit::RegisterCommands(registry);
  }
};

// range(0): 1 for "m²", 0 for "m2".
void BM_TextOutput(benchmark::State &state) {
  const bool superscript = state.range(0) != 0;
  Bench b(superscript);
  for (auto _ : state) {
    b.input.answers.push_back(cad::InputAnswer::Selection(b.texts));
    b.registry.run(b.session, "DWGtextoutput_Click", 0);
  }
  // The last note as the file holds it.
  const std::string last = Utf8ToGbk(superscript ? "面积79999m?\r\n" : "面积79999m2\r\n");
  if (!ReadBytes(b.paths.resultFile()).ends_with(last))
    state.SkipWithError("the file does not end with the last note");
  state.counters["texts"] = kTexts;
}
BENCHMARK(BM_TextOutput)
    ->ArgName("superscript")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The writer alone over the lines the command writes.
void BM_Writer(benchmark::State &state) {
  const std::string text = JoinLines(AreaNotes(state.range(0) != 0));
  std::size_t questionMarks = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToGbkOrQuestion(text, &questionMarks));
  state.counters["question_marks"] = static_cast<double>(questionMarks);
}
BENCHMARK(BM_Writer)->ArgName("superscript")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
