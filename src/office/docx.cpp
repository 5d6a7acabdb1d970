#include "office/docx.h"

#include <signal.h>
#include <unistd.h>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "common/textfile.h"
#include "office/package.h"
#include "office/word_index.h"

namespace varnoth::office::word {

namespace fs = std::filesystem;

namespace {

WordStatus CannotOpen(const std::string &path) {
  return WordFailed(kErrCannotOpen, "不能打开文件:" + path);
}

// The refusal of a damaged package: the file and what is wrong where (the
// part, and its line when known).
WordStatus Damaged(const std::string &path, const std::string &what) {
  WordStatus s = WordFailed(kErrCannotOpen, "文档“" + path + "”已损坏：" + what);
  s.damage = what;
  return s;
}

// The refusal of a part the package holds that the program reads but
// cannot inflate: `why` names the part and says why (its compression
// method, its damage), for the merge's message too.
WordStatus Unreadable(const std::string &path, const std::string &why) {
  WordStatus s = WordFailed(kErrCannotOpen, "不能打开文件:" + path + "\n" + why);
  s.damage = why;
  return s;
}

// Why a part the package holds cannot be read, for a reading that failed.
std::string UnreadableWords(ZipReader &zr, const std::string &part) {
  if (zr.tooLarge) return InflatedTooMuch(part);
  const std::string why = UnreadablePart(zr.z, part);
  return why.empty() ? "部件 " + part + " 的压缩数据读不出" : why;
}

// A part the package must hold, parsed: its bytes into `data` when asked.
// Its nodes are added to `*nodes`, those of the parts read before it: past
// kMaxXmlNodes the part is refused before it is parsed.
WordStatus ReadPart(ZipReader &zr, const std::vector<std::string> &entries, const std::string &part,
                    const std::string &path, pugi::xml_document &doc, std::uint64_t *nodes,
                    std::string *data = nullptr) {
  std::string own;
  std::string &bytes = data ? *data : own;
  if (std::find(entries.begin(), entries.end(), part) == entries.end())
    return Damaged(path, "缺少部件 " + part);
  auto read = ReadEntry(zr, part);
  if (!read && zr.tooLarge)
    return WordFailed(kErrCannotOpen, "不能打开文件:" + path + "\n" + InflatedTooMuch());
  if (!read) return Unreadable(path, UnreadableWords(zr, part));
  bytes = std::move(*read);
  if (std::string why = XmlText(&bytes); !why.empty())
    return Damaged(path, "部件 " + part + " " + why);
  if (!CountXmlNodes(bytes, nodes))
    return WordFailed(kErrCannotOpen, "不能打开文件:" + path + "\n" + TooManyXmlNodes(part));
  if (std::string why = ParseXml(doc, bytes, kPackageParse); !why.empty())
    return Damaged(path, "部件 " + part + " " + why);
  return {};
}

const char *const kNewContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
const char *const kNewRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
const char *const kNewDocument =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body><w:p/><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr></w:body></w:document>)";

// A relationship of `rels` (the part `relsPart`, read from `data`) to a part
// the package lacks (the styles, say) is refused, naming the relationships
// part and the line: other programs do not open such a file, and saving it
// would only copy the dangling reference.
WordStatus CheckTargets(const pugi::xml_document &rels, const std::string &data,
                        const std::vector<std::string> &entries, const std::string &relsPart,
                        const std::string &path) {
  const std::string base = relsPart.substr(0, relsPart.rfind("_rels/"));  // the source's folder
  for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
    if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
    const std::string part = ResolvePart(base, r.attribute("Target").value());
    if (std::find(entries.begin(), entries.end(), part) != entries.end()) continue;
    return Damaged(path, relsPart + " 第 " + std::to_string(LineOf(data, r.offset_debug())) +
                             " 行：所指的部件 " + part + " 不在文件中");
  }
  return {};
}

}  // namespace

void InitNewDocument(Document &doc) {
  Document::Model &m = doc.model();
  m.package.reset();
  m.entries = {"[Content_Types].xml", "_rels/.rels", "word/document.xml"};
  m.held = {{"[Content_Types].xml", kNewContentTypes}, {"_rels/.rels", kNewRootRels}};
  m.xml.load_string(kNewDocument, kPackageParse);
  m.edited = true;
  m.index.reset();
  m.parts.clear();
  m.changedParts.clear();
  m.nodes = 0;
}

std::optional<std::string> PartBytes(Document &doc, const std::string &name, std::string *why) {
  Document::Model &m = doc.model();
  if (auto it = m.held.find(name); it != m.held.end()) return it->second;
  ZipReader zr(m.package);
  if (!zr.z || zip_name_locate(zr.z, name.c_str(), 0) < 0) return std::nullopt;
  auto bytes = ReadEntry(zr, name);
  if (!bytes && why) *why = UnreadableWords(zr, name);
  return bytes;
}

