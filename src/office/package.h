#pragma once

// The zip package of an Office Open XML file (.xlsx, .docx): reading parts,
// resolving relationship targets, and writing the package back with every
// part not given anew copied as stored (its compressed bytes unchanged). The
// package is made in memory and the file replaced in one piece, as every
// file of the program is.

#include <zip.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace varnoth::office {

// Parsing flags that keep what the layers do not interpret.
constexpr unsigned kPackageParse = pugi::parse_default | pugi::parse_declaration |
                                   pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

// A package's bytes as they were read when it was opened. The parts read
// later and the parts a save copies come from them, never from the file
// again: a file replaced or deleted meanwhile changes nothing.
using PackageBytes = std::shared_ptr<const std::string>;
// The largest package read. Its parts are not all parsed: pictures and what
// else the layers only carry are held as their compressed bytes and copied
// so into the package saved. A save holds the package read and the one it
// writes, the latter twice while it is made: a package at this bound takes
// 1.5 GB then, besides what its parsed parts hold.
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{512} << 20;
// The file at `path` read whole, by the rule every reader goes through
// (common/textfile.h); FileError when it cannot be read, or when it is
// larger than `most`, with its size.
PackageBytes ReadPackage(const std::string &path, std::uint64_t most = kMaxPackageBytes);

// The most the parts of one package inflate to, all together, as much as a
// text file may hold: a small file of highly compressed XML inflates no
// further.
constexpr std::uint64_t kMaxInflatedBytes = std::uint64_t{256} << 20;

struct ZipReader {
  zip_t *z = nullptr;
  // What the parts read through this reader inflated to, all together, and
  // whether one of them was refused for inflating past kMaxInflatedBytes.
  std::uint64_t inflated = 0;
  bool tooLarge = false;
  ZipReader() = default;
  // The package at `path` opened for reading; z is null when it cannot be.
  explicit ZipReader(const std::string &path) : z(zip_open(path.c_str(), ZIP_RDONLY, nullptr)) {}
  // The package held in memory; z is null when there is none or it is no zip.
  explicit ZipReader(PackageBytes bytes);
  ZipReader(const ZipReader &) = delete;
  ZipReader &operator=(const ZipReader &) = delete;
  ~ZipReader() {
    if (z) zip_discard(z);
  }

 private:
  PackageBytes held_;  // the bytes z reads, kept while it is open
};

// A part's bytes, read as they inflate; nullopt for a part that is missing,
// damaged or not as long as the package says. The parts read through one
// ZipReader count together: the part that inflates past kMaxInflatedBytes
// is refused as it passes it (the reader's tooLarge then says so).
std::optional<std::string> ReadEntry(ZipReader &zr, const std::string &name);
// One part alone, bounded the same way.
std::optional<std::string> ReadEntry(zip_t *z, const std::string &name);
// Why a package is refused whose parts inflate past kMaxInflatedBytes; with
// `part`, the part read when they did.
std::string InflatedTooMuch();
std::string InflatedTooMuch(const std::string &part);
// The part names of the package in its order.
std::vector<std::string> EntryNames(zip_t *z);
// "包中有两个同名的部件 <name>" for the first name `names` holds twice, empty
// when each is there once: which of two parts of one name a reader takes,
// and which one a save would keep, no program can tell.
std::string PartNamedTwice(std::vector<std::string> names);
std::string Serialize(const pugi::xml_document &doc);
// Appends the text of a document (or of a node), as Serialize gives it, to `out`.
void AppendXml(const pugi::xml_node &node, std::string *out);
// The document with an XML declaration (its own, or the standard one).
std::string WithDeclaration(const pugi::xml_document &doc);
// Part names: "xl/worksheets/../x.xml" resolved, a leading "/" from the root.
std::string ResolvePart(const std::string &baseDir, const std::string &target);
std::string DirOf(const std::string &part);
// The line (from 1) of a part's byte `offset` (a parser's or a node's), for
// the message that names where a part is damaged.
long LineOf(std::string_view data, ptrdiff_t offset);
std::string RelsOf(const std::string &part);

// Elements nested deeper than this are refused: the readers walk a part's
// tree by recursion, and no part a program writes comes near it.
constexpr int kMaxXmlDepth = 1000;
// The most XML nodes (elements, attributes, texts, comments, processing
// instructions) the parts of one package held as trees may have together.
// A tree takes some 40 to 64 bytes a node besides the text, and five-byte
// elements make one node of every five bytes inflated: without a bound of its
// own, a package inflating to kMaxInflatedBytes could take gigabytes. Real
// documents and workbooks have a few million at most; a sheet's rows, read a
// piece at a time, count a piece at a time.
constexpr std::uint64_t kMaxXmlNodes = 10'000'000;
// The nodes the parser makes of `data`, counted from its text without
// parsing it and never fewer than it makes; the count stops once it passes
// `most`.
std::uint64_t XmlNodes(std::string_view data, std::uint64_t most = kMaxXmlNodes);
// Adds the nodes of `data` to `*nodes` (those of the package's parts read so
// far); false, adding nothing, when the sum passes kMaxXmlNodes.
bool CountXmlNodes(std::string_view data, std::uint64_t *nodes);
// Why a package is refused whose parts pass kMaxXmlNodes at part `part`.
std::string TooManyXmlNodes(const std::string &part);

