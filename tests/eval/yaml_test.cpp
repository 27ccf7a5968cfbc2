/*
 * Exercises the YAML reader on its own and then the scoring configuration that is read through it.
 * The reader tests pass text to ParseYaml, look values up in the returned tree by dotted path and
 * release it with FreeYaml; a document that fails to parse gives a null tree and a message on
 * standard output. The configuration tests write a document to a temporary file, hand it to
 * ReadScoringConfig, and compare the captured messages and the global weights with what the
 * document asked for. Those weights are shared by the whole program, so a fixture copies them
 * before each test and restores them afterwards.
 */
#include "eval/yaml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/position.h"
#include "board/types.h"
#include "driver/commands.h"
#include "eval/score.h"
#include "eval/score_config.h"
#include "eval/test_yaml.h"
#include "eval/weights.h"

namespace {

// The parameter is an index into YamlSelfTests, which makes each self-test a case of its own that
// can be run and reported separately.
class YamlSelfTestCase : public testing::TestWithParam<int> {};

TEST_P(YamlSelfTestCase, Passes) {
    const YamlSelfTest &t = YamlSelfTests[GetParam()];
    SCOPED_TRACE(t.name);
    // Googletest allows one capture of standard output at a time, so it is ended before the result
    // is checked. The text then appears only if the self-test failed.
    testing::internal::CaptureStdout();
    bool passed = t.run();
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(passed) << output;
}

// The range excludes its upper end, so the last index used is YamlSelfTestCount - 1.
INSTANTIATE_TEST_SUITE_P(Reader, YamlSelfTestCase, testing::Range(0, YamlSelfTestCount));

TEST(YamlSelfTest, AllCasesPassTogether) {
    testing::internal::CaptureStdout();
    int failed = TestAllYaml();
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed, 0) << output;
    // The leading space matters: a summary ending in "10 failed" does not contain " 0 failed".
    EXPECT_NE(output.find(" 0 failed"), std::string::npos);
}

TEST(YamlReader, SyntaxErrorNamesTheToken) {
    testing::internal::CaptureStdout();
    Node *doc = ParseYaml("key value\n"); // one word, then the end: token 0 where ":" belongs
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unexpected token 0!\n");
    EXPECT_EQ(doc, nullptr);
}

TEST(YamlReader, TokenizerReportsIndentationEvents) {
    // The step from column 0 to column 2 produces OPENING_BRACE. Inside the list, the line at
    // column 6 produces no indentation token, but the next one at column 5 gives BAD_INDENT before
    // its 3 is reached.
    TokenizerState s = MakeTokenizer("a:\n  b: [1,\n      2,\n     3]\n");
    const TokenType_ expected[] = {WORD_, COLON, OPENING_BRACE, WORD_, COLON,     OPENING_BRACKET,
                                   WORD_, COMMA, WORD_,         COMMA, BAD_INDENT};
    for (TokenType_ type : expected) {
        Token t = NextToken(&s);
        EXPECT_EQ(t.type, type);
        // The caller releases each token's text; free also accepts null, so no check by token type
        // is needed.
        free(t.text);
    }
}

TEST(YamlReader, DumpShowsTheTreeInKeyOrder) {
    Node *doc = ParseYaml("zeta: [1, 2]\nalpha:\n  inner: x\n");
    ASSERT_NE(doc, nullptr);
    testing::internal::CaptureStdout();
    DumpNode(doc);
    // alpha is printed before zeta although the document has them the other way round, while the
    // list keeps its own order.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "{\nalpha: {\ninner: x\n}\nzeta: [\n1\n,\n2\n]\n}\n");
    FreeYaml(doc);
}

// Deeply nested mapping: key k<i> at indentation i.
std::string Nested(int levels) {
    // Each level is indented by one more space. Nested(2) gives "k0:", " k1:" and "  leaf: 7" on
    // three lines, so the leaf is found under k0.k1.leaf.
    std::string text;
    for (int i = 0; i < levels; i++)
        text += std::string(i, ' ') + "k" + std::to_string(i) + ":\n";
    text += std::string(levels, ' ') + "leaf: 7\n";
    return text;
}