pugi::xml_document *PartXml(Document &doc, const std::string &name, bool create, std::string *why,
                            const char *root) {
  Document::Model &m = doc.model();
  // A part of another kind than the relationship names would be written
  // back with a second root: other programs open no such file.
  const auto rooted = [&](pugi::xml_document *tree) -> pugi::xml_document * {
    const pugi::xml_node top = tree->document_element();
    if (!root || !top || std::strcmp(top.name(), root) == 0) return tree;
    if (why) *why = "部件 " + name + " 的根元素是 " + top.name() + "，应为 " + root;
    return nullptr;
  };
  if (auto it = m.parts.find(name); it != m.parts.end()) return rooted(it->second.get());
  auto tree = std::make_shared<pugi::xml_document>();
  std::string unread;
  auto bytes = PartBytes(doc, name, &unread);
  if (!unread.empty()) {
    if (why) *why = unread;
    return nullptr;
  }
  if (bytes) {
    if (std::string fault = XmlText(&*bytes); !fault.empty()) {
      if (why) *why = "部件 " + name + " " + fault;
      return nullptr;
    }
    std::uint64_t nodes = m.nodes;
    if (!CountXmlNodes(*bytes, &nodes)) {
      if (why) *why = TooManyXmlNodes(name);
      return nullptr;
    }
    if (std::string fault = ParseXml(*tree, *bytes, kPackageParse); !fault.empty()) {
      if (why) *why = "部件 " + name + " " + fault;
      return nullptr;
    }
    m.nodes = nodes;
  } else if (!create) {
    return nullptr;
  } else {
    m.entries.push_back(name);
    m.changedParts.insert(name);
  }
  m.parts[name] = tree;
  return rooted(tree.get());
}

std::string RelatedPart(Document &doc, const std::string &typeSuffix) {
  const std::string &main = doc.model().mainPart;
  const pugi::xml_document *rels = PartXml(doc, RelsOf(main));
  if (!rels) return {};
  for (pugi::xml_node r : rels->child("Relationships").children("Relationship")) {
    if (std::string_view(r.attribute("Type").value()).ends_with(typeSuffix))
      return ResolvePart(DirOf(main), r.attribute("Target").value());
  }
  return {};
}

void PartChanged(Document &doc, const std::string &name) {
  doc.model().changedParts.insert(name);
  doc.markChanged();
}

void PutPart(Document &doc, const std::string &name, std::string bytes) {
  Document::Model &m = doc.model();
  if (std::find(m.entries.begin(), m.entries.end(), name) == m.entries.end())
    m.entries.push_back(name);
  m.held[name] = std::move(bytes);
  doc.markChanged();
}

WordStatus CheckDocumentFile(const std::string &path) {
  try {
    CheckRegularFile(path);
  } catch (const FileError &e) {
    return WordFailed(e.kind() == FileError::Kind::NotFound ? kErrFileNotFound : kErrCannotOpen,
                      "不能打开文件:" + path + "\n" + e.detail());
  }
  return {};
}

