#pragma once

// Word documents made through the word-processor layer for the tests: a
// body of paragraphs and tables, saved as a .docx.

#include <string>
#include <vector>

#include "office/docx.h"
#include "office/package.h"
#include "office/word_document.h"

namespace varnoth::test {

inline std::string XmlText(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

inline std::string WordParagraph(const std::string &text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + XmlText(text) + "</w:t></w:r></w:p>";
}

inline std::string WordTable(const std::vector<std::vector<std::string>> &rows) {
  std::string xml = "<w:tbl>";
  for (const auto &row : rows) {
    xml += "<w:tr>";
    for (const std::string &cell : row) xml += "<w:tc>" + WordParagraph(cell) + "</w:tc>";
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}

// Saves a document of `body` (paragraphs and tables) at `path`, closed by an
// empty paragraph unless `closingParagraph` is false.
inline bool SaveWordDocument(const std::string &path, const std::string &body,
                             bool closingParagraph = true) {
  office::word::Application app;
  office::word::Document *d = app.Add();
  d->model().xml.load_string(
      ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
       "<w:body>" +
       body + (closingParagraph ? "<w:p/>" : "") + "<w:sectPr/></w:body></w:document>")
          .c_str(),
      office::kPackageParse);
  d->model().index.reset();
  d->markChanged();
  return bool(d->SaveAs(path));
}

}  // namespace varnoth::test