TEST(YamlReader, TwoHundredLevelsParse) {
    Node *doc = ParseYaml(Nested(200).c_str());
    ASSERT_NE(doc, nullptr);
    std::string path;
    for (int i = 0; i < 200; i++)
        path += "k" + std::to_string(i) + ".";
    path += "leaf";
    IntLookupResult r = GetAsInt(doc, path.c_str());
    EXPECT_EQ(r.result_code, OK);
    EXPECT_EQ(r.result, 7);
    FreeYaml(doc);
}

TEST(YamlReader, AbsurdNestingFailsCleanly) {
    testing::internal::CaptureStdout();
    // Five levels past the limit must end in a null tree and a message rather than in exhausted
    // stack space.
    Node *doc = ParseYaml(Nested(MaxYamlNesting + 5).c_str());
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(doc, nullptr);
    EXPECT_NE(output.find("nested too deeply"), std::string::npos);
}

// Hostile documents must parse or fail without touching memory they do not own (sanitizer build).
TEST(YamlReader, HostileDocumentsParseOrFailCleanly) {
    // The fixed seed makes the same documents on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::vector<std::string> docs;

    std::string bytes(1 << 20, '\0');
    // Bytes run from 1 to 255. Zero is left out because ParseYaml receives a C string, which would
    // end there.
    for (char &c : bytes)
        c = char(rng() % 255 + 1);
    docs.push_back(bytes);

    // Random text over the reader's own alphabet reaches far more parser states.
    const char alphabet[] = "ab1-_ :[],#\n\n\t   ";
    std::string yamlish(1 << 20, ' ');
    // The array size less one leaves out the terminating zero. Newline occurs twice in the
    // alphabet and space four times, so line breaks and indentation come up more often than the
    // other characters.
    for (char &c : yamlish)
        c = alphabet[rng() % (sizeof alphabet - 1)];
    docs.push_back(yamlish);

    // Parsing stops at the first error, so many short documents reach deeper than one long one.
    for (int i = 0; i < 5000; i++) {
        // Lengths run from 0 to 119, so empty documents are among them.
        std::string small(rng() % 120, ' ');
        for (char &c : small)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        docs.push_back(small);
    }

    // The fixed documents cover what random text is unlikely to produce: very long runs of
    // brackets, a list left open while new keys begin, very wide indentation, input that ends
    // right after a colon, and a key and value of 65536 characters each.
    docs.push_back(std::string(100000, '['));
    docs.push_back("a: " + std::string(100000, '['));
    docs.push_back("a: " + std::string(100000, ']'));
    docs.push_back("a: [1, 2\nb: 3\n  c: [\n");
    docs.push_back("a: [1,\n" + std::string(50000, ' ') + "2]\n");
    docs.push_back("a:\n" + std::string(1 << 16, ' '));
    docs.push_back("a:");
    docs.push_back(":");
    docs.push_back("");
    docs.push_back("#");
    docs.push_back(std::string(1 << 16, 'w') + ": " + std::string(1 << 16, 'v'));

    testing::internal::CaptureStdout();
    for (const std::string &doc : docs) {
        Node *node = ParseYaml(doc.c_str());
        if (node) {
            // A document that parses has a mapping at its root, even when it is empty of keys the
            // lookups below ask for. Their results are ignored because only their memory accesses
            // matter here.
            EXPECT_EQ(node->type, DICT);
            GetAsInt(node, "a.b.c");
            int buffer[4];
            // The buffer holds four numbers and its size is passed along, so a longer list under
            // this key must not be written past the end.
            GetAsIntArray(node, "a", buffer, 4);
        }
        // This also runs after a failed parse, so FreeYaml has to accept null.
        FreeYaml(node);
    }
    testing::internal::GetCapturedStdout();
}

