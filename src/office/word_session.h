#pragma once

// The running word processor of the program: one Application whose documents
// stay open between commands, and the document a person last used or a
// command last wrote, which the next command proposes.
//
// A command that works on "the active document" asks for it with the file
// dialog "选择Word文档" (.docx and .doc), proposing that last document; a
// document already open is taken as it is (with the changes made to it). A
// command that changes a document saves it as "<name>-结果.docx" beside it
// (never over the source; in the work folder when its folder cannot be
// written) and opens the result with the desktop's program.

#include <memory>
#include <string>

#include "cad/automation/session.h"
#include "common/ui.h"
#include "office/word_document.h"

namespace varnoth::office::word {

class RunningWord {
 public:
  RunningWord(UiServices &ui, std::string workDir, std::string dataDir);

  Application app;
  // The document proposed by the next question for the active document.
  std::string lastDocument;

  // The document a command works on: asked for with "选择Word文档"; null when
  // the person cancels (the command then ends quietly) or the document
  // cannot be opened (a message names it: "不能打开文件:" and the path).
  // With `damaged`, a document refused as damaged is not told but handed
  // back there, for a command that tells it its own way.
  struct Damaged {
    std::string path;
    WordStatus status;  // its `damage` says what is wrong
  };
  Document *ActiveDocument(Damaged *damaged = nullptr);
  // Opens `path` (or takes it when already open); null after the message
  // (or with `damaged`, as above).
  Document *OpenDocument(const std::string &path, Damaged *damaged = nullptr);
  // Saves a changed document as its result file and opens that with the
  // desktop's program: the path written, or "" after a message.
  std::string SaveResult(Document &doc);
  // The message for a document that `Open` refused with `s`: a missing
  // converter names what to install, every other failure names the document.
  static std::string OpenFailureText(const WordStatus &s, const std::string &path);

 private:
  UiServices &ui_;
  std::string workDir_;
};

}  // namespace varnoth::office::word

namespace varnoth {

// The session's running word processor, started on first use.
inline office::word::RunningWord &RunningWordOf(Session &s) {
  if (!s.word) {
    s.word = std::make_shared<office::word::RunningWord>(s.ui, s.paths.workDir().string(),
                                                         s.paths.dataDir().string());
  }
  return *s.word;
}

}  // namespace varnoth