// The most that reading one package may hold in memory at once: the
// package's bytes, the text of a part being read, each tree while it is held
// (kXmlNodeBytes a node besides the text the parser copies) and everything
// kept of the parts (cells, formulas, texts, cell formats, merged blocks,
// selections). A reading within it, the part read last and the program's own
// memory besides, stays within 2 GB.
constexpr std::uint64_t kMaxHeldBytes = std::uint64_t{1536} << 20;
constexpr std::uint64_t kXmlNodeBytes = 64;
// Why a package is refused whose reading passes `most` bytes held at part `part`.
std::string TooMuchHeld(const std::string &part, std::uint64_t most = kMaxHeldBytes);

// Makes a part's bytes the XML text the parser reads: UTF-8 (its
// declaration naming it in any spelling, or none) as it is; UTF-16, told by
// its mark or its declaration, converted to UTF-8; ASCII alone under a
// declaration of any encoding that reads ASCII as ASCII (ISO-8859-1, GBK)
// as it is. A declaration naming another spelling or encoding is made to
// name "UTF-8", so that a part written from its tree says what it holds.
// Returns an empty string, or what keeps the part from being read and on
// which line ("第 N 行：…"): bytes that are no UTF-8 or UTF-16, text really
// in another encoding or against its byte-order mark, a declaration after
// blanks or outside XML's grammar (XMLDecl: version, then encoding and
// standalone, each once, after a blank, in lower case, its value quoted).
std::string XmlText(std::string *data);
// Parses a part's text (as XmlText made it) into `doc`. Returns an empty
// string, or what is wrong and on which line ("第 N 行：…") for the message
// naming the part: among it, a declaration anywhere but at the very start.
// `depth` is that of the elements holding `data` (for a part read in pieces).
// With `scratch`, the data is copied there and parsed in place, so that the
// many parts of one piece after another take no new memory each: the tree
// then holds on to the scratch text until it is reset.
std::string ParseXml(pugi::xml_document &doc, std::string_view data, unsigned options,
                     int depth = 0, std::string *scratch = nullptr);

// What a libzip error code means, in the program's words.
std::string ZipErrorWords(int code);
// Why part `name` of `z` cannot be copied as it is stored: its data, read
// as it inflates a piece at a time (never held whole), is damaged, cut
// short, or not of its size or checksum: "部件 <name> 已损坏（…）", after
// "原文件“<sourceName>”的" when given. Empty when it is sound.
std::string DamagedPart(zip_t *z, const std::string &name, const std::string &sourceName = {});
// The name of zip compression method `method`: "LZMA", "bzip2" and the
// like, "编号 N" for one no zip names.
std::string CompressionMethodName(std::int32_t method);
// Why part `name` of `z` cannot be read as the program reads it, inflated
// whole: "部件 <name> 的压缩方法 LZMA 不受支持，无法解压" for a method this
// build cannot inflate, "部件 <name> 已加密，无法读取", "部件 <name> 已损坏（…）"
// as DamagedPart says it, "缺少部件 <name>" when the package has none, and
// as InflatedTooMuch(name) says it when it inflates past kMaxInflatedBytes
// (read a piece at a time, never held). Empty when it reads. A part the program only carries is not
// asked this: it is copied as stored whatever its method (DamagedPart).
std::string UnreadablePart(zip_t *z, const std::string &name);
// Why no package can be opened from `bytes` when libzip opens none, naming
// the part: one whose method is WinZip's AES mark (99) without the field
// that gives its method, as UnreadablePart says a method it cannot inflate.
// Empty when no part tells why.
std::string UnopenablePart(const PackageBytes &bytes);
// The first part of `z` flagged encrypted, as UnreadablePart says it; empty
// when none is. Such a part can neither be read nor copied as stored (its
// copy would lose the flag), so that a package holding one, even a part the
// program only carries, is refused as it opens: no save could write it.
std::string EncryptedPart(zip_t *z);
// The first part of `entries` not given in `given` that the package `source`
// (read from `sourceName`) holds damaged, as DamagedPart says it; empty when
// every part a save would copy is sound.
std::string DamagedParts(const PackageBytes &source, const std::vector<std::string> &entries,
                         const std::map<std::string, std::string> &given,
                         const std::string &sourceName = {});

// The package of `entries` in order: those in `bytes` anew (deflated), the
// others copied from the package `source` (none for a new one), each
// checked as it is copied (DamagedPart). Returns an empty string, or what
// failed for the caller's message.
std::string BuildPackage(const PackageBytes &source, const std::vector<std::string> &entries,
                         const std::map<std::string, std::string> &bytes, std::string *out,
                         const std::string &sourceName = {});
// Builds the package and replaces the file at `path` by it, leaving the file
// as it was when a part copied is damaged. Returns an empty string or the
// first failure's reason for the caller's message; on success `written`
// holds the package as written, for the next save to copy from.
std::string WritePackage(const PackageBytes &source, const std::vector<std::string> &entries,
                         const std::map<std::string, std::string> &bytes, const std::string &path,
                         PackageBytes *written, const std::string &sourceName = {});

}  // namespace varnoth::office
