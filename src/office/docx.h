#pragma once

// The .docx file of a document (Office Open XML). The whole package is kept
// as read:
// saving writes back every part as stored except word/document.xml, which
// is written from the edited tree; the file is replaced as every file of the
// program is (common/file_replace.h). A .doc is first converted by LibreOffice.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "office/package.h"
#include "office/word_document.h"

namespace varnoth::office::word {

struct StoryIndex;

struct Document::Model {
  // The package as read or last written, which the unchanged parts come
  // from (none for a new document); never read from the file again.
  PackageBytes package;
  std::vector<std::string> entries;  // part names in the package's order
  std::string mainPart = "word/document.xml";
  pugi::xml_document xml;                   // the main part (copied as stored if unchanged)
  std::map<std::string, std::string> held;  // parts held in memory (a converted .doc)
  bool edited = false;
  std::shared_ptr<StoryIndex> index;  // positions of the main story; reset by edits
  // Other XML parts read as trees (styles, numbering, relationships, content
  // types); those named in `changedParts` are written from their trees.
  std::map<std::string, std::shared_ptr<pugi::xml_document>> parts;
  std::set<std::string> changedParts;
  // The XML nodes of the trees held (the main part's and those in `parts`),
  // for the bound kMaxXmlNodes.
  std::uint64_t nodes = 0;
};

// The bytes of a part of the document's package (given anew, or as the
// package was read); nothing for a part the package lacks, nor for one it
// holds that cannot be read (`why` then says why, when given: its data
// damaged, or inflating past kMaxInflatedBytes).
std::optional<std::string> PartBytes(Document &doc, const std::string &name,
                                     std::string *why = nullptr);
// The tree of an XML part, read once; null when the package lacks it (with
// `create`, an empty tree added to the package as a new part), or when it
// cannot be read, is no XML text (XmlText), no XML, not of the root
// element `root` (when given), or would take the trees held past
// kMaxXmlNodes (`why` then says which, naming the part, when given).
pugi::xml_document *PartXml(Document &doc, const std::string &name, bool create = false,
                            std::string *why = nullptr, const char *root = nullptr);
// The part the main part's relationship of a type ending in `typeSuffix`
// ("/styles", "/numbering") points to; "" when there is none.
std::string RelatedPart(Document &doc, const std::string &typeSuffix);
// Marks an XML part to be written anew from its tree.
void PartChanged(Document &doc, const std::string &name);
// Adds (or replaces) a part given by its bytes.
void PutPart(Document &doc, const std::string &name, std::string bytes);

// Whether `path` is a file a document can be read from, by the rule every
// reader goes through (common/textfile.h): 53 for a missing file, 5174 for
// a folder, a device or a pipe; the message "不能打开文件:", the path, and
// why on a line of its own.
WordStatus CheckDocumentFile(const std::string &path);
// Reads `path` into `doc`; 53 for a missing file, 5174 for one that is no
// readable .docx ("不能打开文件:" and the path). The package is held as read:
// the file may then change or go without changing what is saved.
WordStatus LoadDocx(Document &doc, const std::string &path);
WordStatus SaveDocx(Document &doc, const std::string &path);
void InitNewDocument(Document &doc);

// Where a changed document is saved, never over its source: beside it as
// "<name>-结果.docx", then "-结果2", "-结果3", … while taken; in `workDir`
// when the source's folder cannot be written.
std::string ResultDocumentPath(const std::string &source, const std::string &workDir);

// The converter's argument list for a .doc (soffice then these).
std::vector<std::string> DocConvertArguments(const std::string &profileDir,
                                             const std::string &outDir,
                                             const std::string &absolutePath);
// The message when LibreOffice is missing.
std::string MissingConverterMessage(const std::string &path);
// Converts `path` (.doc) to a .docx in `outDir`; the converted file's path.
WordStatus ConvertDoc(const std::string &path, const std::string &profileDir,
                      const std::string &outDir, std::string *converted);

}  // namespace varnoth::office::word
