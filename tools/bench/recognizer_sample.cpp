// Random positions of every material the endgame recognizers answer for, with their answers and,
// for three men, the verdict of the Gaviota tables: the input of recognizer_verdicts.py, which
// asks stockfish about the others. Built and run by recognizer_check.sh.
//
//   recognizer_sample <positions per material> <seed> [tablebase directory]
//
// One line per position the recognizer answers (Useless answers are drawn again):
//   <material>;<fen>;<answer>;<score>;<win|draw|loss for the side to move, or - without a table>
// Half of the positions have the colours exchanged, so both colours are the strong side.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/notation.h"
#include "board/position.h"
#include "endgame/probe.h"
#include "endgame/recog.h"
#include "search/hashtable.h"
#include "search/start.h"

namespace {

// White's men, then Black's, each list starting with its king.
const char *const Materials[] = {"KNK",   "KBK",    "KNNK",   "KBBK", "KBNK",
                                 "KNKB",  "KBPK",   "KBPPK",  "KBKP", "KBKPP",
                                 "KBPKP", "KBPKPP", "KBPPKP", "KNKP", "KNKPP"};

const char *AnswerName(LookupResult r) {
    switch (r) {
    case ExactScore:
        return "exact";
    case LowerBound:
        return "lower";
    case UpperBound:
        return "upper";
    default:
        return "useless";
    }
}

// A random placement of the men: White's upper case, Black's lower case; pawns on ranks 2 to 7.
std::string RandomFen(const std::string &material, std::mt19937 &rng) {
    char board[64];
    for (char &c : board)
        c = 0;
    const size_t second_king = material.find('K', 1);
    for (size_t i = 0; i < material.size(); i++) {
        char piece = i < second_king ? material[i] : char(material[i] - 'A' + 'a');
        bool pawn = material[i] == 'P';
        int sq;
        do {
            sq = int(rng() % 64);
        } while (board[sq] || (pawn && (sq < 8 || sq >= 56)));
        board[sq] = piece;
    }
    char placement[72];
    PlacementText(board, placement);
    return placement + std::string(rng() % 2 ? " w - -" : " b - -");
}

// The placement mirrored top to bottom with the colours and the side to move exchanged.
std::string Exchanged(const std::string &fen) {
    const size_t blank = fen.find(' ');
    std::vector<std::string> ranks(1);
    for (size_t i = 0; i < blank; i++) {
        char c = fen[i];
        if (c == '/')
            ranks.emplace_back();
        else
            ranks.back() += char(c >= 'a' ? c - 'a' + 'A' : c >= 'A' ? c - 'A' + 'a' : c);
    }
    std::string out;
    for (size_t r = ranks.size(); r-- > 0;)
        out += ranks[r] + (r ? "/" : "");
    return out + (fen[blank + 1] == 'w' ? " b - -" : " w - -");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: recognizer_sample <positions per material> <seed> [table dir]\n");
        return 2;
    }
    const int count = atoi(argv[1]);
    std::mt19937 rng(unsigned(atoi(argv[2])));
    Verbosity = 0;                // set-up messages of rejected placements stay quiet
    InitEngine(MinimumHashBytes); // no search: the smallest tables do
    if (argc > 3) InitEGTB(argv[3]);

    for (const char *material : Materials) {
        std::set<std::string> seen;
        const int men = int(std::string(material).size());
        for (long tries = 0; int(seen.size()) < count && tries < 20000000; tries++) {
            std::string fen = RandomFen(material, rng);
            if (rng() % 2) fen = Exchanged(fen);
            if (seen.count(fen)) continue;
            Position *p = CreatePositionFromEPD(fen.c_str());
            if (!p) continue;
            int score = 0;
            const LookupResult r = ProbeRecognizer(p, &score);
            if (r == ExactScore || r == LowerBound || r == UpperBound) {
                seen.insert(fen);
                const char *verdict = "-";
                int tb = 0;
                if (men <= EGTBMenCount && ProbeEGTB(p, &tb, 0))
                    verdict = tb > 0 ? "win" : tb < 0 ? "loss" : "draw";
                printf("%s;%s;%s;%d;%s\n", material, fen.c_str(), AnswerName(r), score, verdict);
            }
            FreePosition(p);
        }
    }
    return 0;
}
