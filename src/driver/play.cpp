#include "driver/play.h"

#include "base/print.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookup.h"
#include "driver/verdicts.h"
#include "search/clock.h"
#include "search/search.h"
#include "search/search_io.h"
#include "search/thinking.h"

bool SANMoves = false;
PonderState Ponder;

namespace {

const char *ColorName(int side) {
    return side == White ? "White" : "Black";
}

// Centiseconds on the clock as whole seconds, rounded.
int Seconds(unsigned int centiseconds) {
    return static_cast<int>(centiseconds / 100.0 + 0.5);
}

// A search of a copy of p under the SearchMode in force; its expected reply becomes the
// prediction.
SearchResult SearchCopy(const Position *p) {
    Position *clone = ClonePosition(p);
    const SearchResult result = Iterate(clone);
    FreePosition(clone);
    Ponder.prediction = result.ponder;
    return result;
}

// The engine's move on the console ("Black(12): Nf3") and, under XBoard, "move g1f3" (or
// "move Nf3" with SANMoves).
void AnnounceMove(Position *p, move_t move) {
    char san[16];
    Print(0, "\033[7m%s(%d): %s\033[0m\n", ColorName(p->turn), MoveNumber(p), SAN(p, move, san));
    char coordinates[8];
    if (XBoardMode) ProtocolNoLog("move %s\n", SANMoves ? san : UciMoveText(move, coordinates));
}

// The end every move of the engine's shares, once the clock is booked: the verdicts, then the
// move announced and made (unless the engine resigned).
void PlayChoice(Position *p, const EngineChoice &choice) {
    if (EngineResigns(p, !choice.booked, choice.result.score)) return; // the game is over for it
    AnnounceMove(p, choice.result.move);
    DoMove(p, choice.result.move);
}

} // namespace

EngineChoice ChooseMove(Position *p, bool book) {
    EngineChoice choice;
    const int side = p->turn;
    if (book && p->out_of_book_cnt[side] <= 2) {
        choice.result.move = SelectBook(p);
        if (choice.result.move) {
            p->out_of_book_cnt[side] = 0;
            choice.booked = true;
            return choice;
        }
        p->out_of_book_cnt[side]++;
    }
    choice.result = SearchCopy(p);
    return choice;
}

void PlayEngineMove(Position *p, bool book) {
    SearchMode = Searching;
    const EngineChoice choice = ChooseMove(p, book);
    if (choice.booked) {
        char text[32];
        Print(1, "Book move found: %s\n", NumberedSAN(p, choice.result.move, text, sizeof text));
    } else if (!choice.result.move || SearchMode == Interrupted) {
        return;
    }
    DoTC(p, Seconds(choice.result.time));
    PlayChoice(p, choice);
}

PonderOutcome PonderOnOpponentsTime(Position *p) {
    char san[16];
    // The prediction may be left over from an earlier search (a forced move is played without
    // one): pondering on a move that leaves its king attacked would search a king capture.
    if (!PossibleMove(p, Ponder.prediction)) {
        SearchMode = Puzzling;
        Ponder.other = 0;
        Print(2, "Puzzling over a move to ponder on...\n");
        Ponder.prediction = SearchCopy(p).move;
        if (SearchMode == Interrupted) return PonderOutcome::Nothing;
        if (Ponder.other) {
            DoMove(p, Ponder.other);
            return PonderOutcome::OpponentMoved;
        }
        // A command ended the search ("force", "easy", "?"): the interface wants no thinking
        // now, and a prediction cut short is no prediction. Pondering on it anyway in force mode
        // once answered the opponent's next move unasked.
        if (AbortSearch) return PonderOutcome::Nothing;
        if (!PossibleMove(p, Ponder.prediction)) {
            Print(0, "No PB move.\n");
            return PonderOutcome::Nothing;
        }
    }
    if (!PossibleMove(p, Ponder.prediction)) return PonderOutcome::Nothing;

    Position *q = ClonePosition(p);
    Ponder.assumed = Ponder.prediction;
    Ponder.other = 0;
    Ponder.hit = false;
    Print(0, "%s(%d): %s (in Permanent Brain)\n", ColorName(p->turn), MoveNumber(p),
          SAN(p, Ponder.assumed, san));
    NumberedSAN(p, Ponder.assumed, PonderPrefix, sizeof PonderPrefix);
    DoMove(q, Ponder.assumed);

    SearchMode = Pondering;
    const EngineChoice answer = ChooseMove(q, true);
    const int engine = q->turn;
    const uint16_t book_misses = q->out_of_book_cnt[engine];
    FreePosition(q);
    PonderPrefix[0] = '\0';

    if (SearchMode == Interrupted) return PonderOutcome::Nothing;
    if (!Ponder.hit) {
        if (!Ponder.other) return PonderOutcome::Nothing;
        Print(2, "PB not Hit! Alternate move is %s\n", SAN(p, Ponder.other, san));
        DoMove(p, Ponder.other);
        return PonderOutcome::OpponentMoved;
    }

    const unsigned int elapsed = answer.result.clock_time;
    Print(2, "PB Hit! (elapsed %g secs)\n", elapsed / 100.0);
    Print(0, "%s(%d): %s\n", ColorName(p->turn), MoveNumber(p), SAN(p, Ponder.assumed, san));
    DoMove(p, Ponder.assumed);
    // The book was asked on the pondered position: its misses count as the engine's own.
    p->out_of_book_cnt[engine] = book_misses;
    DoTC(p, Seconds(elapsed));
    // The predicted move ended the game: nothing to answer.
    if (!answer.result.move || GameEnd(p)) return PonderOutcome::BothMoved;
    PlayChoice(p, answer);
    return PonderOutcome::BothMoved;
}

void AnalysePosition(Position *p) {
    SearchMode = Analyzing;
    SearchCopy(p);
}
