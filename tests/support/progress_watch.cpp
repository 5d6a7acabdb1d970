#include "progress_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace varnoth::test {

namespace {

struct ProcStat {
  pid_t ppid = 0;
  double seconds = 0;  // its own and its waited-for children's
};

// /proc/<pid>/stat: the fields after the name in parentheses (which may hold
// blanks) start with the state; the parent is the 4th field, user and
// system time the 14th and 15th, the children's the 16th and 17th.
bool ReadStat(pid_t pid, ProcStat &out) {
  // A process may end between the open and the read; the read then fails
  // (ESRCH) and the process simply does not count. Plain reads, since a
  // stream buffer would throw that failure past its iterator.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buf[1024];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  ::close(fd);
  if (n < 0) return false;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                             std::istream_iterator<std::string>()};
  // f[0] is the 3rd field (the state).
  if (f.size() < 15) return false;
  static const double ticks = double(::sysconf(_SC_CLK_TCK));
  out.ppid = pid_t(std::atol(f[1].c_str()));
  out.seconds = (std::atof(f[11].c_str()) + std::atof(f[12].c_str()) + std::atof(f[13].c_str()) +
                 std::atof(f[14].c_str())) /
                ticks;
  return true;
}

}  // namespace

double ProcessorSeconds(pid_t pid) {
  ProcStat s;
  return ReadStat(pid, s) ? s.seconds : 0;
}

double TreeProcessorSeconds(pid_t pid) {
  std::map<pid_t, ProcStat> all;
  if (DIR *d = ::opendir("/proc")) {
    while (dirent *e = ::readdir(d)) {
      char *end = nullptr;
      const long p = std::strtol(e->d_name, &end, 10);
      ProcStat s;
      if (p > 0 && *end == '\0' && ReadStat(pid_t(p), s)) all.emplace(pid_t(p), s);
    }
    ::closedir(d);
  }
  std::multimap<pid_t, pid_t> children;
  for (const auto &[p, s] : all) children.emplace(s.ppid, p);
  double total = 0;
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    if (auto it = all.find(p); it != all.end()) total += it->second.seconds;
    for (auto [c, end] = children.equal_range(p); c != end; ++c) todo.push_back(c->second);
  }
  return total;
}

ProgressWatch::ProgressWatch(pid_t pid, std::chrono::seconds idle, double budget, bool tree)
    : pid_(pid ? pid : ::getpid()), idle_(idle), budget_(budget), tree_(tree) {
  base_ = last_ = windowCpu_ = sample();
  windowStart_ = lastSample_ = std::chrono::steady_clock::now();
}

double ProgressWatch::sample() const {
  return tree_ ? TreeProcessorSeconds(pid_) : ProcessorSeconds(pid_);
}

bool ProgressWatch::hung() {
  if (!why_.empty()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSample_ < std::chrono::milliseconds(200)) return false;
  lastSample_ = now;
  last_ = std::max(last_, sample());
  if (last_ - base_ > budget_) {
    why_ = "more than " + std::to_string(int(budget_)) + " s of processor time";
    return true;
  }
  if (now - windowStart_ < idle_) return false;
  // A fiftieth of a core over the stretch counts as progress.
  const double least = std::chrono::duration<double>(now - windowStart_).count() / 50;
  if (last_ - windowCpu_ < least) {
    why_ = "no progress in " + std::to_string(idle_.count()) + " s";
    return true;
  }
  windowStart_ = now;
  windowCpu_ = last_;
  return false;
}

}  // namespace varnoth::test
