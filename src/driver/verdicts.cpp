#include "driver/verdicts.h"

#include "base/print.h"
#include "board/position.h"

bool ResignEnabled = true;
bool Resigned = false;

namespace {

constexpr int ResignScore = -10000;   // ten pawns down
constexpr int ResignMoves = 3;        // searches in a row that say so
constexpr int DeadDrawScore = 150;    // no pawns left and the score this close to 0 ...
constexpr int DeadDrawMoves = 4;      // ... for this many searches: offer a draw
constexpr int AcceptDrawScore = -500; // an offered draw is taken half a pawn down or worse

int LostSearches = 0, DrawnSearches = 0;
int EngineScore = 0; // the last searched move's score, the engine's view
bool EngineScoreKnown = false;

bool NoPawns(const Position *p) {
    return !(p->mask[White][Pawn] | p->mask[Black][Pawn]);
}

} // namespace

void ResetGameVerdicts() {
    LostSearches = DrawnSearches = 0;
    EngineScoreKnown = false;
    Resigned = false;
}

bool EngineResigns(const Position *p, bool searched, int score) {
    if (!searched) {
        LostSearches = DrawnSearches = 0;
        return false;
    }
    EngineScore = score;
    EngineScoreKnown = true;
    LostSearches = score < ResignScore ? LostSearches + 1 : 0;
    bool drawn = NoPawns(p) && score > -DeadDrawScore && score < DeadDrawScore;
    DrawnSearches = drawn ? DrawnSearches + 1 : 0;
    if (!XBoardMode) return false;
    if (ResignEnabled && LostSearches >= ResignMoves) {
        Protocol("resign\n");
        Resigned = true;
        return true;
    }
    // Offered before the move, as the protocol asks; repeated every few moves while it lasts.
    if (DrawnSearches >= DeadDrawMoves) {
        Protocol("offer draw\n");
        DrawnSearches = 0;
    }
    return false;
}

bool EngineAcceptsDraw() {
    return EngineScoreKnown && (EngineScore <= AcceptDrawScore || DrawnSearches >= 2);
}
