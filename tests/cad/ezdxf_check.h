#pragma once

// Runs ezdxf (python3-ezdxf) on a DXF file: reads it and audits it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cad/model/record.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "outside_program.h"

namespace varnoth::cad::test {

struct EzdxfResult {
  bool available = false;  // python3 with ezdxf found
  bool ok = false;         // read with no audit error
  bool mended = false;     // the audit mended something (ezdxfRun: a "FIXED …" line)
  std::string output;
};

inline std::string python() {
  // The system Python carries the Debian ezdxf package.
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// What a shell command writes on its standard output.
inline std::string commandOutput(const std::string &cmd) {
  return varnoth::test::RunShell(cmd).out;
}

inline bool ezdxfAvailable() {
  return varnoth::test::RunShell(python() + " -c 'import ezdxf' >/dev/null 2>&1").ok();
}

// Reads the file with ezdxf, runs the lines of Python given on `doc`, then
// audits it; output holds what the lines print and what the audit found
// ("ERROR …") or mended ("FIXED …").
inline EzdxfResult ezdxfRun(const std::filesystem::path &file, const std::string &lines) {
  EzdxfResult r;
  r.available = ezdxfAvailable();
  if (!r.available) return r;
  const std::string script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n" +
      lines +
      "a = doc.audit()\n"
      "for e in a.errors: print('ERROR', e.code, e.message)\n"
      "for e in a.fixes: print('FIXED', e.code, e.message)\n"
      "sys.exit(1 if a.has_errors else 0)\n";
  std::string cmd =
      "PYTHONIOENCODING=utf-8 " + python() + " -c \"" + script + "\" '" + file.string() + "' 2>&1";
  const varnoth::test::ProgramRun run = varnoth::test::RunShell(cmd);
  r.output = run.out;
  r.ok = run.ok();
  r.mended = r.output.find("FIXED ") != std::string::npos;
  return r;
}

// Reads the file with ezdxf and audits it; output lists the entity count
// and any errors.
inline EzdxfResult ezdxfAudit(const std::filesystem::path &file) {
  return ezdxfRun(file, "print('entities', len(doc.modelspace()))\n");
}

// The drawings as ezdxf reads them, before their audit, each after a line
// "file PATH": a line "TYPE layer" for each entity of model space ("INSERT
// layer block" for a reference), then "layer NAME" for each layer and
// "block NAME" for each block not anonymous; "ERROR …" for each audit error.
// ok: no file has one.
inline EzdxfResult ezdxfContents(const std::vector<std::filesystem::path> &files) {
  EzdxfResult r;
  r.available = ezdxfAvailable();
  if (!r.available) return r;
  const std::string script =
      "import sys, ezdxf\n"
      "bad = 0\n"
      "for f in sys.argv[1:]:\n"
      "  print('file', f)\n"
      "  doc = ezdxf.readfile(f)\n"
      "  for e in doc.modelspace(): print(e.dxftype(), e.dxf.layer, "
      "e.dxf.name if e.dxftype() == 'INSERT' else '')\n"
      "  for l in doc.layers: print('layer', l.dxf.name)\n"
      "  for b in doc.blocks:\n"
      "    if not b.name.startswith('*'): print('block', b.name)\n"
      "  a = doc.audit()\n"
      "  for e in a.errors: print('ERROR', e.code, e.message)\n"
      "  bad = bad or a.has_errors\n"
      "sys.exit(1 if bad else 0)\n";
  std::string cmd = "PYTHONIOENCODING=utf-8 " + python() + " -c \"" + script + "\"";
  for (const auto &f : files) cmd += " '" + f.string() + "'";
  cmd += " 2>&1";
  const varnoth::test::ProgramRun run = varnoth::test::RunShell(cmd);
  r.output = run.out;
  r.ok = run.ok();
  return r;
}

// Reads each file with ezdxf and audits it, in one run: "file PATH", then
// what the audit found ("ERROR …") or mended ("FIXED …") in it, or why ezdxf
// could not read it ("UNREADABLE …"). ok: it read every one, and found and
// mended nothing in any.
inline EzdxfResult ezdxfAuditAll(const std::vector<std::filesystem::path> &files) {
  EzdxfResult r;
  r.available = ezdxfAvailable();
  if (!r.available) return r;
  const std::string script =
      "import sys, ezdxf\n"
      "bad = 0\n"
      "for f in sys.argv[1:]:\n"
      "  print('file', f)\n"
      "  try:\n"
      "    a = ezdxf.readfile(f).audit()\n"
      "  except Exception as e:\n"
      "    print('UNREADABLE', e)\n"
      "    bad = 1\n"
      "    continue\n"
      "  for e in a.errors: print('ERROR', e.code, e.message)\n"
      "  for e in a.fixes: print('FIXED', e.code, e.message)\n"
      "  bad = bad or a.has_errors or len(a.fixes) > 0\n"
      "sys.exit(1 if bad else 0)\n";
  std::string cmd = "PYTHONIOENCODING=utf-8 " + python() + " -c \"" + script + "\"";
  for (const auto &f : files) cmd += " '" + f.string() + "'";
  cmd += " 2>&1";
  const varnoth::test::ProgramRun run = varnoth::test::RunShell(cmd);
  r.output = run.out;
  r.ok = run.ok();
  r.mended = r.output.find("FIXED ") != std::string::npos;
  return r;
}

// The lines ezdxfContents gives for each file, trailing blanks cut, by path.
inline std::map<std::string, std::vector<std::string>> contentsByFile(const std::string &output) {
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string> *at = nullptr;
  for (std::string line : SplitLines(output)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.rfind("file ", 0) == 0)
      at = &out[line.substr(5)];
    else if (at)
      at->push_back(line);
  }
  return out;
}

// Expects ezdxf to read the file with no audit error; skips the test when
// ezdxf is missing.
// What ezdxf reads of every entity of the drawing's blocks and spaces:
// its type and attributes (handles and owners left out), a polyline's
// points with their widths and bulges, each on a line of its own.
inline EzdxfResult ezdxfGeometry(const std::filesystem::path &file) {
  return ezdxfRun(file,
                  "for b in doc.blocks:\n"
                  "  print('block', b.name)\n"
                  "  for e in b:\n"
                  "    a = e.dxfattribs()\n"
                  "    print(e.dxftype(), sorted((k, str(v)) for k, v in a.items()"
                  " if k not in ('handle', 'owner')))\n"
                  "    if e.dxftype() == 'LWPOLYLINE': print(list(e.get_points()))\n"
                  "    if e.dxftype() == 'POLYLINE':"
                  " print([(tuple(v.dxf.location), v.dxf.bulge) for v in e.vertices])\n");
}

inline void expectEzdxfReads(const std::filesystem::path &file) {
  auto r = ezdxfAudit(file);
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << file << "\n" << r.output;
}

// The same, and its audit mends nothing.
inline void expectEzdxfMendsNothing(const std::filesystem::path &file) {
  auto r = ezdxfAudit(file);
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok && !r.mended) << file << "\n" << r.output;
}

