#include "office/package.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace varnoth::office {

namespace fs = std::filesystem;

std::optional<std::string> ReadEntry(zip_t *z, const std::string &name) {
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return std::nullopt;
  zip_file_t *f = zip_fopen(z, name.c_str(), 0);
  if (!f) return std::nullopt;
  std::string data(size_t(st.size), '\0');
  zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  if (got < 0 || zip_uint64_t(got) != st.size) return std::nullopt;
  return data;
}

std::vector<std::string> EntryNames(zip_t *z) {
  std::vector<std::string> names;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char *name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
      names.push_back(name);
  return names;
}

std::string Serialize(const pugi::xml_document &doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

std::string WithDeclaration(const pugi::xml_document &doc) {
  if (doc.first_child().type() == pugi::node_declaration) return Serialize(doc);
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\r\n" +
         Serialize(doc);
}

std::string ResolvePart(const std::string &baseDir, const std::string &target) {
  std::string t = target.empty() || target[0] != '/' ? baseDir + target : target.substr(1);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= t.size()) {
    size_t slash = t.find('/', start);
    std::string seg =
        t.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string DirOf(const std::string &part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string RelsOf(const std::string &part) {
  return DirOf(part) + "_rels/" + part.substr(part.rfind('/') + 1) + ".rels";
}

std::string WritePackage(const std::string &source, const std::vector<std::string> &entries,
                         const std::map<std::string, std::string> &bytes, const std::string &path,
                         bool *ok) {
  *ok = false;
  int err = 0;
  zip_t *src = nullptr;
  if (!source.empty()) {
    src = zip_open(source.c_str(), ZIP_RDONLY, &err);
    if (!src) return "原文件“" + source + "”无法读取";
  }
  const std::string tmp = path + ".~" + std::to_string(::getpid());
  zip_t *out = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!out) {
    if (src) zip_discard(src);
    return "无法写入该文件夹";
  }
  bool good = true;
  for (const std::string &name : entries) {
    zip_source_t *s = nullptr;
    auto it = bytes.find(name);
    if (it != bytes.end()) {
      s = zip_source_buffer(out, it->second.data(), it->second.size(), 0);
    } else if (src) {
      const zip_int64_t idx = zip_name_locate(src, name.c_str(), 0);
      if (idx >= 0) s = zip_source_zip(out, src, zip_uint64_t(idx), ZIP_FL_COMPRESSED, 0, -1);
    }
    if (!s) {
      good = false;
      break;
    }
    const zip_int64_t added = zip_file_add(out, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
      zip_source_free(s);
      good = false;
      break;
    }
    if (it != bytes.end()) zip_set_file_compression(out, zip_uint64_t(added), ZIP_CM_DEFLATE, 6);
  }
  std::error_code ec;
  if (!good || zip_close(out) != 0) {
    zip_discard(out);
    if (src) zip_discard(src);
    fs::remove(tmp, ec);
    return "写入失败";
  }
  if (src) zip_discard(src);
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return ec.message();
  }
  *ok = true;
  return {};
}

}  // namespace varnoth::office
