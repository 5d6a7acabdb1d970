// U on R12 drawings: the table entries of an R12 file have no handles, and a
// file written without handles stays so; after a command and its U the
// drawing saves with the bytes it saved with before the command.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cad/automation/host.h"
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

}  // namespace
}  // namespace varnoth::cad
