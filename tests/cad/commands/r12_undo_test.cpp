// U on R12 drawings and others as other programs write them: the table
// entries of an R12 file have no handles, and a file written without handles
// stays so; a header lacking what a changed save adds gets it only once the
// drawing changed; after a command and its U the drawing saves with the
// bytes it saved with before the command, a large record's step kept as
// before.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/model/dxf_writer.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "r12_drawing.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// An R12 drawing: two layers, a block, a closed polyline, a line and a
// reference of the block on the layer `layer` (its name as the file spells
// it), with handles (`@` stands for each handle's group) or without.
std::string R12Drawing(bool handles, const std::string &layer = "JMD") {
  std::string text =
      R12HeaderAndTables(handles ? "  9\n$HANDLING\n 70\n     1\n  9\n$HANDSEED\n  5\n40\n"
                                 : "  9\n$HANDLING\n 70\n     0\n") +
      "  0\nSECTION\n  2\nBLOCKS\n"
      "  0\nBLOCK\n  8\n0\n  2\nTK\n 70\n     0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  3\nTK\n"
      "  0\nLINE\n@  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n1.0\n 31\n0.0\n"
      "  0\nENDBLK\n  8\n0\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n"
      "  0\nPOLYLINE\n@  8\nJMD\n 66\n     1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n     1\n"
      "  0\nVERTEX\n@  8\nJMD\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
      "  0\nVERTEX\n@  8\nJMD\n 10\n20.0\n 20\n0.0\n 30\n0.0\n"
      "  0\nVERTEX\n@  8\nJMD\n 10\n20.0\n 20\n20.0\n 30\n0.0\n"
      "  0\nSEQEND\n@  8\nJMD\n"
      "  0\nLINE\n@  8\nJMD\n 10\n0.0\n 20\n30.0\n 30\n0.0\n 11\n20.0\n 21\n30.0\n 31\n0.0\n"
      "  0\nINSERT\n@  8\nJMD\n  2\nTK\n 10\n5.0\n 20\n5.0\n 30\n0.0\n"
      "  0\nENDSEC\n  0\nEOF\n";
  for (size_t at = text.find("\nJMD\n"); at != std::string::npos;
       at = text.find("\nJMD\n", at + 1))
    text.replace(at + 1, 3, layer);
  int next = 0x20;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    const std::string group = handles ? "  5\n" + handleText(next++) + "\n" : "";
    text.replace(at, 1, group);
  }
  return text;
}

class R12Undo : public ImageHostFixture {
 public:
  R12Undo() : ImageHostFixture("varnoth-r12-undo") {}
  // Saves the drawing as a file of its own (a file another drawing open was
  // saved as cannot be written).
  std::string Saved(const std::string &name) {
    const fs::path file = dir / (name + "-" + std::to_string(++saves) + ".dxf");
    last = file;
    EXPECT_TRUE(doc->SaveAs(file.string()).ok());
    return ReadBytes(file);
  }
  int saves = 0;
  fs::path last;
};

// Each command changes the drawing; its U gives back the drawing the file
// held, which saves as saving before the command did: the table entries
// and the table's count as they were, and a file without handles still
// without them. What the command saved is read by ezdxf with nothing mended.
TEST_F(R12Undo, WhatUTakesBackSavesAsBeforeTheCommand) {
  struct Case {
    const char *what, *command;
  } cases[] = {
      {"layer colour", "-layer\rc\r1\r0\r\r"},
      {"layer off", "-layer\roff\rJMD\r\r"},
      {"layer frozen", "-layer\rf\rJMD\r\r"},
      {"layer locked", "-layer\rlo\rJMD\r\r"},
      {"layer made", "-layer\rm\r新层\r\r"},
      {"line drawn", "line 30,0 40,0  "},
      {"all moved", "move all  0,0 5,5 "},
  };
  int run = 0;
  for (bool handles : {false, true}) {
    const std::string source = R12Drawing(handles);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (handles ? ", with handles" : ", without handles"));
      ASSERT_TRUE(OpenText("r12-" + std::to_string(++run) + ".dxf", source));
      const std::string before = Saved("before");
      EXPECT_EQ(before, source);
      doc->SendCommand(c.command);
      const std::string changed = Saved("changed");
      ASSERT_NE(changed, before);
      auto audit = test::ezdxfAudit(last);
      EXPECT_TRUE(!audit.available || (audit.ok && !audit.mended)) << audit.output;
      interp.transcript.clear();
      doc->SendCommand("u ");
      EXPECT_EQ(Saved("undone"), before);
    }
  }
}

