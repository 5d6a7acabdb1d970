#include "common/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <span>


namespace varnoth {

namespace fs = std::filesystem;

namespace {

using Pieces = std::span<const std::string_view>;
// Writes a file's bytes into the descriptor; false with errno set when the
// file takes no more.
using Writer = std::function<bool(int fd)>;

// Writes all bytes, piece after piece; false with errno set when the file
// takes no more.
bool WriteAll(int fd, Pieces pieces) {
  for (std::string_view bytes : pieces) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        errno = ENOSPC;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return true;
}

// An error number that says something, even when a call failed without one.
int Known(int err) { return err != 0 ? err : EIO; }

// The error number a target that is neither a file nor a character device
// is refused with; writing never fails so otherwise.
constexpr int kNotAFile = ESPIPE;

FileReplace Failed(int err, bool existed) {
  return {FileReplace::Outcome::Failed, Known(err), existed};
}

// A character device (/dev/null, a terminal) is written into: it cannot be
// replaced by a file. Whatever else stands there by the time it is opened (a
// pipe, a socket) is refused, never waited for: a pipe without a reader would
// hold the program for good.
FileReplace WriteInto(const fs::path &target, const Writer &write) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) return Failed(kNotAFile, true);
    return Failed(err, true);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(fd);
    return Failed(kNotAFile, true);
  }
  // The device takes the bytes at its own pace.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int err = 0;
  try {
    err = write(fd) ? 0 : errno;
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return Failed(err, true);
  return {};
}

}  // namespace

fs::path LinkTarget(const fs::path &path, int *error) {
  if (error) *error = 0;
  fs::path p = path;
  std::error_code ec;
  for (int i = 0; i < 40; ++i) {
    const bool link = fs::is_symlink(p, ec);
    if (ec && ec.value() == ELOOP) break;  // a folder on the way is a loop
    if (!link) return p;
    const fs::path t = fs::read_symlink(p, ec);
    if (ec) return p;
    p = t.is_absolute() ? t : p.parent_path() / t;
  }
  // Forty links on, or a loop on the way: no file at the end of them.
  if (error) *error = ELOOP;
  return p;
}

std::string WriteFailureReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "磁盘已满";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case EROFS:
      return "磁盘是只读的";
    case EFBIG:
      return "文件超出了允许的大小";
    case EISDIR:
      return "那是一个文件夹";
    case ENOENT:
      return "文件夹不存在";
    case ELOOP:
      return "链接绕成了一个圈，指不到文件";
    case kNotAFile:
      return "那不是文件，是管道、套接字或块设备";
    default:
      return std::strerror(Known(error));
  }
}

