#pragma once

// What a saved drawing's handles tell of the commands run on it: handles
// held twice, handles named and held by no record, solids whose body is
// lost; and the sweep of ERASE ALL, OOPS, U, INSERT and EXPLODE that every
// drawing, read or written by the program, has to come through whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/user_input.h"
#include "cad/commands/command_line.h"
#include "cad/model/record.h"
#include "common/fields.h"
#include "common/textfile.h"

namespace varnoth::cad {

// Calls `take(code, value, type)` for each group of the DXF text outside its
// HEADER, `type` being the record's that holds it.
template <class Take>
void EachGroup(const std::string &text, Take take) {
  const std::vector<std::string> lines = SplitLines(text);
  std::string section, type;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    const std::string value = TrimBlanks(lines[i + 1]);
    if (code == 0) type = value;
    if (code == 2 && type == "SECTION") section = value;
    if (section != "HEADER") take(code, value, type);
  }
}

// Whether a group of this code names a record by its handle.
inline bool NamesAHandle(int code) {
  return (code >= 320 && code <= 369) || (code >= 390 && code <= 399) || code == 480 ||
         code == 481 || code == 1005;
}
// Whether a group of this code in a record of this type is the record's own handle.
inline bool OwnHandle(int code, const std::string &type) {
  return code == 5 || (code == 105 && type == "DIMSTYLE");
}

// "CODE HANDLE in TYPE HANDLE" for each handle a group of the DXF text names
// (codes 320 … 369, 390 … 399, 480, 481, 1005) that no record of it holds.
inline std::vector<std::string> NamedButMissing(const std::string &text) {
  std::set<std::uint64_t> held;
  struct Named {
    int code;
    std::uint64_t handle;
    std::string in;
  };
  std::vector<Named> named;
  std::string record;
  EachGroup(text, [&](int code, const std::string &value, const std::string &type) {
    if (code == 0) record.clear();
    if (OwnHandle(code, type)) held.insert(parseHandle(value)), record = value;
    if (NamesAHandle(code) && parseHandle(value) != 0)
      named.push_back({code, parseHandle(value), type + " " + record});
  });
  std::vector<std::string> missing;
  for (const Named &n : named)
    if (!held.count(n.handle))
      missing.push_back(std::to_string(n.code) + " " + handleText(n.handle) + " in " + n.in);
  return missing;
}

// Each record of the DXF text (by handle) with the handles its groups name
// (as NamedButMissing reads them), "CODE HANDLE" each: its place in its
// owner, its reactors, the entries of its lists.
inline std::map<std::string, std::multiset<std::string>> RecordsAndEntries(
    const std::string &text) {
  std::map<std::string, std::multiset<std::string>> out;
  std::string record;
  EachGroup(text, [&](int code, const std::string &value, const std::string &type) {
    if (code == 0) record.clear();
    if (OwnHandle(code, type)) out[record = type + " " + value];
    if (NamesAHandle(code) && !record.empty() && parseHandle(value) != 0)
      out[record].insert(std::to_string(code) + " " + handleText(parseHandle(value)));
  });
  return out;
}

// Each handle that more than one record of the DXF text holds as its own,
// with how many hold it.
inline std::vector<std::string> HandlesHeldTwice(const std::string &text) {
  std::map<std::uint64_t, int> held;
  OwnHandleScan scan("");
  EachGroup(text, [&](int code, const std::string &value, const std::string &) {
    if (code == 0)
      scan = OwnHandleScan(value);
    else if (scan.take(code))
      ++held[parseHandle(value)];
  });
  std::vector<std::string> twice;
  for (const auto &[h, n] : held)
    if (n > 1) twice.push_back(handleText(h) + " x" + std::to_string(n));
  return twice;
}