WordStatus LoadDocx(Document &doc, const std::string &path) {
  if (WordStatus s = CheckDocumentFile(path); !s) return s;
  PackageBytes package;
  try {
    package = ReadPackage(path);
  } catch (const FileError &e) {
    return WordFailed(kErrCannotOpen, "不能打开文件:" + path + "\n" + e.detail());
  }
  ZipReader zr(package);
  if (!zr.z) {
    const std::string why = UnopenablePart(package);
    return why.empty() ? CannotOpen(path) : Unreadable(path, why);
  }
  Document::Model &m = doc.model();
  m.entries = EntryNames(zr.z);
  if (std::string twice = PartNamedTwice(m.entries); !twice.empty()) return Damaged(path, twice);
  if (std::string why = EncryptedPart(zr.z); !why.empty()) return Unreadable(path, why);
  // The nodes of the parts read, the relationships' trees with the body's
  // while it is read; the body's alone are held after.
  std::uint64_t nodes = 0;
  std::string rootData;
  pugi::xml_document root;
  if (WordStatus s = ReadPart(zr, m.entries, "_rels/.rels", path, root, &nodes, &rootData); !s)
    return s;
  m.mainPart.clear();
  for (pugi::xml_node r : root.child("Relationships").children("Relationship")) {
    if (std::string_view(r.attribute("Type").value()).ends_with("/officeDocument"))
      m.mainPart = ResolvePart("", r.attribute("Target").value());
  }
  if (m.mainPart.empty()) return Damaged(path, "_rels/.rels 中没有指向文档正文的关系");
  if (WordStatus s = CheckTargets(root, rootData, m.entries, "_rels/.rels", path); !s) return s;
  // The parts read later, as a paste or the index needs them, are told
  // readable now: a document is refused as it opens, never after changes.
  std::vector<std::string> later = {"[Content_Types].xml"};
  if (const std::string relsPart = RelsOf(m.mainPart);
      std::find(m.entries.begin(), m.entries.end(), relsPart) != m.entries.end()) {
    std::string data;
    pugi::xml_document rels;
    if (WordStatus s = ReadPart(zr, m.entries, relsPart, path, rels, &nodes, &data); !s) return s;
    if (WordStatus s = CheckTargets(rels, data, m.entries, relsPart, path); !s) return s;
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
      if (const std::string_view type = r.attribute("Type").value();
          std::string_view(r.attribute("TargetMode").value()) != "External" &&
          (type.ends_with("/styles") || type.ends_with("/numbering")))
        later.push_back(ResolvePart(DirOf(m.mainPart), r.attribute("Target").value()));
  }
  for (const std::string &part : later)
    if (zip_name_locate(zr.z, part.c_str(), 0) >= 0)
      if (std::string why = UnreadablePart(zr.z, part); !why.empty()) return Unreadable(path, why);
  const std::uint64_t before = nodes;
  if (WordStatus s = ReadPart(zr, m.entries, m.mainPart, path, m.xml, &nodes); !s) return s;
  const pugi::xml_node body = m.xml.child("w:document").child("w:body");
  if (!body) return Damaged(path, m.mainPart + " 不是 Word 文档正文（没有 w:document/w:body）");
  // The positions of a story of more characters than are ever typed would
  // take gigabytes once indexed: it is refused as it is opened.
  if (UnitsAtMost(body) > kMaxStoryUnits)
    return WordFailed(kErrCannotOpen, "不能打开文件:" + path + "\n文件太大：部件 " + m.mainPart +
                                          " 的正文字符和元素超过" + std::to_string(kMaxStoryUnits) +
                                          "个");
  m.held.clear();
  m.package = std::move(package);
  m.edited = false;
  m.index.reset();
  m.parts.clear();
  m.changedParts.clear();
  m.nodes = nodes - before;
  doc.setFullName(path);
  doc.clearChanged();
  return {};
}

WordStatus SaveDocx(Document &doc, const std::string &path) {
  Document::Model &m = doc.model();
  std::map<std::string, std::string> bytes = m.held;
  if (m.edited || !m.package) bytes[m.mainPart] = WithDeclaration(m.xml);
  for (const std::string &name : m.changedParts)
    if (auto it = m.parts.find(name); it != m.parts.end())
      bytes[name] = WithDeclaration(*it->second);
  // The package written is what the unchanged parts come from next.
  const std::string why =
      WritePackage(m.package, m.entries, bytes, path, &m.package, doc.FullName());
  if (!why.empty()) return WordFailed(kErrCannotOpen, "无法保存文档“" + path + "”：" + why);
  m.edited = false;
  return {};
}

std::string ResultDocumentPath(const std::string &source, const std::string &workDir) {
  const fs::path src(source);
  fs::path folder = src.parent_path();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK) != 0) folder = workDir;
  const std::string stem = src.stem().string();
  std::error_code ec;
  for (int n = 1;; ++n) {
    const fs::path p =
        folder / (stem + "-结果" + (n == 1 ? std::string() : std::to_string(n)) + ".docx");
    if (!fs::exists(p, ec)) return p.string();
  }
}

std::vector<std::string> DocConvertArguments(const std::string &profileDir,
                                             const std::string &outDir,
                                             const std::string &absolutePath) {
  return {"--headless",   "--norestore", "-env:UserInstallation=file://" + profileDir,
          "--convert-to", "docx",        "--outdir",
          outDir,         absolutePath};
}

std::string MissingConverterMessage(const std::string &path) {
  return "读取Word 97-2003文档（.doc）需要LibreOffice（软件包 libreoffice-writer-nogui）：" + path;
}

WordStatus ConvertDoc(const std::string &path, const std::string &profileDir,
                      const std::string &outDir, std::string *converted) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) return WordFailed(kErrCannotOpen, MissingConverterMessage(path));
  QStringList args;
  for (const std::string &a : DocConvertArguments(profileDir, outDir, path))
    args << QString::fromStdString(a);
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The converter starts soffice.bin under a launcher that does not pass a
  // kill on: it runs in a process group of its own, so that a conversion that
  // hangs is ended whole.
  p.setChildProcessModifier([] { ::setsid(); });
  p.start(soffice, args);
  if (!p.waitForStarted(10000)) return CannotOpen(path);
  if (!p.waitForFinished(300000)) {
    ::kill(-static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished(5000);
    return CannotOpen(path);
  }
  const fs::path out = fs::path(outDir) / (fs::path(path).stem().string() + ".docx");
  std::error_code ec;
  if (p.exitCode() != 0 || !fs::is_regular_file(out, ec)) return CannotOpen(path);
  *converted = out.string();
  return {};
}

}  // namespace varnoth::office::word
