#pragma once

// The parts of small workbooks and documents, and packages of a few hundred
// kilobytes whose parts inflate to hundreds of megabytes, for the tests and
// the benchmark of the bounds a package is read within.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace varnoth::test {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline const char *const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline const char *const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char *const kRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts of a workbook of one sheet whose rows are `rows` (XML), after
// `head` (its format and columns), two shared strings and two cell formats
// (the second of font 1 and border 1) unless `xfs` gives others;
// `sstTarget` is where the shared strings' relationship points.
inline Parts WorkbookParts(
    const std::string &rows,
    const std::string &xfs = "<xf fontId=\"0\"/><xf fontId=\"1\" borderId=\"1\"/>",
    const std::string &sstTarget = "sharedStrings.xml", const std::string &head = "") {
  const std::string ct =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>";
  const std::string rootRels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel +
      "/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  const std::string book = std::string(kDecl) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                           kRel +
                           "\"><sheets><sheet name=\"地块\" sheetId=\"1\" r:id=\"rId1\"/>"
                           "</sheets></workbook>";
  const std::string bookRels =
      std::string(kDecl) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRel +
      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" +
      kRel +
      "/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"" +
      kRel + "/sharedStrings\" Target=\"" + sstTarget +
      "\"/>"
      "</Relationships>";
  const std::string styles =
      std::string(kDecl) + "<styleSheet xmlns=\"" + kMain +
      "\">\n<fonts count=\"2\"><font><sz val=\"11\"/></font><font><sz val=\"14\"/></font></fonts>\n"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>\n"
      "<borders count=\"2\"><border/><border><left style=\"thin\"/></border></borders>\n"
      "<cellXfs>" +
      xfs + "</cellXfs>\n</styleSheet>";
  const std::string sst = std::string(kDecl) + "<sst xmlns=\"" + kMain +
                          "\"><si><t>地类</t></si><si><t>面积</t></si></sst>";
  const std::string sheet = std::string(kDecl) + "<worksheet xmlns=\"" + kMain + "\">\n" + head +
                            "<sheetData>\n" + rows + "\n</sheetData>\n</worksheet>";
  return {{"[Content_Types].xml", ct},        {"_rels/.rels", rootRels},
          {"xl/workbook.xml", book},          {"xl/_rels/workbook.xml.rels", bookRels},
          {"xl/styles.xml", styles},          {"xl/sharedStrings.xml", sst},
          {"xl/worksheets/sheet1.xml", sheet}};
}