// Value is kept twice: in an array of its own, so that tests can compare single pieces, and again
// as one of the table's entries. saved_weights follows the order of WeightTable, so an index into
// one is valid for the other.
class ScoringConfigTest : public testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 7; i++)
            saved[i] = Value[i];
        for (int i = 0; i < WeightTableSize; i++)
            saved_weights.push_back(Weights(WeightTable[i]));
    }
    void TearDown() override {
        // Googletest runs TearDown after a failed assertion too, so a test that stops halfway does
        // not pass its weights on to the next.
        RestoreWeights();
        for (const std::string &path : written)
            remove(path.c_str());
    }
    // Kept apart from TearDown because one test also needs the old weights back between two loads.
    void RestoreWeights() {
        for (int i = 0; i < 7; i++)
            Value[i] = saved[i];
        for (int i = 0; i < WeightTableSize; i++)
            std::copy(saved_weights[i].begin(), saved_weights[i].end(), WeightTable[i].values);
    }
    static std::vector<int> Weights(const Weight &w) {
        return std::vector<int>(w.values, w.values + w.count);
    }
    // Every weight but the piece values is as it was before the test.
    void ExpectOtherWeightsKept(const std::string &trace) {
        for (int i = 0; i < WeightTableSize; i++) {
            // The piece values are recognised by their array's address. Tests that use this check
            // compare them separately.
            if (WeightTable[i].values == Value) continue;
            EXPECT_EQ(Weights(WeightTable[i]), saved_weights[i])
                << WeightTable[i].name << " after " << trace;
        }
    }
    std::string WriteFile(const std::string &name, const std::string &text) {
        // Several test programs may run at once: keep this process's files apart.
        std::string path = testing::TempDir() + "velk-" + std::to_string(getpid()) + "-" + name;
        FILE *f = fopen(path.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        // The path is noted for removal in TearDown. Writing the same name again replaces the
        // earlier text, which lets a loop reuse one file.
        written.push_back(path);
        return path;
    }
    int saved[7];
    std::vector<std::vector<int>> saved_weights;
    std::vector<std::string> written;
};

