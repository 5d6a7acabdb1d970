#pragma once

// Runs ezdxf (python3-ezdxf) on a DXF file: reads it and audits it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace varnoth::cad::test {

struct EzdxfResult {
  bool available = false;  // python3 with ezdxf found
  bool ok = false;         // read with no audit error
  std::string output;
};

inline std::string python() {
  // The system Python carries the Debian ezdxf package.
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// What a shell command writes on its standard output.
inline std::string commandOutput(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

inline bool ezdxfAvailable() {
  std::string cmd = python() + " -c 'import ezdxf' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Reads the file with ezdxf and audits it; output lists the entity count
// and any errors.
inline EzdxfResult ezdxfAudit(const std::filesystem::path &file) {
  EzdxfResult r;
  r.available = ezdxfAvailable();
  if (!r.available) return r;
  const char *script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "a = doc.audit()\n"
      "print('entities', len(doc.modelspace()))\n"
      "for e in a.errors: print('ERROR', e.code, e.message)\n"
      "sys.exit(1 if a.has_errors else 0)\n";
  std::string cmd = python() + " -c \"" + script + "\" '" + file.string() + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.output += buf;
  int rc = pclose(p);
  r.ok = rc == 0;
  return r;
}

// Expects ezdxf to read the file with no audit error; skips the test when
// ezdxf is missing.
inline void expectEzdxfReads(const std::filesystem::path &file) {
  auto r = ezdxfAudit(file);
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << file << "\n" << r.output;
}

}  // namespace varnoth::cad::test
