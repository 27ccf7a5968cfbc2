#include "driver/commands.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/print.h"
#include "base/text.h"
#include "board/display.h"
#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/epd.h"
#include "driver/console.h"
#include "driver/level.h"
#include "driver/startup.h"
#include "driver/state_machine.h"
#include "driver/verdicts.h"
#include "driver/version.h"
#include "driver/xboard.h"
#include "search/clock.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_io.h"
#include "search/swap.h"

void NewGame(char *) {
    GetTmpFileName(AutoSaveFileName, sizeof AutoSaveFileName);
    ForceMode = false;
    Chess960 = false;
    FreePosition(CurrentPosition);
    CurrentPosition = InitialPosition();
    if (State != StateAnalyzing) State = StateInput;
    ResetTimeControl(!XBoardMode);
    SearchDepthLimit = 0; // a depth limit ("sd") holds for one game
    ForgetInterfaceLimits();
    ResetGameVerdicts();
    ClearHashTables(); // a new game learns nothing from the last one's tables
}

void NewGame960(char *args) {
    char *end = nullptr;
    const long n = args ? strtol(args, &end, 10) : long(std::random_device{}() % 960);
    while (end && (*end == ' ' || *end == '\t'))
        end++;
    if (args && (end == args || *end || n < 0 || n > 959)) {
        Print(0, "Usage: new960 [0-959]\n");
        return;
    }
    NewGame(nullptr);
    Chess960 = true;
    char rank[9], epd[96];
    Chess960Rank(int(n), rank);
    std::string black = rank;
    for (char &c : black)
        c = char(c - 'A' + 'a');
    snprintf(epd, sizeof epd, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1", black.c_str(), rank);
    FreePosition(CurrentPosition);
    CurrentPosition = CreatePositionFromEPD(epd);
    CurrentPosition->out_of_book_cnt[White] = CurrentPosition->out_of_book_cnt[Black] = 0;
    Print(0, "Chess960 start position %ld: %s\n", n, epd);
}

void Undo(char *) {
    UndoLast(CurrentPosition);
}

void Show(char *) {
    ShowPosition(CurrentPosition);
}
void ShowMoves(Position *p) {
    char san[16];
    heap_t heap = AllocateHeap();

    PushSection(heap);
    LegalMoves(p, heap);
    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        const move_t move = heap->data[i];
        Print(0, "%s ", SAN(p, move, san));
        if (IsCheckingMove(p, move)) Print(0, "(check) ");
        if (!LegalMove(p, move)) Print(0, "(rejected?!) ");
        if (move & CaptureOrEnPassant) Print(0, "(%d) ", SwapOff(p, move));
    }
    Print(0, "\n");

    // The check generator works pseudo-legally; a pinned piece's "check" is no move at all.
    PushSection(heap);
    GenChecks(p, heap);
    bool header = false;
    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        const move_t move = heap->data[i];
        if (!Playable(p, move)) continue;
        if (!header) Print(0, "Checks: ");
        header = true;
        Print(0, "%s ", SAN(p, move, san));
    }
    if (header) Print(0, "\n");

    FreeHeap(heap);
}

void MovesCmd(char *) {
    ShowMoves(CurrentPosition);
}

void SetEPD(char *args) {
    if (!args) {
        Print(0, "Usage: epd <EPD>\n");
        return;
    }
    // An illegal text has been reported by the reader; the game goes on from the old position.
    const char *operations = nullptr;
    Position *p = CreatePositionFromEPD(args, &operations);
    if (!p) return;
    ReadEpdOperations(p, operations); // only for its report of the best and avoid moves
    FreePosition(CurrentPosition);
    CurrentPosition = p;
}

// FEN text of a placement with the given side to move, castling field and move number, no
// en-passant square.
static void PlacementEPD(const int8_t cells[64], int turn, const char *castle, int move_number,
                         char *epd, size_t len) {
    size_t n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int cell = cells[MakeSquare(file, rank)];
            if (!cell) {
                empty++;
                continue;
            }
            if (empty) epd[n++] = static_cast<char>('0' + empty);
            empty = 0;
            char c = PieceName[cell > 0 ? cell : -cell];
            epd[n++] = cell > 0 ? c : static_cast<char>(c - 'A' + 'a');
        }
        if (empty) epd[n++] = static_cast<char>('0' + empty);
        if (rank) epd[n++] = '/';
    }
    snprintf(epd + n, len - n, " %c %s - 0 %d", turn == White ? 'w' : 'b', castle, move_number);
}

static void CastlingText(bool white_short, bool white_long, bool black_short, bool black_long,
                         char text[5]) {
    int c = 0;
    if (white_short) text[c++] = 'K';
    if (white_long) text[c++] = 'Q';
    if (black_short) text[c++] = 'k';
    if (black_long) text[c++] = 'q';
    if (!c) text[c++] = '-';
    text[c] = '\0';
}

