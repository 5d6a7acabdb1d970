// Reading a large DXF file on several cores: the file read in shares, and the records of a
// large ENTITIES section read in parts between record starts found in the raw text.

#include "cad/model/dxf_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "cad/model/dxf_reader_state.h"
#include "common/pages.h"
#include "common/parts.h"
#include "common/textfile.h"

namespace varnoth::cad {

// Whether a record starts at the line starting at `at`: a code line "0"
// followed by a name, which no code line is (codes are numbers), so that
// the test cannot mistake a value line "0" for a record's start.
bool DxfReader::isRecordStart(size_t at, std::string_view *type) const {
  const size_t e1 = data_.find('\n', at);
  if (e1 == std::string_view::npos) return false;
  std::string_view code = data_.substr(at, e1 - at);
  while (!code.empty() && (code.back() == '\r' || code.back() == ' ')) code.remove_suffix(1);
  while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
  if (code != "0") return false;
  size_t e2 = data_.find('\n', e1 + 1);
  if (e2 == std::string_view::npos) e2 = data_.size();
  std::string_view name = data_.substr(e1 + 1, e2 - e1 - 1);
  while (!name.empty() && name.back() == '\r') name.remove_suffix(1);
  if (name.empty() || name.find_first_not_of(" +-0123456789") == std::string_view::npos)
    return false;
  *type = name;
  return true;
}

// The start of the first top-level record (no vertex, attribute or end of
// sequence) at or after `from`, before `end`; npos when none.
size_t DxfReader::recordStartAfter(size_t from, size_t end) const {
  size_t at = from == 0 ? 0 : data_.find('\n', from - 1);
  if (at == std::string_view::npos) return at;
  if (from != 0) ++at;
  for (; at < end;) {
    std::string_view type;
    if (isRecordStart(at, &type) && type != "VERTEX" && type != "ATTRIB" && type != "SEQEND")
      return at;
    const size_t eol = data_.find('\n', at);
    if (eol == std::string_view::npos) break;
    at = eol + 1;
  }
  return std::string_view::npos;
}

// The start of the first ENDSEC record whose name starts in [from, to); npos when none.
size_t DxfReader::sectionEndIn(size_t from, size_t to) const {
  const size_t stop = std::min(data_.size(), to + 5);  // a name that starts before `to`
  for (size_t at = from; at < to; at += 6) {
    const void *hit = ::memmem(data_.data() + at, stop - at, "ENDSEC", 6);
    if (!hit) break;
    at = static_cast<size_t>(static_cast<const char *>(hit) - data_.data());
    if (at >= to) break;
    if (at == 0 || data_[at - 1] != '\n') continue;
    size_t lineStart = data_.rfind('\n', at >= 2 ? at - 2 : 0);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::string_view type;
    if (isRecordStart(lineStart, &type) && type == "ENDSEC") return lineStart;
  }
  return std::string_view::npos;
}

// The start of the ENDSEC record that closes the section whose records start
// at `begin`; npos when none. A large rest of the file is searched in shares on
// several cores.
size_t DxfReader::sectionEnd(size_t begin) const {
  const size_t rest = data_.size() - std::min(begin, data_.size());
  const size_t shares = sharesOf(rest);
  std::vector<size_t> found(shares, std::string_view::npos);
  RunInParts(shares, [&](size_t k) {
    found[k] = sectionEndIn(begin + rest * k / shares, begin + rest * (k + 1) / shares);
  });
  for (size_t at : found)
    if (at != std::string_view::npos) return at;
  return std::string_view::npos;
}

// Reads the entities of a large section in parts, one per core, each by a
// reader of its own; the records are then taken in file order, so that the
// drawing is the one reading them in turn gives. False (nothing read) when
// the section is small, or a part cannot be read as it stands: the section
// is then read in turn, which also gives the message naming the line.
bool DxfReader::readEntitiesInParts() {
  constexpr size_t kPartBytes = 1 << 20;
  const size_t begin = pendingStart_;
  const size_t end = sectionEnd(begin);
  if (end == std::string_view::npos || end - begin < 2 * kPartBytes) return false;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts = std::min({cores, size_t{8}, (end - begin) / kPartBytes});
  if (parts < 2) return false;
  std::vector<size_t> bounds{begin};
  for (size_t k = 1; k < parts; ++k) {
    size_t at = recordStartAfter(begin + (end - begin) * k / parts, end);
    if (at == std::string_view::npos || at <= bounds.back()) return false;
    bounds.push_back(at);
  }
  bounds.push_back(end);

  struct Part {
    std::unique_ptr<DxfReader> reader;
    std::vector<std::unique_ptr<Entity>> entities;
    std::vector<std::pair<std::uint64_t, Record *>> records;
    std::vector<char> paper;  // per entity: in paper space
    bool ok = false;
  };
  std::vector<Part> out(parts);
  auto readPart = [&](size_t k) {
    Part &part = out[k];
    try {
      part.reader = std::make_unique<DxfReader>(data_, name_);
      DxfReader &r = *part.reader;
      r.codeWidth_ = codeWidth_;
      r.eolCr_ = eolCr_;
      r.ownCodec_.emplace(codePage_, utf8_);
      r.codec_ = &*r.ownCodec_;
      r.file_ = file_;
      r.lazy_ = lazy_;
      r.lazyFile_ = lazyFile_;
      r.collected_ = &part.records;
      r.collectedFor_ = d_.get();
      r.pos_ = bounds[k];
      r.readPendingPair();
      while (r.havePending_ && r.pendingStart_ < bounds[k + 1] && r.pending_.value != "ENDSEC" &&
             r.pending_.value != "EOF") {
        bool paper = false;
        part.entities.push_back(r.readEntity(&paper));
        part.paper.push_back(paper);
      }
      // Each part must end where the next one starts, the last at ENDSEC.
      part.ok = r.havePending_ && r.pendingStart_ == bounds[k + 1] &&
                (k + 1 < parts || r.pending_.value == "ENDSEC");
    } catch (...) {
      part.ok = false;
    }
  };
  RunInParts(parts, readPart);
  for (const Part &part : out)
    if (!part.ok) return false;  // the records made go with `out`

  // The lists take every part's entities at their final size, not by growing (and moving what
  // they hold) again and again, each part's moved to its place on a thread of its own while the
  // handle map takes the records in the file's order on another.
  struct Place {
    size_t model = 0, paper = 0;
  };
  std::vector<Place> places(parts + 1);
  size_t records = 0;
  bool first = true;
  for (size_t k = 0; k < parts; ++k) {
    const Part &part = out[k];
    const auto inPaper = static_cast<size_t>(
        std::count_if(part.paper.begin(), part.paper.end(), [](char c) { return c != 0; }));
    places[k + 1].model = places[k].model + part.entities.size() - inPaper;
    places[k + 1].paper = places[k].paper + inPaper;
    records += part.records.size();
    if (first && !part.paper.empty()) d_->paperFirst_ = part.paper[0], first = false;
  }
  std::vector<std::unique_ptr<Entity>> &model = d_->modelSpace_.items_;
  std::vector<std::unique_ptr<Entity>> &paper = d_->paperSpace_.items_;
  const size_t model0 = model.size(), paper0 = paper.size();
  model.resize(model0 + places[parts].model);
  paper.resize(paper0 + places[parts].paper);
  d_->handles_.reserve(d_->handles_.size() + records);
  RunInParts(
      parts + 1,
      [&](size_t k) {
        if (k == 0) {
          for (Part &part : out)
            for (auto [handle, r] : part.records) take(*r, handle, true);
          return;
        }
        Part &part = out[k - 1];
        size_t m = model0 + places[k - 1].model, p = paper0 + places[k - 1].paper;
        for (size_t i = 0; i < part.entities.size(); ++i)
          (part.paper[i] ? paper[p++] : model[m++]) = std::move(part.entities[i]);
      },
      WorkCores());
  // Lines before the first entity; each part read the first record of the
  // next one as well.
  long lines = pendingLine_ - 1 - 2 * static_cast<long>(parts - 1);
  for (const Part &part : out) {
    lines += part.reader->line_;
    keptInFile_ += part.reader->keptInFile_;
  }
  // Go on after the section as the last part left it.
  DxfReader &last = *out.back().reader;
  pos_ = last.pos_;
  line_ = lines;
  pending_ = std::move(last.pending_);
  pendingStart_ = last.pendingStart_;
  pendingDeviant_ = last.pendingDeviant_;
  pendingLine_ = line_ - 1;
  havePending_ = true;
  return true;
}

namespace {

// Reads the whole of an open file. A large file is read on several cores,
// each reading its share straight into the buffer (copying the bytes and
// taking fresh pages for them is most of the time a large file takes). False
// when a read fails.
bool readWhole(int fd, DxfFileText &file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const auto size = static_cast<size_t>(st.st_size);
  file.data = std::make_unique_for_overwrite<char[]>(size);
  file.size = size;
  AskLargePages(file.data.get(), size);
  const size_t parts = sharesOf(size);
  std::atomic<bool> ok{true};
  auto readShare = [&](size_t k) {
    size_t at = size * k / parts;
    const size_t end = size * (k + 1) / parts;
    while (at < end) {
      const ssize_t n = ::pread(fd, file.data.get() + at, end - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // a fault, or the file became shorter meanwhile
        ok = false;
        return;
      }
      at += static_cast<size_t>(n);
    }
  };
  RunInParts(parts, readShare);
  return ok;
}

}  // namespace

std::shared_ptr<DxfFileText> readDxfText(const std::filesystem::path &path) {
  // Only a regular file is read, as every file the program reads: a
  // folder, a device or a pipe is refused with why.
  const int fd = OpenRegularFile(path);
  auto file = std::make_shared<DxfFileText>();
  file->name = path.string();
  const bool read = readWhole(fd, *file);
  ::close(fd);
  if (!read) throw DxfError("无法读取文件 " + quoteName(file->name) + "。");
  return file;
}

std::unique_ptr<Drawing> readDxf(const std::filesystem::path &path, Drawing::Groups groups) {
  std::shared_ptr<DxfFileText> file;
  try {
    file = readDxfText(path);
  } catch (const FileError &e) {
    throw DxfError("无法打开文件 " + quoteName(path.string()) + "。\n" + e.detail());
  }
  DxfReader reader(std::move(file));
  reader.lazyFile_ = groups == Drawing::Groups::OnFirstUse;
  auto d = reader.run();
  d->setPath(path);
  return d;
}

}  // namespace varnoth::cad
