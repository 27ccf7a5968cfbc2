// Handlers of the analysis and benchmark commands: perft, make/unmake speed, the move pickers,
// the scoring configuration, the static evaluation and the choice of evaluation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/print.h"
#include "board/movegen.h"
#include "board/position.h"
#include "driver/commands.h"
#include "driver/console.h"
#include "driver/engine_options.h"
#include "driver/startup.h"
#include "driver/state_machine.h"
#include "eval/nnue.h"
#include "eval/score.h"
#include "eval/score_config.h"
#include "eval/weights.h"
#include "search/hashtable.h"
#include "search/next.h"
#include "search/search_io.h"

void Perft(char *args) {
    int depth;
    if (!args || std::sscanf(args, "%d", &depth) != 1) {
        Print(0, "Usage: perft <depth>\n");
        return;
    }
    unsigned int start = GetTime();
    // Nobody waits for the count once the input has ended.
    long long count = Perft(CurrentPosition, depth, InputAtEnd);
    if (count < 0) {
        Print(0, "Perft(%d) stopped: the input has ended\n", depth);
        return;
    }
    double secs = (GetTime() - start) / 100.0;
    Print(0, "Perft(%d): %lld terminal positions in %g secs (%g nps)\n", depth, count, secs,
          count / secs);
}

void Benchmark(char *) {
    constexpr int Pairs = 1000000;
    constexpr move_t Nf3 = 1350; // g1-f3
    Position *p = InitialPosition();
    double secs = TimeMakeUnmake(p, Nf3, Pairs);
    Print(0, "Nf3: %.2g secs, %g moves/sec\n", secs, Pairs / secs);
    FreePosition(p);
}

void TestNext(char *) {
    TestNextGenerators(CurrentPosition);
}

void Conf(char *args) {
    if (!args) {
        Print(0, "Usage: conf <filename>\n");
        return;
    }
    // The position's material sums and the stored scores were made with the old values.
    if (ReadScoringConfig(args)) {
        RecalcAttacks(CurrentPosition);
        ClearHashTables();
        if (NetworkOn())
            Print(0, "The configuration applies to the classical evaluation; the network is on.\n");
    }
}

void NnueCmd(char *args) {
    const bool on = args && strcmp(args, "on") == 0, off = args && strcmp(args, "off") == 0;
    if (!on && !off) {
        Print(0, "Usage: nnue on|off\n");
        PrintEvaluationChoice("");
        return;
    }
    ChooseNetwork(on);
    const std::string error = ApplyNetworkChoice();
    if (on && !error.empty()) Print(0, "Network %s; the evaluation is classical.\n", error.c_str());
    ClearHashTables(); // stored scores may come from another evaluation
    PrintEvaluationChoice("");
}

void MultiPVCmd(char *args) {
    if (!args) {
        Print(0, "MultiPV: %d\n", MultiPV);
        return;
    }
    if (!SetMultiPV(args)) Print(0, "Usage: multipv <1-%d>\n", MaxMultiPV);
}

namespace {

// Millipawns as pawns with two decimals.
double Pawns(int millipawns) {
    return millipawns / 1000.0;
}

void PrintRow(const char *name, int white, int black) {
    Print(0, "%-18s %8.2f %8.2f %8.2f\n", name, Pawns(white), Pawns(black), Pawns(white + black));
}

} // namespace

// Every column from White's view: Black's share enters negated, the total is their sum. The root
// set-up is the one a search from this position starts with, so the last line is its first score.
void EvalCmd(char *) {
    InitScore(CurrentPosition);
    EvalTrace t;
    TraceScoreForWhite(CurrentPosition, &t);
    Print(0, "%-18s %8s %8s %8s\n", "Term", "White", "Black", "Total");
    for (int term = 0; term < TermCount; term++)
        PrintRow(EvalTermName[term], t.term[term].white, -t.term[term].black);
    int white = 0, black = 0;
    for (const SideScores &x : t.term) {
        white += x.white;
        black -= x.black;
    }
    PrintRow("Sum", white, black);
    Print(0, "Phase: White %d, Black %d (non-pawn material in pawns), root phase %s\n", t.wphase,
          t.bphase, GamePhaseName[RootGamePhase]);
    if (t.opposite_bishops) {
        Print(0, "Scaling: opposite-coloured bishops, 4/5: %.2f -> %.2f\n", Pawns(t.sum),
              Pawns(t.sum * 4 / 5));
    }
    if (t.drawish) {
        Print(0, "Scaling: no pawns for the side ahead, %d/16: -> %.2f\n", NoPawnsScale,
              Pawns(t.raw));
    }
    if (!t.opposite_bishops && !t.drawish) Print(0, "Scaling: none\n");
    // The classical total even when the network is on: the table adds up to it.
    Print(0, "Total: %d\n",
          NetworkOn() ? QuantiseScore(t.raw) : ScorePositionForWhite(CurrentPosition));
    if (!NetworkLoaded()) return;
    const int cp = NetworkScore(CurrentPosition);
    Print(0, "Network: %d centipawns for the side to move, %.2f for White (%s)\n", cp,
          (CurrentPosition->turn == White ? cp : -cp) / 100.0, NetworkSummary().c_str());
    if (NetworkOn())
        Print(0, "Search score: %d (the network's)\n", ScorePositionForWhite(CurrentPosition));
}
