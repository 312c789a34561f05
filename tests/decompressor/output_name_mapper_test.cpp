/*
 * Checks how OutputNameMapper turns an input path into the name of its decoded text, or reports
 * that the input is not decoded or would be written onto itself. Each table case builds a fresh
 * mapper, sets a destination (empty means beside the input) and compares the kind and name that
 * Map returns. The second test keeps one mapper to show that a chosen destination gains a trailing
 * slash and that clearing it returns outputs to the input's own folder.
 */
#include "decompressor/output_name_mapper.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

using Kind = MappedOutput::Kind;

// Worked mappings from the table: "20030604.07" gains a "t", "20030604.B05" has its last character
// replaced to give "B0t", and "a.dat" maps onto itself beside its input but becomes "/out/a.dat"
// in "/out/".
TEST(OutputNameMapper, NamesTheTextFileOfEachInput) {
  struct Case {
    const char* input;
    const char* destination;
    Kind kind;
    const char* output;
  };
  const Case cases[] = {
      {"/d/M200306/Day04/20030604.07", "", Kind::kOutput, "/d/M200306/Day04/20030604.07t"},
      {"/d/M200306/Day04/20030604.07", "/out/", Kind::kOutput, "/out/20030604.07t"},
      {"/d/M200306/Day04/20030604.07", "/out", Kind::kOutput, "/out/20030604.07t"},
      {"/d/M200306/Day04/20030604.IDX", "", Kind::kNotDecoded, ""},
      {"/d/M200306/Day04/20030604.idx", "/out/", Kind::kNotDecoded, ""},
      {"/d/M200306/Day04/20030604.H05", "", Kind::kNotDecoded, ""},
      {"/d/M200306/Day04/20030604.t05", "", Kind::kNotDecoded, ""},
      {"/d/M200306/Day04/20030604.B05", "", Kind::kOutput, "/d/M200306/Day04/20030604.B0t"},
      {"/x.y/README", "", Kind::kOutput, "/x.y/README.t"},
      {"/x.y/README", "/out/", Kind::kOutput, "/out/README.t"},
      {"/p/a.b.cc", "", Kind::kOutput, "/p/a.b.ct"},
      {"/p/a.dat", "", Kind::kOntoItself, ""},
      {"/p/a.dat", "/out/", Kind::kOutput, "/out/a.dat"},
      {"/p/20030604.07t", "", Kind::kOntoItself, ""},
      {"/p/20030604.07t", "/p/", Kind::kOntoItself, ""},
      {"/p/Copy.Of.Day", "", Kind::kOutput, "/p/Copy.Of.Dat"},
      {"/M200306/Day04/x.AB", "", Kind::kOutput, "/M200306/Day04/x.ABt"},
  };
  // A new mapper for each case, so no earlier case's destination carries over.
  for (const Case& c : cases) {
    OutputNameMapper names;
    names.SetDestination(c.destination);
    const MappedOutput mapped = names.Map(c.input);
    EXPECT_EQ(mapped.kind, c.kind) << c.input << " to " << c.destination;
    EXPECT_EQ(mapped.output, c.output) << c.input << " to " << c.destination;
  }
}

// Each text goes beside its input until a destination is chosen, and again
// once it is cleared; the label names the choice or says so.
TEST(OutputNameMapper, BesideItsInputUnlessADestinationIsChosen) {
  OutputNameMapper names;
  const char* const input = "/data/M200306/Day04/20030604.07";
  EXPECT_EQ(names.destination(), "");
  EXPECT_EQ(names.DestinationText(), "Beside each input file");
  EXPECT_EQ(names.Map(input).output, "/data/M200306/Day04/20030604.07t");
  // Both ways back are tried in turn, ClearDestination and then SetDestination with an empty
  // string, with the destination set again before each.
  for (const bool cleared : {true, false}) {
    names.SetDestination("/Out/Texts");
    // "/Out/Texts" is stored with a trailing slash, so each output is that folder plus the input's
    // file name.
    EXPECT_EQ(names.destination(), "/Out/Texts/");
    EXPECT_EQ(names.DestinationText(), "/Out/Texts/");
    EXPECT_EQ(names.Map(input).output, "/Out/Texts/20030604.07t");
    if (cleared) {
      names.ClearDestination();
    } else {
      names.SetDestination("");
    }
    EXPECT_EQ(names.DestinationText(), "Beside each input file") << cleared;
    EXPECT_EQ(names.Map(input).output, "/data/M200306/Day04/20030604.07t") << cleared;
  }
}

}  // namespace
}  // namespace quorlen