namespace {

// A replacement half done: the bytes are in a temporary file beside the
// target, not yet renamed into place (or, for a device, not yet written).
struct Staged {
  fs::path target;
  std::string temp;  // empty for a device
  Writer deviceWrite;
  bool existed = false;
};

// Writes the temporary file of a replacement; a failure leaves nothing.
FileReplace Stage(const fs::path &path, const Writer &write, bool sync, Staged &staged) {
  int loop = 0;
  const fs::path target = LinkTarget(path, &loop);
  staged.target = target;
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // A link that leads round in a circle stays as it is.
  if (loop != 0 || (!exists && errno == ELOOP))
    return Failed(ELOOP, ::lstat(target.c_str(), &old) == 0);
  staged.existed = exists;
  if (exists && S_ISDIR(old.st_mode)) return {FileReplace::Outcome::Folder, EISDIR, true};
  if (exists && !S_ISREG(old.st_mode) && !S_ISCHR(old.st_mode)) return Failed(kNotAFile, true);
  if (exists && !S_ISREG(old.st_mode)) {
    staged.deviceWrite = write;
    return {FileReplace::Outcome::Replaced, 0, true};
  }
  // The mode decides, not access(): the superuser may write anything, but a
  // file its owner made read-only stays as it is.
  if (exists && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    return {FileReplace::Outcome::ReadOnly, EACCES, true};

  std::string temp = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Failed(errno, exists);
  int err = 0;
  try {
    err = write(fd) ? 0 : errno;
  } catch (...) {
    // The bytes could not be made: nothing is left of them.
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (err == 0 && sync && ::fsync(fd) != 0) err = errno;
  if (exists) {
    // The file keeps its permissions and, where we may, its owner.
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
  } else {
    // mkstemp makes the file readable by its owner only; a new file gets the
    // usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return Failed(err, exists);
  }
  staged.temp = std::move(temp);
  return {FileReplace::Outcome::Replaced, 0, exists};
}

void Discard(const Staged &staged) {
  if (!staged.temp.empty()) ::unlink(staged.temp.c_str());
}

// Puts a staged file in its place.
FileReplace Commit(const Staged &staged, bool sync) {
  if (staged.temp.empty()) return WriteInto(staged.target, staged.deviceWrite);
  if (::rename(staged.temp.c_str(), staged.target.c_str()) != 0) {
    const int err = errno;
    Discard(staged);
    return Failed(err, staged.existed);
  }
  if (sync) {
    // The rename itself reaches the disk with its folder.
    fs::path dir = staged.target.parent_path();
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return {FileReplace::Outcome::Replaced, 0, staged.existed};
}

}  // namespace

std::string ReplaceFailureReason(const FileReplace &r) {
  if (r.outcome == FileReplace::Outcome::ReadOnly) return "文件是只读的";
  return WriteFailureReason(r.error);
}

FileReplace ReplaceFile(const fs::path &path, std::string_view bytes, bool sync) {
  return ReplaceFile(path, Pieces(&bytes, 1), sync);
}

FileReplace ReplaceFile(const fs::path &path, std::span<const std::string_view> pieces, bool sync) {
  Staged staged;
  const FileReplace r = Stage(
      path, [&](int fd) { return WriteAll(fd, pieces); }, sync, staged);
  if (!r.ok()) return r;
  return Commit(staged, sync);
}

FileReplace ReplaceFileWith(const fs::path &path,
                            const std::function<void(const PieceWriter &)> &make, bool sync) {
  // The pieces go out in blocks of a megabyte; after a failed write the rest
  // is made but not written, and the failure is told once it is all made.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const auto write = [&](int fd) {
    std::string block;
    block.reserve(kBlock);
    int err = 0;
    const auto flush = [&](std::string_view more) {
      const std::string_view pieces[] = {block, more};
      if (err == 0 && !WriteAll(fd, pieces)) err = errno != 0 ? errno : EIO;
      block.clear();
    };
    make([&](std::string_view piece) {
      if (block.size() + piece.size() <= kBlock)
        block.append(piece);
      else
        flush(piece);
    });
    flush({});
    errno = err;
    return err == 0;
  };
  Staged staged;
  const FileReplace r = Stage(path, write, sync, staged);
  if (!r.ok()) return r;
  return Commit(staged, sync);
}

FileReplace ReplaceFiles(const std::vector<std::pair<fs::path, std::string>> &files,
                         std::size_t *failed) {
  std::vector<Staged> staged(files.size());
  std::vector<std::string_view> bytes;
  for (const auto &f : files) bytes.push_back(f.second);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileReplace r = Stage(
        files[i].first, [&bytes, i](int fd) { return WriteAll(fd, Pieces(&bytes[i], 1)); }, true,
        staged[i]);
    if (r.ok()) continue;
    for (std::size_t k = 0; k < i; ++k) Discard(staged[k]);
    if (failed) *failed = i;
    return r;
  }
  // A device (/dev/full) cannot be staged: it is written first, so
  // that its failure still leaves the files unchanged. Then every file's
  // bytes are on the disk and only the renames are left, which take no room.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (staged[i].temp.empty()) order.push_back(i);
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!staged[i].temp.empty()) order.push_back(i);
  for (std::size_t n = 0; n < order.size(); ++n) {
    const FileReplace r = Commit(staged[order[n]], true);
    if (r.ok()) continue;
    for (std::size_t k = n + 1; k < order.size(); ++k) Discard(staged[order[k]]);
    if (failed) *failed = order[n];
    return r;
  }
  return {};
}

}  // namespace varnoth