TEST_F(ScoringConfigTest, RookValueReplacesOnlyTheRook) {
    std::string path = WriteFile("rook.yaml", "rook:\n  value: 6000\n");
    testing::internal::CaptureStdout();
    ReadScoringConfig(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Rook value: 6000\n");
    EXPECT_EQ(Value[Rook], 6000);
    for (int piece : {Pawn, Knight, Bishop, Queen, King})
        EXPECT_EQ(Value[piece], saved[piece]);
}

TEST_F(ScoringConfigTest, ConfiguredValueReachesTheEvaluation) {
    const char *fen = "4k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1";
    Position *before = CreatePositionFromEPD(fen);
    ASSERT_NE(before, nullptr);
    // InitScore is called on each position before it is scored, so each is evaluated as its own
    // root.
    InitScore(before);
    int plain = ScorePositionForWhite(before);
    // The material sum is stored in the position when it is created. This one therefore keeps the
    // old rook value, and a second position is needed to see the new one.
    int plain_material = before->material[White] - before->material[Black];

    std::string path = WriteFile("rook.yaml", "rook:\n  value: 6000\n");
    testing::internal::CaptureStdout();
    ReadScoringConfig(path.c_str());
    testing::internal::GetCapturedStdout();

    // Positions set up after the change count the new value.
    Position *after = CreatePositionFromEPD(fen);
    ASSERT_NE(after, nullptr);
    InitScore(after);
    int gain = 6000 - saved[Rook];
    // The test needs a configured value above the rook's current one; otherwise the comparisons
    // below would show nothing.
    ASSERT_GT(gain, 0);
    // Both sides have four pawns and only White has a rook, so the balance moves by exactly one
    // rook's gain.
    EXPECT_EQ(after->material[White] - after->material[Black], plain_material + gain);
    // The score is not material alone, so only part of the gain is demanded. With a saved rook
    // value of 5500 the gain is 500, and the score must rise by more than 250.
    EXPECT_GT(ScorePositionForWhite(after), plain + gain / 2);
    FreePosition(before);
    FreePosition(after);
}

TEST_F(ScoringConfigTest, AllFourPiecesInOrderAndBadKeysReported) {
    std::string path =
        WriteFile("all.yaml", "# piece values\nqueen:\n  value: 12000\nknight:\n  value: 3100\n"
                              "bishop:\n  value: x\nrook:\n  value: 99999\npawn:\n  value: 1\n");
    testing::internal::CaptureStdout();
    // One usable entry is enough for a true result, even though three others in this document are
    // refused.
    EXPECT_TRUE(ReadScoringConfig(path.c_str()));
    std::string output = testing::internal::GetCapturedStdout();
    // The pieces are reported as knight, bishop, rook and queen whatever their order in the
    // document, and the unknown key comes after them.
    EXPECT_EQ(output, "Knight value: 3100\n"
                      "bishop.value ignored: a whole number is needed.\n"
                      "rook.value = 99999 ignored: piece values lie between 1 and 20000.\n"
                      "Queen value: 12000\n"
                      "pawn ignored: no weight of that name.\n");
    EXPECT_EQ(Value[Knight], 3100);
    EXPECT_EQ(Value[Queen], 12000);
    EXPECT_EQ(Value[Bishop], saved[Bishop]);
    EXPECT_EQ(Value[Rook], saved[Rook]);
    EXPECT_EQ(Value[Pawn], saved[Pawn]);
}

TEST_F(ScoringConfigTest, CarriageReturnLineEndsAreText) {
    // If the carriage return stayed attached to the number, 9100 would no longer read as a whole
    // number and the entry would be refused.
    std::string path = WriteFile("crlf.yaml", "# written elsewhere\r\nqueen:\r\n  value: 9100\r\n");
    testing::internal::CaptureStdout();
    ReadScoringConfig(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Queen value: 9100\n");
    EXPECT_EQ(Value[Queen], 9100);
}

TEST_F(ScoringConfigTest, LongFileIsReadWhole) {
    // Far beyond the first read buffer: the value at the end must still be found.
    std::string text;
    while (text.size() < 100000)
        text += "# filler comment line to grow the file\n";
    std::string path = WriteFile("long.yaml", text + "bishop:\n  value: 3333\n");
    testing::internal::CaptureStdout();
    ReadScoringConfig(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bishop value: 3333\n");
    EXPECT_EQ(Value[Bishop], 3333);
}

TEST_F(ScoringConfigTest, BrokenOrMissingFileChangesNothing) {
    std::string path = WriteFile("broken.yaml", "rook:\n  value 6000\n");
    // Both streams are captured so that the test can require the messages on standard output and
    // nothing at all on standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadScoringConfig(path.c_str()));
    EXPECT_FALSE(
        ReadScoringConfig((testing::TempDir() + "velk-no-such-dir/no-such-file.yaml").c_str()));
    EXPECT_FALSE(ReadScoringConfig(testing::TempDir().c_str())); // opens, but reads as nothing
    std::string path_bad = WriteFile("bad.yaml", "rook:\n  value: 99999\n");
    EXPECT_FALSE(ReadScoringConfig(path_bad.c_str())); // out of range: nothing stored
    std::string errors = testing::internal::GetCapturedStderr();
    // The expected text follows the order of the four calls: a missing colon, a missing directory,
    // a directory given as the file, and a value out of range.
    std::string output = testing::internal::GetCapturedStdout();
    // Every message on the program's output channel, the files named.
    EXPECT_EQ(output, "Unexpected token 0!\n"
                      "Can't open " +
                          testing::TempDir() +
                          "velk-no-such-dir/no-such-file.yaml: No such file or directory\n"
                          "Can't open " +
                          testing::TempDir() +
                          ": Is a directory\n"
                          "rook.value = 99999 ignored: piece values lie between 1 and 20000.\n");
    EXPECT_EQ(errors, "");
    for (int piece = 0; piece < 7; piece++)
        EXPECT_EQ(Value[piece], saved[piece]);
}

TEST_F(ScoringConfigTest, WeightsByTheirTableNames) {
    // The values run from -32 to 31, so no two squares share one and a shifted or reversed list
    // would show. The list breaks after each eighth number, which also tests a list that spans
    // several lines at one indentation.
    std::string knight_pos = "KnightPos: [";
    for (int sq = 0; sq < 64; sq++)
        knight_pos += std::to_string(sq - 32) + (sq == 63 ? "]\n" : sq % 8 == 7 ? ",\n  " : ", ");
    std::string path =
        WriteFile("weights.yaml", "knight:\n  value: 3300\nRookMobility: 12\nDoubledPawn: -150\n"
                                  "PassedPawn: [0, 1, 2, 3, 4, 5, 6, 7]\nNoPawnsScale: 8\n" +
                                      knight_pos);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ReadScoringConfig(path.c_str()));
    std::string output = testing::internal::GetCapturedStdout();
    const struct {
        const char *name;
        std::vector<int> values;
    } expected[] = {
        {"RookMobility", {12}},
        {"DoubledPawn", {-150}},
        {"PassedPawn", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"NoPawnsScale", {8}},
    };
    for (const auto &e : expected)
        EXPECT_EQ(Weights(*FindWeight(e.name)), e.values) << e.name;
    for (int sq = 0; sq < 64; sq++)
        EXPECT_EQ(KnightPos[sq], sq - 32) << sq;
    EXPECT_EQ(Value[Knight], 3300);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // After the pieces the weights come in name order: DoubledPawn is reported before RookMobility
    // although the document has them the other way round.
    EXPECT_EQ(output.rfind("Knight value: 3300\nDoubledPawn: -150\nKnightPos: -32 -31 ", 0), 0u)
        << output;
    EXPECT_NE(output.find("\nPassedPawn: 0 1 2 3 4 5 6 7\nRookMobility: 12\n"), std::string::npos)
        << output;
}

// Every weight moved by one, written as a document and as a weight file: both set the same.
TEST_F(ScoringConfigTest, DocumentAndWeightFileDescribeTheSameWeights) {
    std::string doc, weight_file;
    std::vector<std::vector<int>> moved;
    for (int i = 0; i < WeightTableSize; i++) {
        const Weight &w = WeightTable[i];
        std::vector<int> values = Weights(w);
        // Only these four pieces have keys in a document, so the other slots of Value stay as they
        // are. The increment changes values itself, which gives the weight file and the expected
        // result the same numbers.
        if (w.values == Value) { // the four pieces under their own keys
            for (const auto &[piece, name] : {std::pair{Knight, "knight"},
                                              {Bishop, "bishop"},
                                              {Rook, "rook"},
                                              {Queen, "queen"}})
                doc += std::string(name) + ":\n  value: " + std::to_string(++values[piece]) + "\n";
        } else {
            std::string list;
            // The loop variable is a reference, so values is moved as the text is built: 1, 2, 3
            // becomes "2, 3, 4". A list is then put in brackets and a single weight is written
            // bare.
            for (int &v : values)
                list += (list.empty() ? "" : ", ") + std::to_string(++v);
            doc += std::string(w.name) + ": " + (w.table ? "[" + list + "]" : list) + "\n";
        }
        // A weight file has no special form for pieces, so Value is written here as one full line
        // like the others.
        weight_file += w.name;
        for (int v : values)
            weight_file += " " + std::to_string(v);
        weight_file += "\n";
        moved.push_back(values);
    }
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ReadScoringConfig(WriteFile("all.yaml", doc).c_str()));
    std::string output = testing::internal::GetCapturedStdout();
    // A true result does not rule out refused entries, so the output is searched for them as well.
    EXPECT_EQ(output.find("ignored"), std::string::npos) << output;
    for (int i = 0; i < WeightTableSize; i++)
        EXPECT_EQ(Weights(WeightTable[i]), moved[i]) << WeightTable[i].name;

    // Without this the weights would still hold the moved values, and the second load would pass
    // even if it set nothing.
    RestoreWeights();
    EXPECT_EQ(LoadWeights(WriteFile("all.txt", weight_file).c_str()), WeightTableSize);
    for (int i = 0; i < WeightTableSize; i++)
        EXPECT_EQ(Weights(WeightTable[i]), moved[i]) << WeightTable[i].name;
}

// Each document holds one bad entry: it is reported by name and nothing changes.
TEST_F(ScoringConfigTest, UnknownNamesAndBadValuesAreReported) {
    // Names must match in case, a single weight takes no list, and a list needs its exact length.
    // In the last two documents seven numbers are good and the eighth is not, so a list stored
    // number by number would be caught.
    const struct {
        const char *doc;
        const char *output;
    } cases[] = {
        {"NoSuchWeight: 3\n", "NoSuchWeight ignored: no weight of that name.\n"},
        {"rookmobility: 3\n", "rookmobility ignored: no weight of that name.\n"},
        {"knight:\n  valu: 3100\n", "knight.valu ignored: no weight of that name.\n"},
        {"knight: 3100\n", "knight ignored: the value goes under it, as knight.value.\n"},
        {"Value: [0, 1000, 3500, 3500, 5500, 11000, 0]\n",
         "Value ignored: the piece values are knight.value, bishop.value, rook.value and "
         "queen.value.\n"},
        {"RookMobility: x\n", "RookMobility ignored: a whole number is needed.\n"},
        {"RookMobility: [1, 2]\n", "RookMobility ignored: a whole number is needed.\n"},
        {"RookMobility:\n  inner: 3\n", "RookMobility ignored: a whole number is needed.\n"},
        {"RookMobility: 20001\n",
         "RookMobility = 20001 ignored: weights lie between -20000 and 20000.\n"},
        {"NoPawnsScale: 65\n",
         "NoPawnsScale = 65 ignored: scalings in sixteenths lie between -64 and 64.\n"},
        {"PassedPawn: 5\n", "PassedPawn ignored: a list of 8 whole numbers is needed.\n"},
        {"PassedPawn: [0, 1, 2]\n", "PassedPawn ignored: a list of 8 whole numbers is needed.\n"},
        {"PassedPawn: [0, 1, 2, 3, 4, 5, 6, 7, 8]\n",
         "PassedPawn ignored: a list of 8 whole numbers is needed.\n"},
        {"PassedPawn: [0, 1, 2, 3, 4, 5, 6, 7x]\n",
         "PassedPawn ignored: a list of 8 whole numbers is needed.\n"},
        {"PassedPawn: [0, 1, 2, 3, 4, 5, 6, -30000]\n",
         "PassedPawn ignored: weights lie between -20000 and 20000.\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        // With its one entry refused, the document has nothing to apply and the result is false.
        EXPECT_FALSE(ReadScoringConfig(WriteFile("bad.yaml", c.doc).c_str())) << c.doc;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.doc;
        ExpectOtherWeightsKept(c.doc);
        for (int piece = 0; piece < 7; piece++)
            EXPECT_EQ(Value[piece], saved[piece]) << c.doc;
    }

    // A bad entry leaves the good ones beside it to apply.
    testing::internal::CaptureStdout();
    // One of the two entries is applied, so the result is true. BishopMobility is reported first
    // because of the name order.
    EXPECT_TRUE(ReadScoringConfig(
        WriteFile("mixed.yaml", "RookMobility: 12\nBishopMobility: 2x\n").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BishopMobility ignored: a whole number is needed.\nRookMobility: 12\n");
    EXPECT_EQ(RookMobility, 12);
    // FindWeight returns a pointer into WeightTable, so subtracting the table's start gives the
    // entry's index, which selects the saved copy. The weight is a single number, hence element 0.
    EXPECT_EQ(BishopMobility, saved_weights[FindWeight("BishopMobility") - WeightTable][0]);
}

} // namespace