// Files whose records are written otherwise than this program's writer
// writes them (group codes not padded, escapes in lower case, \u+ for
// \U+): a record MOVE changed and U took back is written as its file gave
// it again, and so the whole drawing.
TEST_F(R12Undo, RecordsUTakesBackAreWrittenAsTheirFileGaveThem) {
  const struct {
    const char *file;
    const char *shape;
  } cases[] = {
      {"cad/kept/r12_no_handles.dxf", "R12, codes not padded"},
      {"cad/kept/escapes_1252.dxf", "ANSI_1252, \\u+ escapes in texts"},
      {"sheets/frames_work.dxf", "R2000 by ezdxf, \\U+ escapes in lower case"},
  };
  int run = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.shape);
    const std::string source = ReadBytes(varnoth::test::fixture(c.file));
    const fs::path file = dir / ("as-read-" + std::to_string(++run) + ".dxf");
    std::ofstream(file, std::ios::binary) << source;
    auto opened = app.GetDocuments().Open(file.string());
    ASSERT_TRUE(opened.ok()) << opened.message;
    doc = opened.value;
    ASSERT_EQ(Saved("before"), source);
    doc->SendCommand("move all  0,0 5,5 ");
    ASSERT_NE(Saved("moved"), source);
    doc->SendCommand("u ");
    EXPECT_EQ(Saved("undone"), source);
  }
}

// A layer whose table spells its name in \U+ escapes, though the code page
// holds the characters: what MOVE changed names it so, and its U gives back
// the file as read, the entities' layer never spelt in GBK.
TEST_F(R12Undo, EscapedLayerNamesStaySpeltAsTheTableSpellsThem) {
  const std::string spelt = "\\U+56FE\\U+6846", gbk = Utf8ToGbk("图框");
  for (bool handles : {false, true}) {
    SCOPED_TRACE(handles ? "with handles" : "without handles");
    const std::string source = R12Drawing(handles, spelt);
    ASSERT_TRUE(OpenText(handles ? "escaped-handles.dxf" : "escaped.dxf", source));
    ASSERT_NE(d().layer("图框"), nullptr);
    doc->SendCommand("move all  0,0 5,5 ");
    const std::string moved = Saved("moved");
    EXPECT_EQ(moved.find(gbk), std::string::npos) << moved;
    doc->SendCommand("u ");
    const std::string undone = Saved("undone");
    EXPECT_EQ(undone, source);
    EXPECT_EQ(undone.find(gbk), std::string::npos);
  }
}

// An R12 drawing as a laser meter's software writes it: CR LF, $HANDSEED
// but no $HANDLING, each entity's handle after its AcDbEntity marker.
std::string MeterDrawing() {
  std::string text =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$HANDSEED\n  5\nFF\n"
      "  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n1\n"
      "  0\nLAYER\n  2\n0\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n  0\nENDTAB\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n"
      "  0\nLINE\n100\nAcDbEntity\n  8\n0\n  5\n1A\n100\nAcDbLine\n 10\n0.0\n 20\n0.0\n"
      " 30\n0.0\n 11\n12.5\n 21\n3.25\n 31\n0.0\n"
      "  0\nPOINT\n100\nAcDbEntity\n  8\n0\n  5\n1B\n100\nAcDbPoint\n 10\n1.0\n 20\n2.0\n"
      " 30\n0.0\n  0\nENDSEC\n  0\nEOF\n";
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.insert(at, 1, '\r');
  return text;
}