// The handles the file's records name (groups 320-369, 390-399, 480, 481
// and the extended data's 1005, outside the header and the classes) that
// no record of the file holds (group 5, a DIMSTYLE's 105), each on a line
// "DANGLING TYPE HANDLE CODE NAMED"; the null handle 0 names nothing.
inline const char *const kDanglingHandles =
    "import re\n"
    "raw = open(sys.argv[1], 'rb').read().decode('latin-1').splitlines()\n"
    "pairs = [(int(raw[i]), raw[i + 1].strip()) for i in range(0, len(raw) - 1, 2)]\n"
    "held, named, section, kind, own = set(), [], '', '', ''\n"
    "for c, v in pairs:\n"
    "  if c == 0: kind, own = v, ''\n"
    "  if c == 2 and kind == 'SECTION': section = v; continue\n"
    "  if section in ('HEADER', 'CLASSES'): continue\n"
    "  if c == 5 or (c == 105 and kind == 'DIMSTYLE'): held.add(v.upper()); own = v\n"
    "  elif (320 <= c <= 369 or 390 <= c <= 399 or c in (480, 481, 1005)) and v not in ('0', ''):\n"
    "    named.append((kind, own, c, v.upper()))\n"
    "for kind, own, c, v in named:\n"
    "  if v not in held: print('DANGLING', kind, own, c, v)\n";

// Reads the file with ezdxf and audits it, and looks every handle its
// records name up: true when ezdxf read it, its audit fixed and removed
// nothing, and every handle named is held by a record of the file (the
// reasons otherwise in the failure). Skips the test without ezdxf.
inline void expectSoundDxf(const std::filesystem::path &file) {
  const EzdxfResult r = ezdxfRun(file, kDanglingHandles);
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok && !r.mended && r.output.find("DANGLING ") == std::string::npos) << file << "\n"
                                                                                    << r.output;
}

// The handles a DXF text gives its records (group 5, and 105 of a
// DIMSTYLE) in order, and its $HANDSEED (0: none).
struct HandlesWritten {
  std::vector<std::uint64_t> handles;
  std::uint64_t seed = 0;
};
inline HandlesWritten handlesWritten(const std::string &text) {
  HandlesWritten out;
  const std::vector<std::string> lines = SplitLines(text);
  std::string section, type, variable;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    const std::string value = TrimBlanks(lines[i + 1]);
    if (code == 0)
      type = value;
    else if (code == 2 && type == "SECTION")
      section = value, type.clear();  // a header variable's group 2 names no section
    else if (code == 9)
      variable = value;
    else if (section == "HEADER" && code == 5 && variable == "$HANDSEED")
      out.seed = parseHandle(value);
    else if (section != "HEADER" && (code == 5 || (code == 105 && type == "DIMSTYLE")))
      out.handles.push_back(parseHandle(value));
  }
  return out;
}

// Every record of the text has a handle of its own, each behind $HANDSEED.
inline void expectHandlesOfTheirOwn(const std::string &text) {
  const HandlesWritten w = handlesWritten(text);
  std::set<std::uint64_t> seen;
  for (std::uint64_t h : w.handles) {
    EXPECT_TRUE(seen.insert(h).second) << "handle " << handleText(h) << " given twice";
    EXPECT_LT(h, w.seed) << "handle " << handleText(h) << " at or past $HANDSEED";
  }
}

}  // namespace varnoth::cad::test