void Edit(char *) {
    int8_t cells[64] = {};
    int color = White;
    char line[128];
    while (ReadLine(line, sizeof line) && line[0] != '.') {
        if (line[0] == 'c') {
            color = OPP(color);
            continue;
        }
        const char *kind = line[0] ? strchr(PieceName + 1, line[0]) : nullptr;
        if (!kind) continue;
        if (line[1] < 'a' || line[1] > 'h' || line[2] < '1' || line[2] > '8') continue;
        int type = static_cast<int>(kind - PieceName);
        cells[MakeSquare(line[1] - 'a', line[2] - '1')] =
            static_cast<int8_t>(color == White ? type : -type);
    }
    // The edited board replaces the position through the EPD reader, which checks it and starts
    // the game record there; an illegal board is reported and the old position kept.
    char castle[5], epd[128];
    bool white_king = cells[e1] == King, black_king = cells[e8] == -King;
    CastlingText(white_king && cells[h1] == Rook, white_king && cells[a1] == Rook,
                 black_king && cells[h8] == -Rook, black_king && cells[a8] == -Rook, castle);
    PlacementEPD(cells, CurrentPosition->turn, castle, MoveNumber(CurrentPosition), epd,
                 sizeof epd);
    // An interface gets no board diagram in its protocol stream.
    if (ReadEPD(CurrentPosition, epd) && !XBoardMode) ShowPosition(CurrentPosition);
}

// The interface sets the side to move with "white" and "black" (before "edit", and around "go"
// in the middle of a game). Within a game the change is recorded like a null move, so that the
// moves, undo, saving and the repetition history stay; one that goes straight back ("black" then
// "white") is taken back instead, leaving the game as it was. At the start of the record the
// set-up itself is changed.
static void SetSideToMove(int side) {
    Position *p = CurrentPosition;
    if (p->turn == side) return;
    if (p->ply > 0) {
        if ((p->act_log - 1)->move == NullMove) {
            UndoSideChange(p);
            return;
        }
        DoSideChange(p);
        if (const char *reason = IllegalPositionReason(p)) {
            Print(0, "Illegal position: %s\n", reason);
            UndoSideChange(p);
        }
        return;
    }
    char castle[9], epd[128];
    CastlingField(p, castle);
    PlacementEPD(p->piece, side, castle, MoveNumber(p), epd, sizeof epd);
    ReadEPD(CurrentPosition, epd);
}

// The engine then plays the other side, so a following "time" sets the right clock.
void White_(char *) {
    SetSideToMove(White);
    ComputerSide = Black;
}

void Black_(char *) {
    SetSideToMove(Black);
    ComputerSide = White;
}

void SetTime(char *args) {
    char *fields[3] = {nullptr, nullptr, nullptr};
    char *cursor = args;
    for (char *&field : fields)
        field = NextToken(&cursor, " \t");
    SetTimeControl(fields, XBoardMode);
}

void XboardTime(char *args) {
    if (!args) return;
    Time[ComputerSide] = atoi(args) / 100;
}

void Easy(char *) {
    EasyMode = true;
}
void Hard(char *) {
    EasyMode = false;
}
void Post(char *) {
    PostMode = true;
}
void NoPost(char *) {
    PostMode = false;
}

void Go(char *) {
    ForceMode = false;
    State = StateThinking;
}

// A search for the engine's own move stops and still plays; a pondering search just stops.
void Force(char *) {
    ForceMode = true;
    AbortSearch = 1;
}

void MoveNow(char *) {
    AbortSearch = 1;
}

void SelfPlay(char *) {
    SelfPlayMode = true;
    State = StateThinking;
}

void Analyze(char *) {
    State = StateAnalyzing;
}
void StopAnalyze(char *) {
    State = StateInput;
}

void Name(char *args) {
    if (!args) return;
    snprintf(OpponentName, sizeof OpponentName, "%s", args);
    Print(2, "Your name is %s\n", OpponentName);
}

void Quit(char *) {
    FreePosition(CurrentPosition);
    CurrentPosition = nullptr;
    Print(0, "\n\nI'll be back.\n");
    exit(0);
}

void SetXBoard(char *) {
    XBoardMode = true;
    Dialect = XBoardDialect;
    Verbosity = 1;
    // The prompt before this command is ended (an empty protocol text ends an unfinished line).
    // No features yet: they answer "protover"; an interface of the first protocol reads none.
    Protocol("%s", "");
    // The interface interrupts the engine before every opponent move.
    signal(SIGINT, SIG_IGN);
}

void Help(char *) {
    Print(
        2,
        "\nEnter a legal move (like e4, Nxd5, O-O, d1=Q+) or one of the\nfollowing commands:\n\n");
    // In alphabetical order, whatever the table's order.
    std::vector<const CommandEntry *> rows;
    for (const CommandEntry *row = Commands; row->name; row++)
        rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [](const CommandEntry *a, const CommandEntry *b) {
        return strcmp(a->name, b->name) < 0;
    });
    for (const CommandEntry *row : rows) {
        char field[17] = ". . . . . . . . ";
        size_t n = strlen(row->name);
        memcpy(field, row->name, n < 16 ? n : 16);
        Print(2, "%s%s\n", field, row->short_help ? row->short_help : "");
    }
    Print(2, "\n");
}

void Verbose(char *args) {
    if (args) {
        char *end = nullptr;
        long level = strtol(args, &end, 10);
        bool whole = end != args && end[strspn(end, " \t")] == '\0';
        if (!whole || level < 1 || level > DebugLevel + 1) {
            Print(0, "Usage: verbose [1..%d]\n", DebugLevel + 1);
            return;
        }
        Verbosity = static_cast<int>(level);
    }
    Print(0, "Verbosity %d (default %d; %d adds the search statistics and the position keys)\n",
          Verbosity, DefaultVerbosity, DebugLevel + 1);
}

void ShowWarranty(char *) {
    Print(0, "%s", WarrantyText);
}
void ShowDistribution(char *) {
    Print(0, "%s", DistributionText);
}

void HashSize(char *args) {
    if (!args) {
        Print(0, "Usage: ht <size>\n");
        return;
    }
    int64_t bytes = 0;
    if (ReadHashSize(args, &bytes)) SetHashSize(bytes);
}
