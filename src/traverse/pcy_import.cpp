#include "traverse/pcy_import.h"

#include <algorithm>
#include <optional>

#include "common/fields.h"
#include "common/numfmt.h"

namespace varnoth::traverse {

namespace {

// A field written with its grid pattern: empty stays empty, a text that is no
// number stays as it is.
std::optional<std::string> Cell(const std::string &line, int n, const char *pattern) {
  auto f = TryGetField(line, n);
  if (!f) return std::nullopt;
  if (f->empty()) return std::string();
  return NumberPattern(*f, pattern);
}

void Put(TextGrid &g, int col, int row, const std::optional<std::string> &text) {
  if (text) g.setText(col, row, *text);
}

}  // namespace

bool IsPcyDataFile(const std::vector<std::string> &lines) {
  for (size_t k = 0; k < lines.size() && k < 11; ++k)
    if (TrimBlanks(lines[k]) == "[NET]") return true;
  return false;
}

PcyImportResult ImportPcyDataFile(const std::vector<std::string> &lines, TextGrid &known,
                                  TextGrid &observations) {
  PcyImportResult result;
  ClearTraverseGrids(known, observations);

  // Known points: the first four station lines of type "11".
  std::vector<std::string> knownLines;
  size_t k = 0;
  while (k < lines.size() && lines[k] != "[STATION]" && lines[k] != "[OBSER]") ++k;
  if (k < lines.size() && lines[k] == "[STATION]") {
    for (++k; k < lines.size() && !lines[k].empty(); ++k) {
      auto type = TryGetField(lines[k], 2);
      if (type && *type == "11" && knownLines.size() < 4)
        knownLines.push_back(UpperAscii(lines[k]));
    }
  }
  std::vector<std::string> knownNames;
  for (const auto &l : knownLines) knownNames.push_back(*TryGetField(l, 1));
  auto isKnown = [&](const std::string &name) {
    return std::find(knownNames.begin(), knownNames.end(), name) != knownNames.end();
  };
  auto knownLine = [&](const std::string &name) -> const std::string * {
    for (const auto &l : knownLines)
      if (*TryGetField(l, 1) == name) return &l;
    return nullptr;
  };

  // Observation lines: the first 30 after "[OBSER]".
  std::vector<std::string> obs;
  auto at = std::find(lines.begin(), lines.end(), std::string("[OBSER]"));
  if (at != lines.end())
    for (++at; at != lines.end() && obs.size() < 30; ++at) obs.push_back(*at);
  struct Sighting {
    std::string station, target;  // upper-cased; empty when the field is missing
    bool valid = false;
  };
  std::vector<Sighting> sight;
  for (const auto &l : obs) {
    auto st = TryGetField(l, 1), tg = TryGetField(l, 2);
    Sighting s;
    if (st && tg) s = {UpperAscii(*st), UpperAscii(*tg), true};
    sight.push_back(s);
  }
  auto even = [&](size_t idx) { return (idx + 1) % 2 == 0; };  // line numbers from 1

  // Start of the chain.
  std::vector<std::string> chain;
  for (size_t i = 0; i < sight.size(); ++i) {
    if (!even(i) || !sight[i].valid) continue;
    if (isKnown(sight[i].station) && !isKnown(sight[i].target)) {
      chain = {sight[i].station, sight[i].target};
      break;
    }
  }
  if (chain.empty()) return result;
  // Walk the chain until it reaches a known point; it cannot be longer than the
  // pairs read, and a walk without continuation ends it.
  while (!isKnown(chain.back()) && chain.size() < 21) {
    bool found = false;
    for (size_t i = 0; i < sight.size(); ++i) {
      if (even(i) && sight[i].valid && sight[i].station == chain.back()) {
        chain.push_back(sight[i].target);
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  result.complete = isKnown(chain.back());
  const int count = static_cast<int>(chain.size());
  result.stationCount = count;

  // Legs.
  for (int i = 0; i + 1 < count; ++i) {
    int row = i + 2;
    for (size_t j = 0; j < obs.size(); ++j) {
      if (!sight[j].valid || sight[j].station != chain[i] || sight[j].target != chain[i + 1])
        continue;
      Put(observations, 1, row, TryGetField(obs[j], 1));
      Put(observations, 2, row, Cell(obs[j], 3, "0.00000"));
      Put(observations, 3, row, Cell(obs[j], 4, "0.0000"));
      Put(observations, 4, row, Cell(obs[j], 7, "0.00000"));
      Put(observations, 5, row, Cell(obs[j], 8, "0.000"));
      Put(observations, 6, row, Cell(obs[j], 9, "0.000"));
    }
    for (size_t j = 0; j < obs.size(); ++j) {
      if (!sight[j].valid || sight[j].station != chain[i + 1] || sight[j].target != chain[i])
        continue;
      Put(observations, 7, row, Cell(obs[j], 7, "0.00000"));
      Put(observations, 8, row, Cell(obs[j], 8, "0.000"));
      Put(observations, 9, row, Cell(obs[j], 9, "0.000"));
      auto dist = TryGetField(obs[j], 4);
      if (dist && !TrimBlanks(*dist).empty()) Put(observations, 3, row, Cell(obs[j], 4, "0.0000"));
    }
  }
  if (!result.complete) return result;
  // End station.
  const std::string &a = chain.front();
  const std::string &c = chain.back();
  for (size_t j = 0; j < obs.size(); ++j) {
    if (even(j) && sight[j].valid && sight[j].station == c) {
      observations.setText(1, count + 1, sight[j].station);
      Put(observations, 2, count + 1, Cell(obs[j], 3, "0.00000"));
    }
  }
  // Start and end pairs.
  auto pair = [&](const std::string &station, int row) {
    for (size_t j = 0; j < obs.size(); ++j) {
      if (!sight[j].valid || sight[j].station != station || !isKnown(sight[j].target)) continue;
      Put(known, 1, row, TryGetField(obs[j], 1));
      Put(known, 5, row, TryGetField(obs[j], 2));
      if (const std::string *kl = knownLine(sight[j].station))
        for (int f = 3; f <= 5; ++f) Put(known, f - 1, row, Cell(*kl, f, "0.0000"));
      if (const std::string *kl = knownLine(sight[j].target))
        for (int f = 3; f <= 5; ++f) Put(known, f + 3, row, Cell(*kl, f, "0.0000"));
    }
  };
  pair(a, 2);
  pair(c, 3);
  return result;
}

}  // namespace varnoth::traverse
