// Speed of the word-processor layer on the books of a survey office: a record
// book of 800 stations (load, the index filled, its pages, save) and a
// calculation book of 60 result documents (merged, page numbers, save).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "office/docx.h"
#include "office/package.h"
#include "office/word_document.h"
#include "office/word_session.h"
#include "traverse/traverse_editor_commands.h"
#include "traverse/word_books.h"

namespace {

using namespace varnoth;
namespace fs = std::filesystem;
namespace word = office::word;

std::string P(const std::string &text) {
  return R"(<w:p><w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r></w:p>";
}

std::string Table(int rows, int columns, const std::string &text) {
  std::string t = "<w:tbl>";
  for (int r = 0; r < rows; ++r) {
    t += "<w:tr>";
    for (int c = 0; c < columns; ++c)
      t += "<w:tc><w:p><w:r><w:t>" + (r == 0 ? std::string() : text) + "</w:t></w:r></w:p></w:tc>";
    t += "</w:tr>";
  }
  return t + "</w:tbl>";
}

// The benchmark's scratch folder, removed at the end.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("bench_word_" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir / "results"); }
  ~Scratch() {
    std::error_code ec;
    if (!std::getenv("BENCH_WORD_KEEP")) fs::remove_all(dir, ec);
  }
};

const fs::path &Folder() {
  static const Scratch scratch;
  return scratch.dir;
}

std::string SaveBody(const fs::path &path, const std::string &body) {
  word::Application app;
  word::Document *d = app.Add();
  const std::string xml =
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
      body + "<w:sectPr/></w:body></w:document>";
  d->model().xml.load_string(xml.c_str(), office::kPackageParse);
  d->model().index.reset();
  d->SaveAs(path.string());
  return path.string();
}

// 800 stations, each a record block with its observation lines; two tables
// and nine index tables in front.
const std::string &RecordBook() {
  static const std::string path = [] {
    std::string body = P("观测记录手簿") + Table(2, 4, "") + Table(2, 4, "");
    for (int i = 0; i < 9; ++i) body += Table(26, 11, "") + P("");
    for (int i = 1; i <= 800; ++i) {
      body += P("          观测记录手簿          ") +
              P("测站：K" + std::to_string(i) + std::string(16, ' ') + "仪器：J2 天气：晴");
      // The observations as lines of figures (the book's only tables are
      // its first two and the index).
      for (int k = 0; k < 9; ++k)
        body += P("1  左  0.0000  180.0002  123.4512  1.456  1.532  89.5930");
      body += P("观测者：张三  记录者：李四  检查者：王五");
    }
    return SaveBody(Folder() / "record.docx", body);
  }();
  return path;
}

// 60 result documents of a traverse each, with the list naming them and the
// book's template.
struct CalcBook {
  std::string list, folder, book;
};
const CalcBook &Calc() {
  static const CalcBook c = [] {
    CalcBook b;
    b.folder = (Folder() / "results").string();
    std::vector<std::string> names;
    for (int i = 1; i <= 60; ++i) {
      const std::string name = "DX" + std::to_string(i);
      names.push_back(name);
      SaveBody(fs::path(b.folder) / (name + ".docx"),
               P("控 制 网") + P("导线" + name + "平差成果") + Table(30, 7, "2530123.456") +
                   P("精度统计") + Table(12, 5, "1/25000") + P(""));
    }
    b.list = (Folder() / "list.txt").string();
    WriteLines(b.list, names);
    b.book = SaveBody(Folder() / "calc.docx",
                      P("计算手簿") + Table(2, 4, "") + Table(2, 4, "") + Table(61, 4, "") + P(""));
    return b;
  }();
  return c;
}

struct Office {
  ScriptedUi ui;
  Paths paths{Folder() / "data", Folder() / "work", Folder() / "config"};
  CsSet settings{Folder() / "config" / "s.ini"};
  traverse::TraverseContext ctx{ui, paths, settings, {}};
  word::RunningWord running{ui, Folder().string(), (Folder() / "data").string()};
  Office() { ctx.word = &running; }
  void RemoveResults() {
    for (const auto &e : fs::directory_iterator(Folder()))
      if (e.path().filename().string().find("-结果") != std::string::npos) fs::remove(e.path());
  }
};