// The modeller's entities (solids, regions, bodies, surfaces) of a file with
// an ACDSDATA section that no record of that section names as its subject:
// entities whose body is lost. Empty for a file without the section.
// `solids`, when given, counts the modeller's entities of such a file.
inline std::vector<std::string> SolidsWithoutBody(const std::string &text, int *solids = nullptr) {
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::uint64_t> modeller;
  std::set<std::uint64_t> subjects;
  bool data = false;
  std::string section, type;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    const std::string value = TrimBlanks(lines[i + 1]);
    if (code == 0) type = value;
    if (code == 2 && type == "SECTION") section = value, data = data || value == "ACDSDATA";
    const bool solid =
        type == "3DSOLID" || type == "REGION" || type == "BODY" || type.ends_with("SURFACE");
    if (code == 5 && solid && (section == "ENTITIES" || section == "BLOCKS"))
      modeller.push_back(parseHandle(value));
    if (code == 320 && section == "ACDSDATA") subjects.insert(parseHandle(value));
  }
  std::vector<std::string> out;
  if (!data) return out;
  if (solids) *solids += static_cast<int>(modeller.size());
  for (std::uint64_t h : modeller)
    if (!subjects.count(h)) out.push_back(handleText(h));
  return out;
}

// ERASE ALL, OOPS, U, OOPS with an INSERT of the drawing itself between
// them (its records come with the handles of those erased), then EXPLODE of
// every reference: after the runs and after the explosion no handle is held
// by two records, the file names no record it did not name before, and
// every solid that had a body has one. Counts what it checked.
struct HandleSweep {
  int drawings = 0, exploded = 0, records = 0, bodies = 0;

  // Opens `file` in `app` (whose command line is `interp`, whose answers
  // `input`), runs the sweep over it and closes it, saving into `dir`.
  // False when the file does not open (a drawing read to be refused).
  bool run(Application &app, CommandInterpreter &interp, ScriptedInput &input,
           const std::filesystem::path &file, const std::filesystem::path &dir) {
    auto open = app.GetDocuments().Open(file.string());
    if (!open.ok()) return false;
    ++drawings;
    Document *doc = open.value;
    const std::string name = file.stem().string() + "-" + std::to_string(drawings);
    auto saved = [&](const std::string &step) {
      const std::filesystem::path out = dir / (name + "-" + step + ".dxf");
      EXPECT_TRUE(doc->SaveAs(out.string()).ok()) << out;
      return ReadBytes(out);
    };
    const std::string plain = saved("plain");
    const std::vector<std::string> namedBefore = NamedButMissing(plain);
    const std::string insert = "insert\n" + file.string() + "\n0,0\n1\n1\n0\n";
    const bool bodiesWhole = SolidsWithoutBody(plain).empty();
    auto check = [&](const std::string &text) {
      EXPECT_EQ(HandlesHeldTwice(text), std::vector<std::string>{});
      std::vector<std::string> extra;
      for (const std::string &n : NamedButMissing(text))
        if (std::find(namedBefore.begin(), namedBefore.end(), n) == namedBefore.end())
          extra.push_back(n);
      EXPECT_EQ(extra, std::vector<std::string>{});
      if (bodiesWhole) {
        EXPECT_EQ(SolidsWithoutBody(text, &bodies), std::vector<std::string>{});
      }
      records += static_cast<int>(RecordsAndEntries(text).size());
    };
    doc->SendCommand("erase\nall\n\n" + insert + "oops\nu\n" + insert + "oops\n" + insert);
    check(saved("after"));
    std::vector<std::uint64_t> refs;
    for (const auto &e : doc->drawing().modelSpace())
      if (e->type() == "INSERT") refs.push_back(e->handle());
    if (!refs.empty()) {
      input.answers = {InputAnswer::Selection(refs)};
      doc->SendCommand("explode\n");
      exploded += static_cast<int>(refs.size());
      check(saved("exploded"));
    }
    interp.Forget(doc);
    doc->Close(false);
    return true;
  }
  std::string counts() const {
    return std::to_string(drawings) + " drawings, " + std::to_string(exploded) +
           " references exploded, " + std::to_string(records) + " records with handles and " +
           std::to_string(bodies) + " solids' bodies checked";
  }
};

}  // namespace varnoth::cad
