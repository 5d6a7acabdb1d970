// Records copied with what they use and name, on drawings other programs
// wrote: a block written out, a drawing inserted, the entities copied in
// place; every file written read back by ezdxf and its audit.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cad/automation/drawing_copy.h"
#include "cad/automation/host.h"
#include "cad/model/dxf_writer.h"
#include "common/textfile.h"
#include "ezdxf_check.h"
#include "host_fixture.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// For each dimension of every layout and block: "dim BLOCK GEOMETRY N
// STYLE", N the entities of its geometry block (-1 without one), STYLE
// whether its dimension style is in the table; then "ms TYPE" for each
// entity of model space.
const char *const kDimensions =
    "for b in doc.blocks:\n"
    "  for e in b:\n"
    "    if e.dxftype() == 'DIMENSION':\n"
    "      g = doc.blocks.get(e.dxf.geometry)\n"
    "      print('dim', b.name, e.dxf.geometry, len(g) if g is not None else -1,"
    " e.dxf.dimstyle in doc.dimstyles)\n"
    "for e in doc.modelspace(): print('ms', e.dxftype())\n";

std::vector<std::string> LinesStarting(const std::string &output, const std::string &head) {
  std::vector<std::string> out;
  for (const std::string &l : SplitLines(output))
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

class DrawingCopy : public HostFixture {
 protected:
  varnoth::test::TempDir tmp{"drawing_copy_test"};
  const fs::path dimensioned = varnoth::test::fixture("cad/dimensioned.dxf");

  // What ezdxf prints of the file (kDimensions), expecting it read and
  // audited with nothing mended; empty without ezdxf.
  std::string Checked(const fs::path &file) {
    const auto r = test::ezdxfRun(file, kDimensions);
    if (!r.available) return {};
    EXPECT_TRUE(r.ok && !r.mended) << file << "\n" << r.output;
    return r.output;
  }
  Document *OpenCopy(const fs::path &fixture) {
    const fs::path file = tmp.path / fixture.filename();
    fs::copy_file(fixture, file, fs::copy_options::overwrite_existing);
    auto r = app.GetDocuments().Open(file.string());
    EXPECT_TRUE(r);
    return r.value;
  }
};

// A block written out carries the geometry block and the style of each
// dimension, and the arrows and styles a leader and a multileader name.
TEST_F(DrawingCopy, WblockCarriesWhatDimensionsAndLeadersName) {
  Document *src = OpenCopy(dimensioned);
  ASSERT_NE(src, nullptr);
  struct Case {
    const char *file;
    std::vector<const char *> handles;
    size_t dimensions;
  } cases[] = {
      {"all", {"8A", "8B", "8C", "9B", "9C", "9D", "9E"}, 1},
      {"dimension", {"8C"}, 1},
      {"leaders", {"9B", "9C"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    SelectionSet set(src, "$WB");
    std::vector<EntityRef> items;
    for (const char *h : c.handles) items.push_back(src->HandleToObject(h).value);
    ASSERT_TRUE(set.AddItems(items));
    const fs::path file = tmp.path / (std::string(c.file) + ".dxf");
    ASSERT_TRUE(src->Wblock(file.string(), set));
    const std::string out = Checked(file);
    if (out.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
    EXPECT_EQ(LinesStarting(out, "ms ").size(), c.handles.size()) << out;
    const auto dims = LinesStarting(out, "dim ");
    ASSERT_EQ(dims.size(), c.dimensions) << out;
    for (const std::string &d : dims) EXPECT_NE(d.find(" *D1 "), std::string::npos) << out;
    for (const std::string &d : dims) EXPECT_EQ(d.substr(d.size() - 5), " True") << out;
    EXPECT_EQ(out.find(" -1 "), std::string::npos) << out;
  }
}

// A drawing inserted twice and as a block: each dimension keeps a geometry
// block of its own, renamed where the name was taken, placed with it.
TEST_F(DrawingCopy, InsertOfAFileRenamesTheAnonymousBlocksItTakes) {
  ASSERT_TRUE(doc->Import(dimensioned.string(), {0, 0, 0}, 1));
  ASSERT_TRUE(doc->Import(dimensioned.string(), {100, 0, 0}, 1));
  ASSERT_TRUE(doc->GetModelSpace().InsertBlock({0, 200, 0}, dimensioned.string(), 1, 1, 1, 0));
  std::vector<const Entity *> dims;
  for (const auto &e : d().modelSpace())
    if (e->type() == "DIMENSION") dims.push_back(e.get());
  ASSERT_EQ(dims.size(), 2u);
  const Block *first = d().block(dims[0]->str(2)), *second = d().block(dims[1]->str(2));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  // The second picture drawn 100 to the right, where its dimension went.
  auto firstLine = [](const Block &b) -> const Line * {
    for (const auto &e : b.entities)
      if (auto *l = as<Line>(e.get())) return l;
    return nullptr;
  };
  ASSERT_TRUE(firstLine(*first) && firstLine(*second));
  EXPECT_NEAR(firstLine(*second)->start().x - firstLine(*first)->start().x, 100, 1e-9);

  const fs::path file = tmp.path / "inserted.dxf";
  ASSERT_TRUE(doc->SaveAs(file.string()));
  const std::string out = Checked(file);
  if (out.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const auto lines = LinesStarting(out, "dim ");
  ASSERT_EQ(lines.size(), 3u) << out;
  std::set<std::string> geometry;
  for (const std::string &l : lines) {
    std::istringstream in(l);
    const std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    ASSERT_EQ(words.size(), 5u) << l;
    geometry.insert(words[2]);
    EXPECT_NE(words[3], "-1") << l;
    EXPECT_NE(words[3], "0") << l;
    EXPECT_EQ(words[4], "True") << l;
  }
  EXPECT_EQ(geometry.size(), 3u) << out;
}

// COPY of records naming one another: the copies name the copies (extended
// data, reactors, the columns of an R2007 text) where both were copied,
// and what was left behind where only one was.
TEST_F(DrawingCopy, CopyNamesTheCopiesOfWhatItCopied) {
  Line &a = Ln(0, 0, 10, 0), &b = Ln(0, 5, 10, 5);
  d().registerApp("LINK");
  a.setXData("LINK", {{1005, b.handleText()}});
  b.addReactor(a.handle());
  const std::uint64_t ha = a.handle(), hb = b.handle();
  struct Case {
    std::vector<std::uint64_t> picked;
    bool bothCopied;
  } cases[] = {{{ha, hb}, true}, {{ha}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.picked.size());
    const size_t before = Count();
    input.answers = {InputAnswer::Selection(c.picked), InputAnswer::AtPoint({0, 0, 0}),
                     InputAnswer::AtPoint({0, 50, 0}), InputAnswer::Enter()};
    doc->SendCommand("copy\n");
    ASSERT_EQ(Count(), before + c.picked.size());
    const Entity &ca = d().modelSpace().at(before);
    const auto xd = ca.xdata("LINK");
    ASSERT_EQ(xd.size(), 1u);
    if (c.bothCopied) {
      const Entity &cb = d().modelSpace().at(before + 1);
      EXPECT_EQ(parseHandle(xd[0].value), cb.handle());
      EXPECT_EQ(cb.reactors(), std::vector<std::uint64_t>{ca.handle()});
    } else {
      EXPECT_EQ(parseHandle(xd[0].value), hb);
    }
  }
  EXPECT_EQ(d().handleToObject(hb)->reactors(), std::vector<std::uint64_t>{ha});

  // A copied dimension draws from a block of its own, moved with it.
  Document *dims = OpenCopy(dimensioned);
  ASSERT_NE(dims, nullptr);
  const auto *dim = dynamic_cast<const Entity *>(dims->drawing().handleToObject("8C"));
  ASSERT_NE(dim, nullptr);
  input.answers = {InputAnswer::Selection({dim->handle()}), InputAnswer::AtPoint({0, 0, 0}),
                   InputAnswer::AtPoint({0, 50, 0}), InputAnswer::Enter()};
  dims->SendCommand("copy\n");
  const Entity &copied = *dims->drawing().modelSpace().back();
  const Block *was = dims->drawing().block(dim->str(2)),
              *own = dims->drawing().block(copied.str(2));
  ASSERT_TRUE(was && own);
  ASSERT_NE(was, own);
  ASSERT_EQ(own->entities.size(), was->entities.size());
  for (size_t i = 0; i < own->entities.size(); ++i) {
    if (auto *l = as<Line>(&own->entities.at(i))) {
      EXPECT_NEAR(l->start().y - as<Line>(&was->entities.at(i))->start().y, 50, 1e-9);
    }
  }
  const fs::path dimFile = tmp.path / "dims.dxf";
  ASSERT_TRUE(dims->SaveAs(dimFile.string()));
  Checked(dimFile);

  // COPY ALL of the columns of an R2007 text, saved and read by ezdxf.
  Document *cols = OpenCopy(varnoth::test::fixture("cad/mtext_columns_static_r2007.dxf"));
  ASSERT_NE(cols, nullptr);
  std::vector<std::uint64_t> all;
  for (const auto &e : cols->drawing().modelSpace()) all.push_back(e->handle());
  input.answers = {InputAnswer::Selection(all), InputAnswer::AtPoint({0, 0, 0}),
                   InputAnswer::AtPoint({0, 50, 0}), InputAnswer::Enter()};
  cols->SendCommand("copy\n");
  ASSERT_EQ(cols->drawing().modelSpace().size(), 2 * all.size());
  const fs::path file = tmp.path / "columns.dxf";
  ASSERT_TRUE(cols->SaveAs(file.string()));
  const auto r = test::ezdxfRun(file, "print('mtexts', len(doc.modelspace().query('MTEXT')))\n");
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok && !r.mended) << r.output;
  EXPECT_NE(r.output.find("mtexts 2\n"), std::string::npos) << r.output;
}

// INSERT of a drawing whose model space would make a block insert itself is
// refused, naming the block, and the drawing is left as it was: a drawing
// inserting its own block RING as RING.dxf, into itself and into another
// drawing; a drawing inserted into itself a second time under its own name;
// a drawing whose dimensions take their arrows from the block its file
// name makes; one whose multileader holds that block as its content; one
// whose block FA inserts HB, inserted (as a block and exploded) into a
// drawing whose HB inserts FA. Never a cycle.
TEST_F(DrawingCopy, InsertOfAFileNeverMakesABlockInsertItself) {
  const fs::path ring = tmp.path / "RING.dxf";
  fs::copy_file(varnoth::test::fixture("cad/ring_r2000.dxf"), ring);
  Document *own = app.GetDocuments().Open(ring.string()).value;
  ASSERT_NE(own, nullptr);
  const fs::path station = tmp.path / "站3.dxf";
  Document *made = app.GetDocuments().Add().value;
  made->drawing().add<Line>("LINE").setEnd({10, 0, 0});
  ASSERT_TRUE(made->SaveAs(station.string()));
  // The first time, as ever: a block of the drawing's line.
  ASSERT_TRUE(made->GetModelSpace().InsertBlock({0, 0, 0}, station.string(), 1, 1, 1, 0));
  ASSERT_EQ(made->drawing().block("站3")->entities.size(), 1u);
  ASSERT_TRUE(made->Save());
  const fs::path arrow = tmp.path / "ARW.dxf", content = tmp.path / "MLB.dxf",
                 half = tmp.path / "路.dxf";
  fs::copy_file(varnoth::test::fixture("cad/arrow_r2000.dxf"), arrow);
  fs::copy_file(varnoth::test::fixture("cad/mleader_r2013.dxf"), content);
  fs::copy_file(varnoth::test::fixture("cad/half_r2000.dxf"), half);
  // A drawing holding the other half of a cycle: HB inserts FA, which it lacks.
  Document *halfHost = app.GetDocuments().Add().value;
  Block &hb = halfHost->drawing().addBlock("HB");
  halfHost->drawing().add<Insert>("INSERT", &hb.entities).setBlockName("FA");
  // A drawing of ANSI_1252 whose model space inserts its block Ä14, its file
  // named ä14.dxf: one name to a drawing of that code page.
  const fs::path umlaut = tmp.path / "ä14.dxf";
  Document *western = app.GetDocuments().Add().value;
  western->drawing().setStringVariable("$DWGCODEPAGE", "ANSI_1252", 3);
  Block &a14 = western->drawing().addBlock("Ä14");
  western->drawing().add<Line>("LINE", &a14.entities).setEnd({5, 0, 0});
  western->drawing().add<Insert>("INSERT").setBlockName("Ä14");
  ASSERT_TRUE(western->SaveAs(umlaut.string()));
  Document *westernHost = app.GetDocuments().Add().value;
  westernHost->drawing().setStringVariable("$DWGCODEPAGE", "ANSI_1252", 3);
  struct Case {
    const char *name;
    Document *into;
    fs::path file;
    const char *block;
    bool exploded = false;
    bool sound = true;  // the drawing as it stands is sound (ezdxf)
  } cases[] = {{"into itself", own, ring, "RING"},
               {"into another", doc, ring, "RING"},
               {"its own name again", made, station, "站3"},
               {"by dimension arrows", doc, arrow, "ARW"},
               {"by multileader content", doc, content, "MLB"},
               {"completing a cycle", halfHost, half, "FA", false, false},
               {"completing a cycle exploded", halfHost, half, "FA", true, false},
               {"by a name in the other case", westernHost, umlaut, "ä14"},
               {"into itself by a name in the other case", western, umlaut, "ä14"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Drawing &dr = c.into->drawing();
    const size_t before = dr.modelSpace().size(), blocks = dr.blocks().size();
    const Block *b = dr.block(c.block);
    const size_t inBlock = b ? b->entities.size() : 0;
    const Status r =
        c.exploded
            ? c.into->Import(c.file.string(), {0, 0, 0}, 1)
            : Status(c.into->GetModelSpace().InsertBlock({0, 0, 0}, c.file.string(), 1, 1, 1, 0));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.message, std::string("块“") + c.block + "”将引用它自己，不能插入。");
    EXPECT_EQ(dr.modelSpace().size(), before);
    EXPECT_EQ(dr.blocks().size(), blocks);
    b = dr.block(c.block);
    EXPECT_EQ(b ? b->entities.size() : 0, inBlock);
    for (size_t i = 0; b && i < b->entities.size(); ++i)
      EXPECT_FALSE(b->entities.at(i).type() == "INSERT" &&
                   equalsNoCase(b->entities.at(i).str(2), c.block));
    const fs::path out = tmp.path / (std::string(c.name) + ".dxf");
    ASSERT_TRUE(c.into->SaveAs(out.string()));
    if (c.sound) test::expectSoundDxf(out);
  }
  // The INSERT command says so at the name, before it asks for the point.
  interp.transcript.clear();
  input.prompts.clear();
  own->SendCommand("-insert " + ring.string() + "\r");
  EXPECT_NE(std::find(interp.transcript.begin(), interp.transcript.end(),
                      "块“RING”将引用它自己，不能插入。"),
            interp.transcript.end());
  EXPECT_TRUE(input.prompts.empty()) << input.prompts.front();
}

// A solid whose body is kept in the modeller's section (R2013) keeps it
// through every copy: COPY, WBLOCK of the whole drawing, INSERT as a block
// and exploded into a drawing without that section, and into one holding
// it, and references to it exploded (EXPLODE); each file read back by
// ezdxf gives every solid the original's body, standing where the copy
// stands (its lowest corner, in order). U takes the copy's body with the
// copy.
TEST_F(DrawingCopy, SolidsKeepTheirBodiesThroughCopies) {
  const fs::path solid = varnoth::test::fixture("cad/solid_r2013.dxf");
  const char *const kBodies =
      "from ezdxf.acis import api as acis\n"
      "found = []\n"
      "for e in doc.entitydb.values():\n"
      "  if e.dxftype() == '3DSOLID':\n"
      "    v = acis.mesh_from_body(acis.load(doc.acdsdata.get_acis_data(e.dxf.handle))[0])[0]\n"
      "    found.append('body %d %.6f %.6f %.6f' % (len(v.faces), *min(v.vertices)))\n"
      "for b in sorted(found): print(b)\n"
      "print('records', len([r for r in doc.acdsdata.entities if r.dxftype() == 'ACDSRECORD']))\n";
  const auto original = test::ezdxfRun(solid, kBodies);
  if (!original.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  const auto want = LinesStarting(original.output, "body");
  ASSERT_EQ(want, std::vector<std::string>{"body 6 -0.500000 -0.500000 -0.500000"});
  const std::string moved = "body 6 -0.500000 49.500000 -0.500000";
  Document *src = OpenCopy(solid);
  ASSERT_NE(src, nullptr);
  const fs::path other = tmp.path / "站3 solid.dxf";
  fs::copy_file(solid, other);
  Document *modern = app.GetDocuments().Open(other.string()).value;
  ASSERT_NE(modern, nullptr);
  const fs::path third = tmp.path / "路 solid.dxf";
  fs::copy_file(solid, third);
  Document *automated = app.GetDocuments().Open(third.string()).value;
  ASSERT_NE(automated, nullptr);
  std::vector<EntityRef> all = src->GetModelSpace().Items();
  struct Case {
    const char *name;
    std::function<Document *()> copy;  // the drawing to save
    size_t solids, moved;              // how many, how many of them moved 50 up
  } cases[] = {
      {"copy",
       [&] {
         input.answers = {InputAnswer::Selection({all[0].get()->handle()}),
                          InputAnswer::AtPoint({0, 0, 0}), InputAnswer::AtPoint({0, 50, 0}),
                          InputAnswer::Enter()};
         src->SendCommand("copy\n");
         return src;
       },
       2, 1},
      {"wblock",
       [&]() -> Document * {
         SelectionSet set(src, "$WB");
         set.AddItems(all);
         const fs::path out = tmp.path / "wblock.dxf";
         if (!src->Wblock(out.string(), set).ok()) return nullptr;
         return app.GetDocuments().Open(out.string()).value;
       },
       1, 0},
      {"insert",
       [&] {
         Document *to = app.GetDocuments().Add().value;
         EXPECT_TRUE(to->GetModelSpace().InsertBlock({0, 0, 0}, solid.string(), 1, 1, 1, 0));
         return to;
       },
       1, 0},
      // Two references to the block exploded: each solid made keeps the body.
      {"references exploded",
       [&] {
         Document *to = app.GetDocuments().Add().value;
         EXPECT_TRUE(to->GetModelSpace().InsertBlock({0, 0, 0}, solid.string(), 1, 1, 1, 0));
         EXPECT_TRUE(to->GetModelSpace().InsertBlock({0, 50, 0}, "solid_r2013", 1, 1, 1, 0));
         std::vector<std::uint64_t> refs;
         for (EntityRef e : to->GetModelSpace().Items()) refs.push_back(e.get()->handle());
         input.answers = {InputAnswer::Selection(refs)};
         to->SendCommand("explode\n");
         EXPECT_EQ(to->GetModelSpace().Count(), 2);
         return to;
       },
       3, 1},
      {"exploded",
       [&] {
         Document *to = app.GetDocuments().Add().value;
         EXPECT_TRUE(to->Import(solid.string(), {0, 0, 0}, 1));
         return to;
       },
       1, 0},
      {"exploded into a drawing with bodies",
       [&] {
         EXPECT_TRUE(modern->Import(solid.string(), {0, 0, 0}, 1));
         return modern;
       },
       2, 0},
      // The automation's Copy, the copy then moved 50 up.
      {"automation copy",
       [&] {
         EntityRef c = automated->GetModelSpace().Items()[0].Copy().value;
         EXPECT_TRUE(c.Move({0, 0, 0}, {0, 50, 0}).ok());
         return automated;
       },
       2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Document *to = c.copy();
    ASSERT_NE(to, nullptr);
    const fs::path out = tmp.path / (std::string(c.name) + " saved.dxf");
    ASSERT_TRUE(to->SaveAs(out.string()));
    const auto r = test::ezdxfRun(out, kBodies);
    EXPECT_TRUE(r.ok && !r.mended) << r.output;
    std::vector<std::string> bodies(c.solids - c.moved, want[0]);
    bodies.insert(bodies.end(), c.moved, moved);
    EXPECT_EQ(LinesStarting(r.output, "body"), bodies) << r.output;
    EXPECT_EQ(LinesStarting(r.output, "records"),
              std::vector<std::string>{"records " + std::to_string(c.solids)});
  }
  // U takes the copy and its body; the original keeps its own.
  src->SendCommand("u\n");
  const fs::path undone = tmp.path / "undone.dxf";
  ASSERT_TRUE(src->SaveAs(undone.string()));
  const auto r = test::ezdxfRun(undone, kBodies);
  EXPECT_EQ(LinesStarting(r.output, "body"), want) << r.output;
  EXPECT_EQ(LinesStarting(r.output, "records"), std::vector<std::string>{"records 1"});
}

// What a copied record names by handle comes with it, owned where CAD owns
// it: a multileader's style, an image's definition (with its dictionary
// entry and reactor) and a line's material, on WBLOCK, INSERT of the file
// exploded and as a block; each file read by ezdxf, its audit mending
// nothing, and every handle named held by a record of the file.
TEST_F(DrawingCopy, CopiesBringWhatTheirHandlesName) {
  const fs::path refs = varnoth::test::fixture("cad/copy_refs_r2013.dxf");
  Document *src = OpenCopy(refs);
  ASSERT_NE(src, nullptr);
  const char *const kNamed =
      "for e in doc.entitydb.values():\n"
      "  if e.dxftype() == 'MULTILEADER':\n"
      "    print('style', doc.entitydb[e.dxf.style_handle].dxf.name)\n"
      "  if e.dxftype() == 'IMAGEDEF':\n"
      "    print('imagedef', doc.entitydb[e.dxf.owner] is doc.rootdict['ACAD_IMAGE_DICT'])\n"
      "  if e.dxftype() == 'LINE' and e.dxf.hasattr('material_handle'):\n"
      "    print('material', doc.entitydb[e.dxf.material_handle].dxf.name)\n";
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> write;
  } cases[] = {
      {"wblock",
       [&](const fs::path &out) {
         SelectionSet set(src, "$WB");
         ASSERT_TRUE(set.AddItems(src->GetModelSpace().Items()));
         ASSERT_TRUE(src->Wblock(out.string(), set));
       }},
      {"exploded",
       [&](const fs::path &out) {
         ASSERT_TRUE(doc->Import(refs.string(), {0, 0, 0}, 1));
         ASSERT_TRUE(doc->SaveAs(out.string()));
       }},
      {"block",
       [&](const fs::path &out) {
         Document *into = app.GetDocuments().Add().value;
         ASSERT_TRUE(into->GetModelSpace().InsertBlock({0, 0, 0}, refs.string(), 1, 1, 1, 0));
         ASSERT_TRUE(into->SaveAs(out.string()));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = tmp.path / (std::string(c.name) + ".dxf");
    c.write(out);
    test::expectSoundDxf(out);
    const auto r = test::ezdxfRun(out, kNamed);
    EXPECT_NE(r.output.find("style 站3\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("imagedef True\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("imagedef False"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("material Global\n"), std::string::npos) << r.output;
  }
}

// A drawing inserted as a block leaves its groups out, as CAD's INSERT
// does; inserted exploded, its groups come with their members.
TEST_F(DrawingCopy, GroupsComeWithAFileInsertedExplodedOnly) {
  const fs::path refs = varnoth::test::fixture("cad/copy_refs_r2013.dxf");
  ASSERT_TRUE(doc->GetModelSpace().InsertBlock({0, 0, 0}, refs.string(), 1, 1, 1, 0));
  EXPECT_TRUE(d().groups().empty());
  ASSERT_TRUE(doc->Import(refs.string(), {0, 0, 0}, 1));
  const auto groups = d().groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].first, "G1");
  ASSERT_EQ(groups[0].second->entities().size(), 2u);
  for (std::uint64_t h : groups[0].second->entities()) {
    const auto *e = dynamic_cast<const Entity *>(d().handleToObject(h));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(d().listOf(*e), &d().modelSpace());
  }
  const fs::path out = tmp.path / "grouped.dxf";
  ASSERT_TRUE(doc->SaveAs(out.string()));
  test::expectSoundDxf(out);
  const auto r = test::ezdxfRun(out, "for n, g in doc.groups: print('group', n, len(g))\n");
  EXPECT_NE(r.output.find("group G1 2\n"), std::string::npos) << r.output;
}

// COPY of a drawing read from its file leaves each original as the file gave
// it, its groups read for the copy and let go again, so that the groups of
// a large selection are never all held; the copies are those made from the
// groups (each moved by the displacement).
TEST(DrawingCopyRead, OriginalsGoBackToTheirTextOnceCopied) {
  for (const char *name : {"cad/parcels_gbk_r2000.dxf", "cad/every_kind.dxf"}) {
    SCOPED_TRACE(name);
    auto d = Drawing::read(varnoth::test::fixture(name));
    std::vector<const Entity *> unread;
    for (const auto &e : d->modelSpace())
      if (e->groupsUnread()) unread.push_back(e.get());
    ASSERT_GE(unread.size(), 5u);
    const std::vector<Entity *> copies =
        CopyInPlace(*d, unread, geom::Affine::translation({5, 5, 0}));
    ASSERT_EQ(copies.size(), unread.size());
    for (size_t i = 0; i < unread.size(); ++i) {
      EXPECT_TRUE(unread[i]->groupsUnread()) << unread[i]->type();
      EXPECT_EQ(copies[i]->type(), unread[i]->type());
    }
  }
}

// COPY of a drawing read from its file keeps each copy that names no other
// record as the text the writer gives for its groups, its groups let go at
// once, so that a large selection's copies hold none: saved, the drawing is
// the one saved with every copy's groups read again, its names spelt as the
// file spells them (GBK, and escapes in small letters); U gives back the save
// before the copy.
TEST(DrawingCopyRead, CopiesAreKeptAsTheTextTheirGroupsSaveAs) {
  std::string spelt;
  {
    Drawing made;
    made.addLayer("宗地");
    made.registerApp("SOUTH");
    for (int i = 0; i < 40; ++i) {
      auto &t = made.add<Text>("TEXT");
      t.setLayer("宗地");
      t.setText(i % 2 ? "站3" : "平潭");
      t.setPosition({500000 + i * 2.5, 3000000, 0});
      auto &p = made.add<LwPolyline>("LWPOLYLINE");
      p.setLayer("宗地");
      p.setVertices({{i * 1.0, 0, 0, 0, 0.25}, {i + 5.0, 0, 0, 0, 0}, {i + 5.0, 5, 0, 0, 0}});
      p.setXData("SOUTH", {{1000, "141101"}});
    }
    spelt = writeDxf(made);
    const std::string gbk = "\r\n\xD7\xDA\xB5\xD8\r\n", escaped = "\r\n\\U+5b97\\U+5730\r\n";
    int names = 0;
    for (size_t at = spelt.find(gbk); at != std::string::npos;
         at = spelt.find(gbk, at + 1), ++names)
      spelt.replace(at, gbk.size(), escaped);
    ASSERT_EQ(names, 81);  // the layer's entry and every entity's layer
  }
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"parcels_gbk_r2000.dxf",
       varnoth::ReadBytes(varnoth::test::fixture("cad/parcels_gbk_r2000.dxf"))},
      {"every_kind.dxf", varnoth::ReadBytes(varnoth::test::fixture("cad/every_kind.dxf"))},
      {"spelt.dxf", spelt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The copy of all, in one step.
    auto copyAll = [](Drawing &d) {
      std::vector<const Entity *> all;
      for (const auto &e : d.modelSpace()) all.push_back(e.get());
      d.journal().setRecording(true);
      d.journal().beginStep("COPY");
      std::vector<Entity *> copies = CopyInPlace(d, all, geom::Affine::translation({5, 5, 0}));
      d.journal().endStep();
      return copies;
    };
    auto d = Drawing::readFromMemory(c.text, c.name);
    const std::vector<Entity *> copies = copyAll(*d);
    const size_t asText = static_cast<size_t>(std::count_if(
        copies.begin(), copies.end(), [](const Entity *e) { return e->groupsUnread(); }));
    EXPECT_GE(asText * 2, copies.size());
    const std::string saved = writeDxf(*d);
    for (Entity *e : copies) e->pairs();  // read again, and written from them
    EXPECT_TRUE(saved == writeDxf(*d));
    auto undone = Drawing::readFromMemory(c.text, c.name);
    const std::string plain = writeDxf(*undone);
    copyAll(*undone);
    EXPECT_EQ(undone->journal().undo(1), 1u);
    EXPECT_TRUE(writeDxf(*undone) == plain);
  }
}

}  // namespace
}  // namespace varnoth::cad