// A command that did not end with its one message stops the benchmark.
void Expect(benchmark::State &, Office &o, const std::string &message) {
  if (o.ui.messages.size() == 1 && o.ui.messages[0].text == message) return;
  for (const auto &m : o.ui.messages) std::fprintf(stderr, "%s\n", m.text.c_str());
  std::abort();
}

// One timed run of `command` a benchmark iteration: the answers it is given
// (`ask`), then its one message checked and its results removed, out of the
// timing.
template <class Ask>
void TimeCommand(benchmark::State &state, Ask ask, void (*command)(traverse::TraverseContext &),
                 const std::string &message) {
  state.PauseTiming();
  Office o;
  ask(o.ui);
  state.ResumeTiming();
  command(o.ctx);
  state.PauseTiming();
  Expect(state, o, message);
  o.RemoveResults();
  state.ResumeTiming();
}

// The merge's answers: the list, the folder of documents, the template.
void AskForCalcMerge(ScriptedUi &ui) {
  const CalcBook &c = Calc();
  ui.fileAnswers.push_back({c.list});
  ui.folderAnswers.push_back(c.folder);
  ui.fileAnswers.push_back({c.book});
}

void BM_RecordBookLoad(benchmark::State &state) {
  const std::string path = RecordBook();
  for (auto _ : state) {
    word::Application app;
    word::Document *d = nullptr;
    app.Open(path, &d);
    benchmark::DoNotOptimize(d->Content().End());
  }
}
BENCHMARK(BM_RecordBookLoad)->Unit(benchmark::kMillisecond);

void BM_RecordBookPages(benchmark::State &state) {
  word::Application app;
  word::Document *d = nullptr;
  app.Open(RecordBook(), &d);
  for (auto _ : state) {
    d->model().index.reset();  // counted afresh, as after an edit
    benchmark::DoNotOptimize(d->Content().Information(word::kInfoPage));
  }
}
BENCHMARK(BM_RecordBookPages)->Unit(benchmark::kMillisecond);

// The whole command: the book chosen and loaded, stations counted, names and
// pages read, 1600 cells written, the result saved.
void BM_RecordBookIndexCommand(benchmark::State &state) {
  const std::string path = RecordBook();
  for (auto _ : state)
    TimeCommand(
        state, [&](ScriptedUi &ui) { ui.fileAnswers.push_back({path}); },
        traverse::cezhanymtobiaoge_Click, "已成功处理！请检查。");
}
BENCHMARK(BM_RecordBookIndexCommand)->Unit(benchmark::kMillisecond);

void BM_RecordBookSave(benchmark::State &state) {
  word::Application app;
  word::Document *d = nullptr;
  app.Open(RecordBook(), &d);
  const std::string out = (Folder() / "saved.docx").string();
  for (auto _ : state) {
    d->model().edited = true;  // the body written anew
    d->SaveAs(out);
  }
}
BENCHMARK(BM_RecordBookSave)->Unit(benchmark::kMillisecond);

// Every record block but the first put on a page of its own, saved.
void BM_RecordBookPaginationCommand(benchmark::State &state) {
  const std::string path = RecordBook();
  for (auto _ : state)
    TimeCommand(
        state, [&](ScriptedUi &ui) { ui.fileAnswers.push_back({path}); },
        traverse::guanceshoubufy_Click, "已完成处理！请检查。");
}
BENCHMARK(BM_RecordBookPaginationCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

// The merge of 60 documents into the template, saved.
void BM_CalcBookMerge(benchmark::State &state) {
  for (auto _ : state)
    TimeCommand(
        state, AskForCalcMerge, traverse::hebingworddoc_Click,
        "首先打开模板文件，选择序列文件及DOC所在的目录，将目录中的doc文件合并到模板文件中。");
}
BENCHMARK(BM_CalcBookMerge)->Unit(benchmark::kMillisecond);

// The page numbers of the 60 headings of the merged book, saved.
void BM_CalcBookPageNumbers(benchmark::State &state) {
  const std::string merged = (Folder() / "merged.docx").string();
  {
    Office o;
    AskForCalcMerge(o.ui);
    traverse::hebingworddoc_Click(o.ctx);
    fs::rename(Folder() / "calc-结果.docx", merged);
  }
  for (auto _ : state)
    TimeCommand(
        state, [&](ScriptedUi &ui) { ui.fileAnswers.push_back({merged}); },
        traverse::tiquyimapcsj_Click, "程序处理完成！请检查。");
}
BENCHMARK(BM_CalcBookPageNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
