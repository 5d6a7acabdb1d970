#pragma once

// The result documents of the adjustment program "平差易", as far as the
// office reads them: the coordinate tables (name, X, Y, H, remark; a header
// row first) and the precision figures in the first paragraphs, and the lines
// made of them: coordinate lists, the table-count log, the precision line of
// a traverse and the known-point list of the documents.
//
// Texts are counted in characters, not bytes. Functions that read a figure
// raise VbError (5 for a length that runs short, 9 for a missing field) as
// the commands report it by its number.

#include <string>
#include <string_view>
#include <vector>

namespace varnoth::office::word {
class Table;
}

namespace varnoth::traverse {

// The texts of a table's cells in document order (row by row, left to
// right), each without its end-of-cell mark and otherwise untrimmed.
std::vector<std::string> TableCellTexts(const office::word::Table &table);

// A data row of a coordinate table: the cells 5r + 1 .. 5r + 5.
struct ResultRow {
  std::string name, x, y, h, remark;
};
// The data rows r = 1 .. C / 5 - 1 of C cells read five to a row; the header
// row and the cells past the last whole row are not read.
std::vector<ResultRow> ResultRows(const std::vector<std::string> &cells);
// A remark that, trimmed, begins with "已知点" marks a known point.
bool IsKnownPointRemark(std::string_view remark);
// name, `blanksAfterName` blanks, X, two blanks, Y, two blanks, H ("0.000";
// a text that is no number stays as it is).
std::string ResultRowLine(const ResultRow &row, int blanksAfterName);
// The lines of the rows that are not known points.
std::vector<std::string> AdjustedPointLines(const std::vector<std::string> &cells,
                                            int blanksAfterName);
// "1DX01.doc成果表格:3": position, file name, the table count.
std::string TableCountLogLine(int position, const std::string &fileName, int tables);

// The known points of a document's first table: for reading ("导线:" and the
// file name after an empty line, then every data row with three blanks after
// the name; the rows only when the document has a table) ...
std::vector<std::string> KnownPointCheckLines(const std::string &fileName, bool hasTable,
                                              const std::vector<std::string> &cells);
// ... and for the known-point comparison: "K1,100.5,200.25,12.300,导线:DX01.doc".
std::vector<std::string> DocKnownPointList(const std::string &fileName,
                                           const std::vector<std::string> &cells);

// The precision figures of one traverse document.
struct PrecisionFigures {
  std::string unknownPoints;  // U
  std::string route;          // R
  bool routeTaken = false;
  std::string azimuthMisclosure, azimuthLimit;           // AZ, AZL
  std::string sideLength, relativeMisclosure, meanSide;  // SL, K, AVG
  std::string heightMisclosure, heightLimit;             // HM, HL
};
// `count` characters of `text` from character `start` (from 1), fewer when
// the text ends first; error 5 for a start below 1 or a negative count.
std::string SubText(std::string_view text, int start, int count);
// Applies the phrases to the text of one paragraph (with its paragraph mark);
// false when the scan of the document stops here.
bool ScanPrecisionParagraph(const std::string &paragraph, PrecisionFigures &f);
// "G1→G2…G3→G4" of the route "-G1-G2-G3-G4-": the second and third fields,
// then the last-but-two and last-but-one parts.
std::string RouteDisplay(const std::string &route);
// The ten values of a traverse joined by blanks.
std::string PrecisionLine(const PrecisionFigures &f);

}  // namespace varnoth::traverse
