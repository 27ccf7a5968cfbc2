// Tablebase probes on the Gaviota 3-men files: messages, counters, the mate-score conversion
// checked against the rules of chess, and damaged files.
#include "endgame/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/position.h"
#include "endgame/mytb.h"

namespace {

const std::string TableDir = "/usr/share/gaviotatb/gtb4";
const char *const Files[] = {"kbk", "knk", "kpk", "kqk", "krk"};

bool TablesInstalled() {
#if VELK_HAVE_GAVIOTA
    return std::ifstream(TableDir + "/kqk.gtb.cp4").good();
#else
    return false;
#endif
}

// What InitEGTB prints.
std::string InitOutput(const std::string &path) {
    testing::internal::CaptureStdout();
    InitEGTB(path.c_str());
    return testing::internal::GetCapturedStdout();
}

std::string MakeTempDir() {
    std::string pattern = testing::TempDir() + "velk_tb_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char *dir = mkdtemp(buf.data());
    return dir ? std::string(dir) : std::string();
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

struct PositionOwner {
    Position *p;
    explicit PositionOwner(const char *fen) : p(CreatePositionFromEPD(fen)) {}
    ~PositionOwner() { FreePosition(p); }
};

class Tablebases : public testing::Test {
  protected:
    void SetUp() override {
        if (!TablesInstalled())
            GTEST_SKIP() << "Gaviota 3-men tables or libgaviotatb not installed";
    }
    void TearDown() override {
        InitOutput("");
        EGTBProbe = EGTBProbeSucc = 0;
    }
};

TEST(TablebasesAbsent, NothingPrintedAndProbesAnswerNothing) {
    std::string empty = MakeTempDir();
    ASSERT_FALSE(empty.empty());
    WriteFile(empty + "/notes.txt", "kqk.gtb.cp4\n");
    for (const std::string &path :
         {std::string(""), std::string("/nonexistent-velk-tb"), empty, empty + ";" + empty}) {
        EXPECT_EQ(InitOutput(path), "") << path;
        EXPECT_EQ(EGTBMenCount, 0);
        PositionOwner krk("4k3/8/4K3/8/8/8/8/R7 b - -");
        EGTBProbe = 5, EGTBProbeSucc = 7;
        int score = 12345;
        EXPECT_EQ(ProbeEGTB(krk.p, &score, 0), 0);
        EXPECT_EQ(score, 12345);
        EXPECT_EQ(EGTBProbe, 5);
        EXPECT_EQ(EGTBProbeSucc, 7);
    }
    EGTBProbe = EGTBProbeSucc = 0;
}

TEST_F(Tablebases, InitialisationReportsTheLargestTables) {
    EXPECT_EQ(InitOutput(TableDir), "Found 3-men endgame table bases.\n");
    EXPECT_EQ(EGTBMenCount, 3);
    // Directory lists with either separator, unknown entries skipped.
    EXPECT_EQ(InitOutput("/nonexistent-velk-tb;" + TableDir + ",/tmp"),
              "Found 3-men endgame table bases.\n");
    EXPECT_EQ(EGTBMenCount, 3);
}

TEST_F(Tablebases, KnownResultsOnTheMateScale) {
    InitOutput(TableDir);
    struct Case {
        const char *fen;
        int ply;
        int score;
    };
    const Case cases[] = {
        // Black is mated in two moves: at ply 4 counted from the probed node.
        {"4k3/8/4K3/8/8/8/8/R7 b - -", 0, 4 - 200000},
        {"4k3/8/4K3/8/8/8/8/R7 b - -", 3, 3 + 4 - 200000},
        // The same with the colours exchanged: the rook is Black's.
        {"r7/8/8/8/8/4k3/8/4K3 w - -", 0, 4 - 200000},
        // Checkmate on the board.
        {"R3k3/8/4K3/8/8/8/8/8 b - -", 2, 2 - 200000},
        {"8/8/8/8/8/4k3/8/r3K3 w - -", 0, -200000},
        // White mates in seven: the mating move is ply 13.
        {"7k/8/8/8/8/8/8/KQ6 w - -", 0, 200000 - 13},
        {"7k/8/8/8/8/8/8/KQ6 w - -", 5, 200000 - 5 - 13},
        {"kq6/8/8/8/8/8/8/7K b - -", 0, 200000 - 13},
        // Rook pawn with the defender in the corner, either side to move, either colour: drawn.
        {"7k/8/8/8/8/8/7P/K7 w - -", 0, 0},
        {"7k/8/8/8/8/8/7P/K7 b - -", 0, 0},
        {"k7/7p/8/8/8/8/8/7K b - -", 0, 0},
        // Stalemate and lone minor pieces.
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", 0, 0},
        {"4k3/8/8/8/8/8/8/2B1K3 w - -", 0, 0},
        {"4k3/8/8/8/8/8/8/2N1K3 b - -", 0, 0},
    };
    for (const Case &c : cases) {
        PositionOwner pos(c.fen);
        ASSERT_NE(pos.p, nullptr) << c.fen;
        int before = EGTBProbeSucc, score = 12345;
        EXPECT_EQ(ProbeEGTB(pos.p, &score, c.ply), 1) << c.fen;
        EXPECT_EQ(score, c.score) << c.fen;
        EXPECT_EQ(EGTBProbeSucc, before + 1);
    }
}

TEST_F(Tablebases, MateInOneAndCastlingRightsGetNoAnswer) {
    InitOutput(TableDir);
    // A mate in one is beyond what the table value can say; the search finds it at once anyway.
    const char *fens[] = {"4k3/8/4K3/8/8/8/8/R7 w - -", "4k3/8/8/8/8/8/8/R3K3 w Q -",
                          "4k3/8/8/8/8/8/8/3QK3 w - -" /* 3 men, but more than one move to mate */};
    for (int i = 0; i < 2; ++i) {
        PositionOwner pos(fens[i]);
        ASSERT_NE(pos.p, nullptr);
        int probes = EGTBProbe, hits = EGTBProbeSucc, score = 12345;
        EXPECT_EQ(ProbeEGTB(pos.p, &score, 0), 0) << fens[i];
        EXPECT_EQ(EGTBProbe, probes + 1);
        EXPECT_EQ(EGTBProbeSucc, hits);
    }
    PositionOwner pos(fens[2]);
    int score = 0;
    EXPECT_EQ(ProbeEGTB(pos.p, &score, 0), 1);
    EXPECT_GT(score, 100000);
    // Four men are more than the tables hold: not even counted as a probe.
    PositionOwner four("4k3/8/8/8/8/8/8/RR2K3 w - -");
    int probes = EGTBProbe;
    EXPECT_EQ(ProbeEGTB(four.p, &score, 0), 0);
    EXPECT_EQ(EGTBProbe, probes);
}

// A legal position of the kings and one more man, or null.
Position *RandomPosition(std::mt19937 &rng, int kind, int owner, int stm) {
    for (;;) {
        int wk = int(rng() % 64), bk = int(rng() % 64), man = int(rng() % 64);
        if (wk == bk || man == wk || man == bk) continue;
        if (kind == Pawn && (man < 8 || man >= 56)) continue;
        char board[64] = {};
        board[wk] = 'K', board[bk] = 'k';
        board[man] = owner == White ? PieceName[kind] : char(PieceName[kind] + ('a' - 'A'));
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int gap = 0;
            for (int file = 0; file < 8; ++file) {
                char c = board[rank * 8 + file];
                if (!c) {
                    ++gap;
                    continue;
                }
                if (gap) fen += char('0' + gap), gap = 0;
                fen += c;
            }
            if (gap) fen += char('0' + gap);
            if (rank) fen += '/';
        }
        fen += stm == White ? " w - -" : " b - -";
        Verbosity = 0; // the set-up reports illegal positions
        Position *p = CreatePositionFromEPD(fen.c_str());
        Verbosity = 9;
        if (p) return p;
    }
}

// Every probe agrees with the best of its successors one ply deeper: together with the terminal
// positions this pins every distance to mate, the orientation and the index to the rules.
TEST_F(Tablebases, EveryValueIsTheBestOfItsSuccessors) {
    InitOutput(TableDir);
    std::mt19937 rng(11);
    heap_t heap = AllocateHeap();
    int checked = 0, mates = 0, unknown = 0;
    for (int kind : {Pawn, Rook, Queen, Bishop, Knight})
        for (int owner : {White, Black})
            for (int n = 0; n < 120; ++n) {
                Position *p = RandomPosition(rng, kind, owner, int(rng() % 2));
                int score = 0;
                if (!ProbeEGTB(p, &score, 0)) {
                    // Only a mate in one has no answer.
                    ++unknown;
                    EXPECT_GT(LegalMoves(p, nullptr), 0);
                    FreePosition(p);
                    continue;
                }
                PushSection(heap);
                int moves = LegalMoves(p, heap);
                std::vector<move_t> list(heap->data + heap->current_section->start,
                                         heap->data + heap->current_section->end);
                PopSection(heap);
                int best = -200000;
                bool complete = true;
                for (move_t m : list) {
                    DoMove(p, m);
                    int child = 0;
                    bool bare = Popcount(p->mask[White][0] | p->mask[Black][0]) == 2;
                    if (!bare && !ProbeEGTB(p, &child, 1)) complete = false;
                    best = std::max(best, bare ? 0 : -child);
                    UndoMove(p, m);
                }
                if (moves == 0) best = InCheck(p, p->turn) ? -200000 : 0;
                if (complete) {
                    EXPECT_EQ(score, best)
                        << "kind " << kind << " owner " << owner << " turn " << int(p->turn)
                        << " pieces " << int(p->king_sq[White]) << " " << int(p->king_sq[Black]);
                    ++checked;
                    mates += score > 100000 || score < -100000;
                }
                FreePosition(p);
            }
    FreeHeap(heap);
    EXPECT_GT(checked, 800);
    EXPECT_GT(mates, 300);
    EXPECT_GT(unknown, 0);
}

TEST_F(Tablebases, DamagedFilesDoNotCrash) {
    std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    for (const char *name : Files)
        WriteFile(dir + "/" + name + ".gtb.cp4", ReadFile(TableDir + "/" + name + ".gtb.cp4"));
    std::string krk = ReadFile(TableDir + "/krk.gtb.cp4"),
                kqk = ReadFile(TableDir + "/kqk.gtb.cp4");
    std::string kpk = ReadFile(TableDir + "/kpk.gtb.cp4");
    WriteFile(dir + "/krk.gtb.cp4", krk.substr(0, 40)); // cut inside the header
    kqk[33] = char(kqk[33] ^ 0x5a);                     // block table pointing outside the file
    WriteFile(dir + "/kqk.gtb.cp4", kqk);
    std::mt19937 rng(5);
    // Compressed blocks replaced by noise behind an intact header and block table.
    size_t data_start = size_t(uint8_t(kpk[32])) | size_t(uint8_t(kpk[33])) << 8;
    ASSERT_LT(data_start, kpk.size());
    for (size_t i = data_start; i < kpk.size(); ++i)
        kpk[i] = char(rng());
    WriteFile(dir + "/kpk.gtb.cp4", kpk);
    WriteFile(dir + "/kbk.gtb.cp4",
              ReadFile(TableDir + "/kbk.gtb.cp4").substr(0, 1000)); // truncated blocks

    std::string out = InitOutput(dir);
    EXPECT_NE(out.find("Tablebase file " + dir + "/krk.gtb.cp4 is damaged and is not used.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Tablebase file " + dir + "/kqk.gtb.cp4 is damaged and is not used.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("/kbk.gtb.cp4 is damaged"), std::string::npos) << out;
    EXPECT_EQ(out.find("kpk.gtb.cp4 is damaged"), std::string::npos) << out;
    EXPECT_NE(out.find("Found 3-men endgame table bases.\n"), std::string::npos) << out;
    ASSERT_EQ(EGTBMenCount, 3);

    const char *fens[] = {"4k3/8/4K3/8/8/8/8/R7 b - -", "7k/8/8/8/8/8/8/KQ6 w - -",
                          "8/8/8/4k3/8/8/4P3/4K3 w - -", "4k3/8/8/8/8/8/8/2B1K3 w - -",
                          "4k3/8/8/8/8/8/8/2N1K3 w - -"};
    int score = 0;
    for (const char *fen : fens) {
        PositionOwner pos(fen);
        ProbeEGTB(pos.p, &score, 0); // whatever noise decodes to, it must not crash
    }
    PositionOwner rook(fens[0]), queen(fens[1]), pawn(fens[2]), knight(fens[4]);
    EXPECT_EQ(ProbeEGTB(pawn.p, &score, 0), 0); // noise does not decompress
    EXPECT_EQ(ProbeEGTB(rook.p, &score, 0), 0);
    EXPECT_EQ(ProbeEGTB(queen.p, &score, 0), 0);
    EXPECT_EQ(ProbeEGTB(knight.p, &score, 0), 1); // the sound file still answers
    EXPECT_EQ(score, 0);

    // With the check asked for, the table whose blocks are noise is dropped at once.
    TB_CRC_CHECK = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(IInitializeTb(dir.c_str()), 3);
    out = testing::internal::GetCapturedStdout();
    TB_CRC_CHECK = 0;
    EXPECT_NE(out.find("Tablebase file kpk cannot be read and is not used.\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("knk cannot be read"), std::string::npos) << out;
    int kpk_counts[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int knk_counts[10] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(IDescFindFromCounters(kpk_counts), 0);
    EXPECT_NE(IDescFindFromCounters(knk_counts), 0);
}

TEST(InitializeCounters, FillsTheSlotsOfOneKindInSquareOrder) {
    int squares[16];
    std::fill(std::begin(squares), std::end(squares), -1);
    int count = -1;
    InitializeCounters(&count, squares, 3, SetMask(h8) | SetMask(a1) | SetMask(d4));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(squares[9], a1);
    EXPECT_EQ(squares[10], d4);
    EXPECT_EQ(squares[11], h8);
    for (int i = 0; i < 16; ++i) {
        if (i >= 9 && i <= 11) continue;
        EXPECT_EQ(squares[i], -1) << i;
    }
    InitializeCounters(&count, squares, 0, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(squares[0], -1);
}

} // namespace
