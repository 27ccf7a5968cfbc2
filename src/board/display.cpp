/*
 * Draws the board as text, lists the moves played, and can end the program with both as a last
 * report. The diagram and the list go through Print, so verbosity decides what the console shows
 * while an open log gets everything. AtkSetPanic writes its own line straight to standard output,
 * then hands over to Panic, which does not return.
 */
#include "board/display.h"

#include <cstdio>
#include <cstdlib>

#include "base/print.h"
#include "board/mates.h"
#include "board/notation.h"

void ShowPosition(const Position *p) {
    static const char *const separator = "        +---+---+---+---+---+---+---+---+\n";
    Print(0, "%s", separator);
    for (int rank = 7; rank >= 0; rank--) {
        bool marker = (rank == 7 && p->turn == Black) || (rank == 0 && p->turn == White);
        Print(0, "    %c %c ", marker ? '>' : ' ', '1' + rank);
        for (int file = 0; file < 8; file++) {
            int sq = MakeSquare(file, rank);
            int cell = p->piece[sq];
            // Zero means no en-passant square, so a1 is never marked as one.
            if (p->en_passant && sq == p->en_passant)
                Print(0, "|<E>");
            else if (cell < 0)
                Print(0, "|*%c*", PieceName[-cell]);
            else
                Print(0, "| %c ", PieceName[cell]);
        }
        switch (rank) {
        // The key, the signature index and the mate threats are the engine's own figures.
        case 6:
            // The bar and the newline are printed at level 0, so the row is closed even when the
            // figure between them is hidden.
            Print(0, "|");
            Print(DebugLevel, "   Hashkey: %llx", (unsigned long long)p->hkey);
            Print(0, "\n");
            break;
        case 4:
        case 3: {
            int c = rank == 4 ? Black : White;
            char sig[6];
            // Bit i stands for piece type i + 1: a signature of 17 (bits 0 and 4) shows as
            // "P...Q".
            for (int i = 0; i < 5; i++)
                sig[i] = (p->material_signature[c] >> i) & 1 ? "PNBRQ"[i] : '.';
            sig[5] = '\0';
            Print(0, "|   %s (%5d, %5d)  %s\n", c == Black ? "Black" : "White", p->material[c],
                  p->non_pawn[c], sig);
            break;
        }
        case 1: {
            int index = p->material_signature[White] | p->material_signature[Black];
            // 32 is added when both signatures are nonzero: 17 and 1 combine to 17, which becomes
            // 49.
            if (p->material_signature[White] && p->material_signature[Black]) index += 32;
            Print(0, "|");
            Print(DebugLevel, "   Index: %d", index);
            Print(0, "\n");
            break;
        }
        case 0:
            Print(0, "|");
            Print(DebugLevel, "   MateThreat: %d %d", MateThreat(p, White) ? 1 : 0,
                  MateThreat(p, Black) ? 1 : 0);
            Print(0, "\n");
            break;
        default:
            Print(0, "|\n");
            break;
        }
        Print(0, "%s", separator);
    }
    Print(0, "          a   b   c   d   e   f   g   h\n");
}

void ShowMoveList(const Position *p) {
    // DoMove stores the move before it advances act_log, so the entry at act_log has no played
    // move yet and is left out.
    for (const GameLog *entry = p->game_log; entry < p->act_log; entry++)
        Print(0, "%s\n", IcsSan(entry->move));
}

void Panic(const Position *p) {
    // This level also makes Print flush the log after each message of the report, before the
    // abort.
    Verbosity = DebugLevel + 1; // the report needs the key and the rest
    ShowPosition(p);
    ShowMoveList(p);
    // abort runs no exit handlers and need not flush open streams.
    std::fflush(stdout);
    std::abort();
}

void AtkSetPanic(Position *p, int type, int color, int square) {
    std::printf("AtkSet(%d, %d, %d)\n", type, color, square);
    Panic(p);
}