inline const char *const kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The parts of a document whose body is `body` (XML).
inline Parts DocumentParts(const std::string &body) {
  return {{"[Content_Types].xml",
           std::string(kDecl) +
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" "
               "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
          {"_rels/.rels",
           std::string(kDecl) +
               "<Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"" +
               kRel + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
          {"word/document.xml", std::string(kDecl) + "<w:document xmlns:w=\"" + kWordMain +
                                    "\"><w:body>" + body + "</w:body></w:document>"}};
}

// Where a part's text has "\x01": `filler` over and over, to past `size`
// bytes.
struct Filling {
  std::string part, filler;
  std::uint64_t size;
};

// Writes the package of `parts` (in that order) at `path`, deflated, each
// part named in `fillings` filled so. False when libzip fails.
inline bool WriteInflating(const std::filesystem::path &path, const Parts &parts,
                           const std::vector<Filling> &fillings) {
  int error = 0;
  zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  // Kept until the package is closed: libzip reads them then.
  std::vector<std::string> texts;
  texts.reserve(3 * fillings.size());
  std::vector<std::vector<zip_buffer_fragment_t>> pieces;
  pieces.reserve(fillings.size());
  const auto fragment = [](std::string &s) {
    return zip_buffer_fragment_t{reinterpret_cast<zip_uint8_t *>(s.data()), s.size()};
  };
  for (const auto &[name, data] : parts) {
    zip_source_t *source = nullptr;
    const Filling *fill = nullptr;
    for (const Filling &f : fillings)
      if (f.part == name) fill = &f;
    if (fill) {
      std::string &chunk = texts.emplace_back();
      while (chunk.size() < (size_t(1) << 20)) chunk += fill->filler;
      const size_t at = data.find('\x01');
      std::string &head = texts.emplace_back(data.substr(0, at));
      std::string &tail = texts.emplace_back(data.substr(at + 1));
      std::vector<zip_buffer_fragment_t> &list = pieces.emplace_back();
      list.push_back(fragment(head));
      for (std::uint64_t n = 0; n <= fill->size / chunk.size(); ++n)
        list.push_back(fragment(chunk));
      list.push_back(fragment(tail));
      source = zip_source_buffer_fragment(z, list.data(), list.size(), 0);
    } else {
      source = zip_source_buffer(z, data.data(), data.size(), 0);
    }
    const zip_int64_t added = source ? zip_file_add(z, name.c_str(), source, 0) : -1;
    if (added < 0) {
      if (source) zip_source_free(source);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, zip_uint64_t(added), ZIP_CM_DEFLATE, 9);
  }
  return zip_close(z) == 0;
}

// Adds to the package at `path` a picture `name` of `size` bytes that do not
// compress, stored as they are (as pictures often are).
inline bool AddStoredPicture(const std::filesystem::path &path, const std::string &name,
                             std::uint64_t size) {
  zip_t *z = zip_open(path.c_str(), 0, nullptr);
  if (!z) return false;
  std::string chunk(size_t(1) << 20, '\0');
  std::uint64_t x = 88172645463325252u;
  for (char &c : chunk) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x);
  }
  std::vector<zip_buffer_fragment_t> pieces(
      size_t(size >> 20), {reinterpret_cast<zip_uint8_t *>(chunk.data()), chunk.size()});
  zip_source_t *src = zip_source_buffer_fragment(z, pieces.data(), pieces.size(), 0);
  const zip_int64_t added = src ? zip_file_add(z, name.c_str(), src, 0) : -1;
  if (added < 0 || zip_set_file_compression(z, zip_uint64_t(added), ZIP_CM_STORE, 0) != 0) {
    if (src && added < 0) zip_source_free(src);
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

// `utf8` (of characters up to U+FFFF) as UTF-16 of the given end, after its
// mark, as some programs write a package's parts.
inline std::string Utf16(const std::string &utf8, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (size_t i = 0; i < utf8.size();) {
    const auto b = [&](size_t k) { return unsigned(static_cast<unsigned char>(utf8[i + k])); };
    unsigned u = b(0);
    if (u >= 0xE0) {
      u = (u & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
      i += 3;
    } else if (u >= 0xC0) {
      u = (u & 0x1F) << 6 | (b(1) & 0x3F);
      i += 2;
    } else {
      ++i;
    }
    out += char(little ? u & 0xFF : u >> 8);
    out += char(little ? u >> 8 : u & 0xFF);
  }
  return out;
}

// How the stored data of a package's part is damaged.
enum class Damage {
  WrongChecksum,    // the checksum recorded is not that of the data
  DamagedData,      // the first bytes of the data overwritten
  SizePastTheData,  // the sizes recorded reach past the end of the file
  PlacePastTheEnd,  // the directory places the part past the end of the file
};

// Writes at `path` the package of `parts` (in that order), each deflated but
// `name`, stored as it is unless `deflated`, then damages part `name` so.
// False when libzip fails or the part is not found.
inline bool WriteDamaged(const std::filesystem::path &path, const Parts &parts,
                         const std::string &name, bool deflated, Damage damage) {
  int error = 0;
  zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  for (const auto &[part, data] : parts) {
    zip_source_t *source = zip_source_buffer(z, data.data(), data.size(), 0);
    const zip_int64_t added = source ? zip_file_add(z, part.c_str(), source, 0) : -1;
    if (added < 0) {
      if (source) zip_source_free(source);
      zip_discard(z);
      return false;
    }
    const bool store = part == name && !deflated;
    zip_set_file_compression(z, zip_uint64_t(added), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(z) != 0) return false;
  std::string zip;
  {
    std::ifstream in(path, std::ios::binary);
    zip.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The part's local header and its entry in the central directory.
  const auto find = [&](const char *signature, size_t nameAt) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4))
      if (zip.compare(at + nameAt, name.size(), name) == 0) return at;
    return std::string::npos;
  };
  const size_t local = find("PK\x03\x04", 30), central = find("PK\x01\x02", 46);
  if (local == std::string::npos || central == std::string::npos) return false;
  const auto get = [&](size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(zip[at + size_t(i)]);
    return v;
  };
  const auto put = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + size_t(i)] = char(v >> (8 * i));
  };
  switch (damage) {
    case Damage::WrongChecksum:
      put(local + 14, get(local + 14) ^ 1);
      put(central + 16, get(central + 16) ^ 1);
      break;
    case Damage::DamagedData: {
      const auto skip = [&](size_t at) {
        return size_t(static_cast<unsigned char>(zip[at])) |
               size_t(static_cast<unsigned char>(zip[at + 1])) << 8;
      };
      // From its first byte, which begins a deflated block of no type.
      const size_t data = local + 30 + skip(local + 26) + skip(local + 28);
      for (size_t i = 0; i < 16 && i < get(central + 20); ++i) zip[data + i] = char(0xFF);
      break;
    }
    case Damage::SizePastTheData:
      for (const auto &[at, offsets] :
           {std::pair{local, std::pair{18, 22}}, {central, std::pair{20, 24}}}) {
        put(at + size_t(offsets.first), get(at + size_t(offsets.first)) + (1u << 20));
        put(at + size_t(offsets.second), get(at + size_t(offsets.second)) + (1u << 20));
      }
      break;
    case Damage::PlacePastTheEnd:
      put(central + 42, std::uint32_t(zip.size() + 1000));
      break;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << zip;
  return true;
}

// Bytes of a picture as a package carries it: varied, compressing somewhat.
inline std::string PictureBytes(size_t size = 20000) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i * i / 7 % 61 + (i % 3) * 40);
  return bytes;
}

}  // namespace varnoth::test
