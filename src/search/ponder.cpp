#include "search/ponder.h"

#include "base/print.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookup.h"
#include "search/clock.h"
#include "search/search.h"
#include "search/search_io.h"

move_t PBActMove = 0;
int PBHit = 0;
move_t PBAltMove = 0;

namespace {

const char *ColorName(int side) {
    return side == White ? "White" : "Black";
}

move_t SearchClone(const Position *p) {
    Position *clone = ClonePosition(p);
    move_t move = Iterate(clone);
    FreePosition(clone);
    return move;
}

} // namespace

int PermanentBrain(Position *p) {
    char san[16];
    // The prediction may be left over from an earlier search (a forced move is played without
    // one): pondering on a move that leaves its king attacked would search a king capture.
    if (!PossibleMove(p, PBMove)) {
        SearchMode = Puzzling;
        PBAltMove = 0;
        Print(2, "Puzzling over a move to ponder on...\n");
        PBMove = SearchClone(p);
        if (SearchMode == Interrupted) return 0;
        if (PBAltMove) {
            DoMove(p, PBAltMove);
            return 1;
        }
        // A command ended the search ("force", "easy", "?"): the interface wants no thinking
        // now, and a prediction cut short is no prediction. Pondering on it anyway in force mode
        // once answered the opponent's next move unasked.
        if (AbortSearch) return 0;
        if (!PossibleMove(p, PBMove)) {
            Print(0, "No PB move.\n");
            return 0;
        }
    }
    if (!PossibleMove(p, PBMove)) return 0;

    Position *q = ClonePosition(p);
    PBActMove = PBMove;
    PBAltMove = 0;
    PBHit = 0;
    Print(0, "%s(%d): %s (in Permanent Brain)\n", ColorName(p->turn), MoveNumber(p),
          SAN(p, PBActMove, san));
    NumberedSAN(p, PBActMove, PonderPrefix, sizeof PonderPrefix);
    DoMove(q, PBActMove);

    SearchMode = Pondering;
    move_t answer = 0;
    bool booked = false;
    if (q->out_of_book_cnt[q->turn] <= 2) answer = SelectBook(q);
    if (answer)
        booked = true;
    else
        answer = Iterate(q);
    FreePosition(q);
    PonderPrefix[0] = '\0';

    if (SearchMode == Interrupted) return 0;
    if (!PBHit) {
        if (!PBAltMove) return 0;
        Print(2, "PB not Hit! Alternate move is %s\n", SAN(p, PBAltMove, san));
        DoMove(p, PBAltMove);
        return 1;
    }

    double elapsed = (CurTime - WallTimeStart) / 100.0;
    Print(2, "PB Hit! (elapsed %g secs)\n", elapsed);
    Print(0, "%s(%d): %s\n", ColorName(p->turn), MoveNumber(p), SAN(p, PBActMove, san));
    DoMove(p, PBActMove);
    DoTC(p, static_cast<int>(elapsed + 0.5));
    if (!answer || GameEnd(p)) return 2;     // the predicted move ended the game: nothing to answer
    if (EngineResigns(p, !booked)) return 2; // resigned instead of answering
    AnnounceMove(p, answer);
    DoMove(p, answer);
    return 2;
}

void AnalysisMode(Position *p) {
    SearchMode = Analyzing;
    SearchClone(p);
}