// Drawings with handles lacking what a changed save adds to the header: the
// meter's and an ezdxf R12 file without $HANDLING (made by ezdxf 0.18 and
// its $HANDLING lines taken out), an R12 drawing without $HANDSEED, and one
// without a HEADER section. Saved unchanged each is its file; a command adds
// what it lacks (read back by ezdxf with nothing mended), and its U takes
// that back with the rest: the save after U is the file.
TEST_F(R12Undo, AHeaderLackingWhatAChangedSaveAddsSavesAsReadUnchangedAndAfterU) {
  const std::string handled = R12Drawing(true), seed = "  9\n$HANDSEED\n  5\n40\n";
  std::string noSeed = handled;
  noSeed.erase(noSeed.find(seed), seed.size());
  const std::string endsec = "  0\nENDSEC\n";
  const std::string noHeader = handled.substr(handled.find(endsec) + endsec.size());
  const struct {
    const char *what;
    std::string text;
    const char *added;
  } cases[] = {
      {"meter", MeterDrawing(), "$HANDLING"},
      {"ezdxf", ReadBytes(varnoth::test::fixture("cad/kept/r12_ezdxf_no_handling.dxf")),
       "$HANDLING"},
      {"no seed", noSeed, "$HANDSEED"},
      {"no header", noHeader, "HEADER"},
  };
  int run = 0;
  for (const auto &c : cases) {
    ASSERT_EQ(c.text.find(c.added), std::string::npos) << c.what;
    for (const char *command : {"copy all  0,0 5,5 ", "move all  0,0 5,5 "}) {
      SCOPED_TRACE(std::string(c.what) + ": " + command);
      ASSERT_TRUE(OpenText("lacking-" + std::to_string(++run) + ".dxf", c.text));
      EXPECT_EQ(Saved("before"), c.text);
      doc->SendCommand(command);
      const std::string changed = Saved("changed");
      EXPECT_NE(changed.find(c.added), std::string::npos);
      auto audit = test::ezdxfAudit(last);
      EXPECT_TRUE(!audit.available || (audit.ok && !audit.mended)) << audit.output;
      doc->SendCommand("u ");
      EXPECT_EQ(Saved("undone"), c.text);
    }
  }
}

// A step of one large record, under a cap smaller than the record's text:
// MOVE of a polyline of 20 000 vertices whose file the program wrote keeps
// only what the groups say (the writer writes its text again) and is undone,
// the save after U being the file. Written otherwise (codes not padded), its
// text does not fit beside its groups: the step is kept without it, and U
// gives back the groups, written as the writer writes them. Under a cap the
// groups alone overflow, the step cannot be kept, and the command says so as
// it ends.
TEST_F(R12Undo, ALargeRecordsStepIsKeptWhereItsGroupsFitTheCap) {
  Drawing made;
  auto &lw = made.add<LwPolyline>("LWPOLYLINE");
  std::vector<LwVertex> v;
  for (int i = 0; i < 20000; ++i) v.push_back({i * 1.25, (i % 7) * 0.5, 0, 0, 0});
  lw.setVertices(v);
  const std::string written = writeDxf(made);
  // The same groups, each code at the start of its line.
  std::string unpadded;
  bool code = true;
  for (size_t at = 0; at < written.size();) {
    size_t end = written.find('\n', at);
    end = end == std::string::npos ? written.size() : end + 1;
    std::string_view line(written.data() + at, end - at);
    if (code) line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    unpadded.append(line);
    code = !code;
    at = end;
  }
  ASSERT_NE(unpadded, written);
  const struct {
    const char *what;
    const std::string &text;
    size_t cap;
    bool kept;
  } cases[] = {
      {"as the program writes it", written, written.size(), true},
      {"codes not padded", unpadded, written.size(), true},
      {"groups past the cap", written, written.size() / 4, false},
  };
  int run = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenText("large-" + std::to_string(++run) + ".dxf", c.text));
    interp.state(*doc).undo.setLimits(UndoJournal::kDefaultDepth, c.cap);
    interp.transcript.clear();
    doc->SendCommand("move all  0,0 5,5 ");
    const std::string moved = Saved("moved");
    ASSERT_NE(moved, c.text);
    auto told = [&](const char *words) {
      return std::count(interp.transcript.begin(), interp.transcript.end(), words) == 1;
    };
    EXPECT_EQ(told(UndoJournal::kStepNotKept), !c.kept);
    interp.transcript.clear();
    doc->SendCommand("u ");
    EXPECT_EQ(told("没有可放弃的操作。"), !c.kept);
    const std::string undone = Saved("undone");
    if (!c.kept) {
      EXPECT_EQ(undone, moved);
      continue;
    }
    if (&c.text == &written) {
      EXPECT_EQ(undone, written);
    }
    auto back = Drawing::readFromMemory(undone, "undone");
    ASSERT_EQ(back->modelSpace().size(), 1u);
    auto *polyline = dynamic_cast<const LwPolyline *>(&back->modelSpace().at(0));
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->vertices(), v);
  }
}

}  // namespace
}  // namespace varnoth::cad
