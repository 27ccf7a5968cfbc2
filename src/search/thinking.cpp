/*
 * Formats a search's depth, score, time, nodes and moves as one text line and sends it through
 * ProtocolNoLog. PostLine scales its score with XBoardScore, while UciInfo joins the texts of
 * UciScoreText and UciMoveText with the HashFull figure. The UCI text helpers return the caller's
 * buffer, so they can be called inside an snprintf argument list.
 */
#include "search/thinking.h"

#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "board/inline.h"
#include "board/notation.h"
#include "search/hashtable.h"
#include "search/search.h"

namespace {

constexpr int PostLineWidth = 80;

// Moves to mate from a mate score: a win Infinity - n (n plies) is a mate in (n + 1) / 2 moves,
// a loss n - Infinity a mate against in n / 2 moves.
int MateMoves(int score) {
    // Neither branch gives a negative count, so callers add the minus: Infinity - 3 gives (3 + 1)
    // / 2 = 2, and 4 - Infinity gives 4 / 2 = 2.
    return score > 0 ? (Infinity - score + 1) / 2 : (Infinity + score) / 2;
}

char *PutSquare(char *s, int square) {
    *s++ = static_cast<char>('a' + (square & 7));
    *s++ = static_cast<char>('1' + (square >> 3));
    return s;
}

} // namespace

int XBoardScore(int score) {
    if (score > MateBound) return 100000 + MateMoves(score);
    if (score < -MateBound) return -100000 - MateMoves(score);
    return score / 10;
}

char *UciScoreText(int score, char *buffer, size_t len) {
    if (score > MateBound)
        snprintf(buffer, len, "mate %d", MateMoves(score));
    else if (score < -MateBound)
        snprintf(buffer, len, "mate -%d", MateMoves(score));
    else
        snprintf(buffer, len, "cp %d", score / 10);
    return buffer;
}

char *UciMoveText(move_t move, char *buffer) {
    char *s = PutSquare(buffer, MoveFrom(move));
    s = PutSquare(s, CoordinateTarget(move));
    // The piece type indexes the string, whose two blanks fill 0 and 1; with this letter and the
    // terminator the buffer needs six bytes.
    if (const int promo = PromoType(move)) *s++ = "  nbrq"[promo];
    *s = '\0';
    return buffer;
}

int HashFull() {
    if (!TranspositionTable || HT_Size == 0) return 0;
    unsigned int sample = HT_Size < 1000 ? HT_Size : 1000;
    unsigned int used = 0;
    for (unsigned int i = 0; i < sample; i++) {
        // Search threads may be writing the entry.
        const uint16_t flags = __atomic_load_n(&TranspositionTable[i].flags, __ATOMIC_RELAXED);
        // Zero flags count as an empty slot, and entries of other generations are left out.
        if (flags && (flags & HTGenerationMask) == HTGeneration) used++;
    }
    return static_cast<int>(used * 1000 / sample);
}

void PostLine(int depth, int score, unsigned int time, uint32_t nodes, const char *text,
              char mark) {
    char cut[2048];
    snprintf(cut, sizeof cut, "%s", text);
    if (strlen(cut) > PostLineWidth) {
        // Cut at a blank that follows a move, never between a move number and its move.
        int pos = PostLineWidth;
        // Starting at index 80 keeps 80 characters when a blank follows them; the blank inside
        // "12. e4" is passed over because a dot precedes it.
        while (pos >= 2 && !(cut[pos] == ' ' && cut[pos - 1] != '.'))
            pos--;
        cut[pos >= 2 ? pos : 1] = '\0';
    }
    if (mark)
        ProtocolNoLog("%d %d %u %u %s%c\n", depth, XBoardScore(score), time, nodes, cut, mark);
    else
        ProtocolNoLog("%d %d %u %u %s\n", depth, XBoardScore(score), time, nodes, cut);
}

void UciInfo(int depth, int seldepth, int score, ScoreBound bound, unsigned int time,
             uint32_t nodes, const move_t *pv, int pv_len, int multipv) {
    char line[4096], text[24], number[24] = "";
    unsigned long ms = static_cast<unsigned long>(time) * 10;
    // Time comes in hundredths of a second: 20 is 200 ms, so 5000 nodes give 25000 nps; zero time
    // gives 0 and avoids the division.
    unsigned long nps = ms ? static_cast<unsigned long>(nodes) * 1000 / ms : 0;
    if (multipv > 0) snprintf(number, sizeof number, " multipv %d", multipv);
    int n = snprintf(line, sizeof line,
                     "info depth %d seldepth %d%s score %s%s nodes %u nps %lu "
                     "time %lu hashfull %d",
                     depth, seldepth < depth ? depth : seldepth, number,
                     UciScoreText(score, text, sizeof text),
                     bound == LowerScoreBound   ? " lowerbound"
                     : bound == UpperScoreBound ? " upperbound"
                                                : "",
                     nodes, nps, ms, HashFull());
    if (pv_len > 0 && n > 0 && n < static_cast<int>(sizeof line))
        n += snprintf(line + n, sizeof line - n, " pv");
    // A move needs at most seven bytes with its blank and terminator, so a long variation ends at
    // a whole move.
    for (int i = 0; i < pv_len && n > 0 && n + 8 < static_cast<int>(sizeof line); i++)
        n += snprintf(line + n, sizeof line - n, " %s", UciMoveText(pv[i], text));
    ProtocolNoLog("%s\n", line);
}
