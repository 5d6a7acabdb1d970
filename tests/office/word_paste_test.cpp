#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "office/word_document.h"
#include "office/word_paste.h"
#include "test_support.h"

namespace varnoth::office::word {
namespace {

namespace fs = std::filesystem;
using test::RunPython;

bool HavePythonDocx() {
  return test::RunShell("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1").ok();
}

// A 2x1 PNG, red then blue.
const char *const kPngScript =
    "import zlib, struct\n"
    "def png(rgb):\n"
    "    raw = b'\\x00' + bytes(rgb)\n"
    "    def chunk(t, d):\n"
    "        c = struct.pack('>I', len(d)) + t + d\n"
    "        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
    "    return (b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 1, 8, 2, 0, "
    "0, 0))\n"
    "            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n";

TEST(WordPaste, StylesNumberingAndPicturesComeAlongAndOutsideLibraryReadsThem) {
  if (!HavePythonDocx()) GTEST_SKIP() << "python3-docx is not installed";
  test::TempDir tmp{"word_paste"};
  const std::string dir = tmp.path.string();
  // The source: a style of its own, a numbered paragraph, a picture. The
  // target: the same style id with another size, and a picture of its own
  // under the same part name.
  const std::string made =
      RunPython(std::string(kPngScript) +
                "import docx, io\n"
                "from docx.shared import Pt\n"
                "from docx.enum.style import WD_STYLE_TYPE\n"
                "from docx.oxml.ns import qn\n"
                "from docx.oxml import OxmlElement\n"
                "src = docx.Document()\n"
                "st = src.styles.add_style('Station', WD_STYLE_TYPE.PARAGRAPH)\n"
                "st.font.size = Pt(16)\n"
                "src.add_paragraph('K1', style='Station')\n"
                "p = src.add_paragraph('numbered')\n"
                "numPr = p._p.get_or_add_pPr().get_or_add_numPr()\n"
                "numPr.get_or_add_ilvl().val = 0\n"
                "numPr.get_or_add_numId().val = 1\n"
                "src.add_picture(io.BytesIO(png([255,0,0,0,0,255])))\n"
                "src.save('" +
                dir +
                "/src.docx')\n"
                "dst = docx.Document()\n"
                "st = dst.styles.add_style('Station', WD_STYLE_TYPE.PARAGRAPH)\n"
                "st.font.size = Pt(9)\n"
                "dst.add_paragraph('模板', style='Station')\n"
                "dst.add_picture(io.BytesIO(png([0,255,0,0,255,0])))\n"
                "dst.save('" +
                dir +
                "/dst.docx')\n"
                "print('ok')\n");
  ASSERT_EQ(made, "ok\n");

  Application second;
  Document *src = nullptr;
  ASSERT_TRUE(second.Open(dir + "/src.docx", &src));
  src->GetSelection().WholeStory();
  src->GetSelection().Copy();
  second.Quit();

  Application app;
  Document *dst = nullptr;
  ASSERT_TRUE(app.Open(dir + "/dst.docx", &dst));
  Selection &sel = dst->GetSelection();
  const long end = dst->Content().End() - 1;
  sel.SetRange(end, end);
  ASSERT_TRUE(sel.InsertBreak(kPageBreak));
  ASSERT_TRUE(sel.Paste());
  ASSERT_TRUE(dst->SaveAs(dir + "/out.docx"));

  const std::string read = RunPython(
      std::string(kPngScript) +
      "import docx\n"
      "from docx.oxml.ns import qn\n"
      "d = docx.Document('" +
      dir +
      "/out.docx')\n"
      "for p in d.paragraphs:\n"
      "    if p.text.strip():\n"
      "        print(repr(p.text), p.style.name, p.style.font.size.pt if p.style.font.size else "
      "'-')\n"
      "blobs = [s._inline.graphic.graphicData.pic.blipFill.blip.embed for s in d.inline_shapes]\n"
      "parts = [d.part.related_parts[r] for r in blobs]\n"
      "print([p.blob == png([255,0,0,0,0,255]) for p in parts], len(set(p.partname for p in "
      "parts)))\n"
      "num = [p for p in d.paragraphs if p.text == 'numbered'][0]\n"
      "nid = num._p.pPr.numPr.numId.val\n"
      "nums = d.part.numbering_part.element\n"
      "n = [x for x in nums.findall(qn('w:num')) if x.get(qn('w:numId')) == str(nid)][0]\n"
      "a = n.find(qn('w:abstractNumId')).get(qn('w:val'))\n"
      "print(nid != 1, any(x.get(qn('w:abstractNumId')) == a for x in "
      "nums.findall(qn('w:abstractNum'))))\n"
      // Every part the paste did not change is stored as it was.
      "import zipfile\n"
      "a, b = zipfile.ZipFile('" +
      dir + "/dst.docx'), zipfile.ZipFile('" + dir +
      "/out.docx')\n"
      "changed = sorted(n for n in a.namelist() if a.read(n) != b.read(n))\n"
      "print(changed, sorted(set(b.namelist()) - set(a.namelist())))\n");
  EXPECT_EQ(read,
            "'模板' Station 9.0\n"
            // after the break, the clashing style comes renamed, with its size
            "'\\nK1' Station 2 16.0\n"
            "'numbered' Normal -\n"
            "[False, True] 2\n"  // the target's picture and the pasted one, two parts
            "True True\n"        // a new list, its definition along
            "['word/_rels/document.xml.rels', 'word/document.xml', "
            "'word/numbering.xml', 'word/styles.xml'] ['word/media/image1_2.png']\n");

  // Find steps from the template into the pasted text, which starts page 2.
  sel.SetRange(0, 0);
  ASSERT_TRUE(sel.FindExecute("k1"));
  EXPECT_EQ(sel.Information(kInfoPage), 2);
  ASSERT_TRUE(sel.FindExecute("numbered"));
  EXPECT_FALSE(sel.FindExecute("K1"));
}

TEST(WordPaste, EmptyClipboardAndPagesFromTheDocumentsStyles) {
  ClearClipboard();
  Application app;
  Document *d = app.Add();
  EXPECT_EQ(d->GetSelection().Paste().number, kErrNothingToPaste);
  if (!HavePythonDocx()) GTEST_SKIP() << "python3-docx is not installed";
  test::TempDir tmp{"word_pages"};
  const std::string path = (tmp.path / "styles.docx").string();
  // Letter paper, 1 inch margins: 12960 twips of text. Lines of exactly 40
  // points (800 twips) from the Normal style: 16 a page. A heading style
  // that starts a page.
  ASSERT_EQ(RunPython("import docx\n"
                      "from docx.shared import Pt\n"
                      "from docx.enum.text import WD_LINE_SPACING\n"
                      "d = docx.Document()\n"
                      "n = d.styles['Normal'].paragraph_format\n"
                      "n.line_spacing_rule = WD_LINE_SPACING.EXACTLY\n"
                      "n.line_spacing = Pt(40)\n"
                      "n.space_after = Pt(0)\n"
                      "n.space_before = Pt(0)\n"
                      "d.styles['Heading 1'].paragraph_format.page_break_before = True\n"
                      "for i in range(20): d.add_paragraph('L%d' % (i + 1))\n"
                      "d.add_paragraph('H', style='Heading 1')\n"
                      // In a table the table style's single spacing wins
                      // over Normal's: 25 rows of 11 points fill no page.
                      "t = d.add_table(rows=25, cols=2)\n"
                      "t.style = 'Table Grid'\n"
                      "d.add_paragraph('after')\n"
                      "d.save('" +
                      path +
                      "')\n"
                      "print('ok')\n"),
            "ok\n");
  Document *s = nullptr;
  ASSERT_TRUE(app.Open(path, &s));
  struct Case {
    long paragraph;
    long page;
  };
  for (const Case &c :
       {Case{1, 1}, {16, 1}, {17, 2}, {20, 2}, {21, 3}, {22, 3}, {96, 3}, {97, 3}}) {
    Paragraph p;
    ASSERT_TRUE(s->GetParagraph(c.paragraph, &p));
    EXPECT_EQ(p.range.Information(kInfoPage), c.page) << c.paragraph;
  }
}

}  // namespace
}  // namespace varnoth::office::word
