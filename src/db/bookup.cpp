#include "db/bookup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/print.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/heap.h"
#include "board/inline.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/random.h"
#include "db/bookcheck.h"
#include "db/eco.h"
#include "db/input_file.h"
#include "db/pgn.h"
#include "db/polyglot.h"
#include "db/tree.h"

TreeNode *BookDB = nullptr;

namespace {

constexpr char BookFileName[] = "Book.db";
constexpr char FlatBookFileName[] = "Book2.db";
constexpr size_t BookEntrySize = 20;
// Positions kept past the last classified one of a game.
constexpr int MaxPliesAfterEco = 20;
constexpr unsigned DefaultElo = 2000;

bool error_printed = false;
bool damage_printed = false;
bool book_damaged = false; // the book in memory is what could be read of a damaged file

const RecordShape BookShape = {sizeof(KeyBytes), BookEntrySize, BookEntrySize};

void EncodeEntry(const BookEntry &e, unsigned char out[BookEntrySize]) {
    PutLe32(out, e.win);
    PutLe32(out + 4, e.loss);
    PutLe32(out + 8, e.draw);
    PutLe32(out + 12, e.sum_elo);
    PutLe32(out + 16, e.n_elo);
}

bool DecodeEntry(const TreeNode *node, BookEntry *e) {
    if (!node || node->value_len != BookEntrySize) return false;
    const unsigned char *v = node->value_data;
    *e = {GetLe32(v), GetLe32(v + 4), GetLe32(v + 8), GetLe32(v + 12), GetLe32(v + 16)};
    return true;
}

// Summed wide so that a damaged file cannot wrap a count around to zero.
inline uint64_t Count(const BookEntry &e) {
    return uint64_t(e.win) + e.loss + e.draw;
}

// The ECO test of every position of a build: the database is indexed once it is loaded (the
// first IsEcoPosition loads it or reports that it is missing, as every later one would).
class EcoTest {
  public:
    bool operator()(hash_t key) {
        if (indexed_) return index_.Find(key) != nullptr;
        bool found = IsEcoPosition(key);
        if (EcoDB) {
            index_ = TreeIndex(EcoDB);
            indexed_ = true;
        }
        return found;
    }

  private:
    TreeIndex index_;
    bool indexed_ = false;
};

void PutBookEntry(TreeNode **tree, TreeIndex *index, const Position *p, int value,
                  const PGNHeader &header) {
    // The statistics belong to the side that just moved.
    bool white_moved = p->turn == Black;
    int outcome = white_moved ? value : -value;
    int elo = white_moved ? header.white_elo : header.black_elo;
    KeyBytes key(p->hkey);
    BookEntry e{};
    TreeNode *node = index->Find(p->hkey);
    if (!node && (node = FindNode(*tree, key.bytes, sizeof key.bytes)))
        index->Insert(p->hkey, node);
    DecodeEntry(node, &e);
    if (outcome > 0)
        e.win++;
    else if (outcome < 0)
        e.loss++;
    else
        e.draw++;
    if (elo > 0) {
        e.sum_elo += unsigned(elo);
        e.n_elo++;
    }
    unsigned char bytes[BookEntrySize];
    EncodeEntry(e, bytes);
    // A known position keeps its node: rewriting the value in place spares a second descent.
    if (node && node->value_len == sizeof bytes) {
        memcpy(node->value_data, bytes, sizeof bytes);
        return;
    }
    *tree = AddNode(*tree, key.bytes, sizeof key.bytes, bytes, sizeof bytes);
    // Nodes never move when the tree rebalances, so the new one can be indexed.
    if (!node) index->Insert(p->hkey, FindNode(*tree, key.bytes, sizeof key.bytes));
}

bool GameValue(const char *result, int *value) {
    if (!strcmp(result, "1-0"))
        *value = 1;
    else if (!strcmp(result, "0-1"))
        *value = -1;
    else if (!strcmp(result, "1/2-1/2"))
        *value = 0;
    else
        return false;
    return true;
}

// Games read from a file: counted (the progress dots and total), added (a position of theirs
// went into the book) and skipped (no result, or not from the initial position).
struct GameCount {
    int counted = 0;
    int added = 0;
    int skipped = 0;
};

GameCount BuildFromFile(FILE *fin, TreeNode **tree);

BookupResult BookupInternal(const char *file_name, int verbosity, bool add_to_current) {
    BookupResult result{};
    FILE *fin = OpenInputFile(file_name);
    if (!fin) return result;
    // Without the classification every game after the first twenty positions would be lost,
    // and each move read would report the missing file.
    if (!EcoDatabaseReady()) {
        fclose(fin);
        Print(0, "Can't build a book without the ECO database Eco.db; the book is unchanged.\n");
        return result;
    }
    Print(verbosity, "   Parsing PGN file %s. '.'= 100 Games\n", file_name);
    TreeNode *tree = nullptr;
    if (add_to_current) {
        if (!BookDB) OpenBookFile(&BookDB);
        // What could be read of a damaged book must not replace it: the games wait.
        if (book_damaged) {
            fclose(fin);
            Print(0,
                  "%s is damaged: the games of %s are not learnt and the file stays for the "
                  "next start (bookup builds a new book)\n",
                  BookFileName, file_name);
            return result;
        }
        tree = BookDB;
        BookDB = nullptr;
    }
    ResetPGNReader();
    GameCount games = BuildFromFile(fin, &tree);
    ResetPGNReader();
    fclose(fin);
    Print(verbosity, "(%d)\n", games.counted);
    result.added = games.added;
    result.skipped = games.skipped;

    // Nothing to add: the book stays as it is, in memory and on the disk (copying it into the
    // working directory would only hide later versions of the shipped book).
    if (games.added == 0) {
        if (add_to_current)
            BookDB = tree;
        else
            Print(0, "No games found in %s\n", file_name);
        result.written = true;
        return result;
    }
    result.written = WriteDatabaseFile(tree, BookFileName);
    if (!result.written) Print(0, "Can't write database: %s\n", strerror(errno));
    if (add_to_current) {
        BookDB = tree; // the book in use now holds the games, written or not
    } else {
        FreeNode(tree);
        if (result.written) CloseBook(); // the next access reads the new file
    }
    return result;
}

GameCount BuildFromFile(FILE *fin, TreeNode **tree) {
    GameCount count;
    int afterEco = 0; // runs on from one game into the next
    heap_t heap = AllocateHeap();
    TreeIndex index;
    EcoTest isEco;
    PGNHeader header;
    while (ScanHeader(fin, &header) == 0) {
        int value;
        // Only games from the initial position describe the book's positions.
        if (!GameValue(header.result, &value) || header.fen[0]) {
            count.skipped++;
            continue;
        }
        Position *p = InitialPosition();
        bool stored = false;
        char move_text[11];
        while (ScanMove(fin, move_text, sizeof move_text) == 0) {
            move_t move = ParseSanWithHeap(p, move_text, heap);
            if (!move) continue;
            DoMove(p, move);
            if (isEco(p->hkey))
                afterEco = 0;
            else if (++afterEco > MaxPliesAfterEco)
                continue;
            PutBookEntry(tree, &index, p, value, header);
            stored = true;
        }
        FreePosition(p);
        if (stored) count.added++;
        int games = ++count.counted;
        if (games % 100 == 0) Print(0, ".");
        if (games % 7000 == 0) Print(0, "(%d)\n", games);
    }
    FreeHeap(heap);
    return count;
}

void FlattenInto(const TreeNode *node, int threshold, TreeNode **out, int *read, int *written) {
    if (!node) return;
    BookEntry e;
    (*read)++;
    if (DecodeEntry(node, &e)) {
        if (Count(e) > uint64_t(threshold)) {
            *out = AddNode(*out, node->key_data, node->key_len, node->value_data, node->value_len);
            (*written)++;
        }
    }
    FlattenInto(node->left_child, threshold, out, read, written);
    FlattenInto(node->right_child, threshold, out, read, written);
}

// Candidates, sorted and weighed: the common first steps of choosing and listing.
int RankedCandidates(Position *p, move_t *moves, BookQuery *entries, double *props) {
    int cnt = GetAllBookMoves(p, moves, entries);
    SortBook(cnt, moves, entries);
    CalculatePropabilities(cnt, entries, props);
    return cnt;
}

} // namespace

void OpenBookFile(TreeNode **db) {
    book_damaged = false;
    FILE *f = OpenDatabaseFile(BookFileName);
    if (!f) {
        if (!error_printed) PrintMissingDatabase(errno);
        error_printed = true;
        return;
    }
    *db = LoadDatabaseFile(f, BookFileName, BookShape, &damage_printed, &book_damaged);
    fclose(f);
}

void CloseBook() {
    FreeNode(BookDB);
    BookDB = nullptr;
    damage_printed = false; // the next file read may be another one
    book_damaged = false;
}

bool GetBookEntry(hash_t hk, BookEntry *entry) {
    if (!BookDB) OpenBookFile(&BookDB);
    KeyBytes key(hk);
    return DecodeEntry(FindNode(BookDB, key.bytes, sizeof key.bytes), entry);
}

int GetAllBookMoves(Position *p, move_t *book_moves, BookQuery *entries) {
    if (!BookDB) OpenBookFile(&BookDB);
    return GetBookMovesFrom(BookDB, true, p, book_moves, entries);
}

namespace {

// The end of a candidate made on p: its learning and refutation marks read, the move unmade and
// kept (as entry cnt) when the book holds the position it led to; the new count.
int KeepIfInBook(Position *p, move_t move, bool found, BookQuery *q, bool with_learning,
                 move_t *book_moves, BookQuery *entries, int cnt) {
    if (found && with_learning && !GetLearnEntry(p->hkey, &q->le)) q->le = {};
    q->refuted = found && IsRefutedBookMove(p->hkey);
    UndoMove(p, move);
    if (!found || cnt >= MaxBookMoves) return cnt;
    book_moves[cnt] = move;
    entries[cnt] = *q;
    return cnt + 1;
}

// Candidates of p in generation order: the moves into a position the book holds (found by
// in_book, which decodes its entry).
template <typename Lookup>
int CandidatesOf(Lookup in_book, bool with_learning, Position *p, move_t *book_moves,
                 BookQuery *entries) {
    heap_t heap = AllocateHeap();
    LegalMoves(p, heap);
    int cnt = 0;
    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        move_t move = heap->data[i];
        DoMove(p, move);
        if (Repeated(p, 0)) {
            UndoMove(p, move);
            continue;
        }
        BookQuery q{};
        const bool found = in_book(p->hkey, &q.be);
        cnt = KeepIfInBook(p, move, found, &q, with_learning, book_moves, entries, cnt);
    }
    FreeHeap(heap);
    return cnt;
}

} // namespace

int GetBookMovesFrom(const TreeNode *book, bool with_learning, Position *p, move_t *book_moves,
                     BookQuery *entries) {
    auto in_book = [book](hash_t key, BookEntry *e) {
        KeyBytes bytes(key);
        return DecodeEntry(FindNode(book, bytes.bytes, sizeof bytes.bytes), e);
    };
    return CandidatesOf(in_book, with_learning, p, book_moves, entries);
}

hash_t KeyAfterPlainMove(const Position *p, move_t move) {
    const int c = p->turn, o = c ^ 1, from = MoveFrom(move), to = MoveTo(move);
    const int t = TypeOf(p->piece[from]);
    if (move & (CastleMoves | EnPassantMove) || (t == Rook && p->castle)) return 0;
    hash_t key = p->hkey ^ STMKey;
    if (move & CaptureMove) {
        const int u = TypeOf(p->piece[to]);
        if (u == Rook && p->castle) return 0;
        key ^= HashKeys[o][u][to];
    }
    const int n = PromoType(move) ? PromoType(move) : t;
    key ^= HashKeys[c][t][from] ^ HashKeys[c][n][to];
    // A king move gives up both of its side's rights, wherever its rooks stand.
    if (t == King) {
        const int rights = p->castle & ~(CastleMask[c][0] | CastleMask[c][1]);
        if (rights != p->castle) key ^= HashKeysCastle[p->castle] ^ HashKeysCastle[rights];
    }
    // A double step sets its square when a pawn beside it could take en passant.
    int ep = 0;
    if (move & DoubleStepMove) {
        const int file = SquareFile(to);
        const BitBoard beside =
            (file > 0 ? SetMask(to - 1) : BitBoard(0)) | (file < 7 ? SetMask(to + 1) : BitBoard(0));
        if (p->mask[o][Pawn] & beside) ep = to ^ 8;
    }
    if (ep != p->en_passant) key ^= HashKeysEP[p->en_passant] ^ HashKeysEP[ep];
    return key;
}

int GetBookMovesFrom(const TreeIndex &book, bool with_learning, Position *p, move_t *book_moves,
                     BookQuery *entries) {
    // The candidates of LegalMoves in its order, captures by target square first; most lead
    // nowhere in the book, which their key tells without making them or testing their legality.
    heap_t heap = AllocateHeap();
    for (BitBoard set = p->mask[p->turn ^ 1][0]; set;)
        GenTo(p, PopForSide(&set, p->turn), heap);
    for (BitBoard set = p->mask[p->turn][0]; set;)
        GenFrom(p, PopForSide(&set, p->turn), heap);
    GenEnpas(p, heap);
    int cnt = 0;
    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        const move_t move = heap->data[i];
        const hash_t key = KeyAfterPlainMove(p, move);
        if (key && !book.Find(key)) continue;
        if ((move & CastleMoves) && !MayCastle(p, move)) continue;
        DoMove(p, move);
        if (!KingSafeAfterMove(p)) {
            UndoMove(p, move);
            continue;
        }
        BookQuery q{};
        const bool found = !Repeated(p, 0) && DecodeEntry(book.Find(p->hkey), &q.be);
        cnt = KeepIfInBook(p, move, found, &q, with_learning, book_moves, entries, cnt);
    }
    FreeHeap(heap);
    return cnt;
}

void SortBook(int cnt, move_t *mvs, BookQuery *entries) {
    for (int pass = 0; pass < cnt - 1; pass++) {
        for (int i = 0; i < cnt - 1 - pass; i++) {
            if (int64_t(Count(entries[i].be)) < int64_t(Count(entries[i + 1].be))) {
                std::swap(mvs[i], mvs[i + 1]);
                std::swap(entries[i], entries[i + 1]);
            }
        }
    }
}

void CalculatePropabilities(int cnt, const BookQuery *entries, double *props) {
    uint64_t total = 0;
    for (int i = 0; i < cnt; i++)
        total += Count(entries[i].be);
    uint64_t limit = total / 16;
    double sum = 0;
    for (int i = 0; i < cnt; i++) {
        const BookEntry &be = entries[i].be;
        double weight = 0;
        if (Count(be) > limit && be.win > 0 && !(entries[i].le.flags & BadMove) &&
            !entries[i].refuted) {
            unsigned avelo = be.n_elo ? be.sum_elo / be.n_elo : DefaultElo;
            weight = (2.0 * be.win + be.draw) * avelo;
            if (entries[i].le.flags & GoodMove) weight *= 2;
        }
        props[i] = weight;
        sum += weight;
    }
    if (sum != 0)
        for (int i = 0; i < cnt; i++)
            props[i] /= sum;
}

move_t SelectBook(Position *p) {
    double r = Random();
    move_t moves[MaxBookMoves];
    BookQuery entries[MaxBookMoves];
    double props[MaxBookMoves];
    int cnt = RankedCandidates(p, moves, entries, props);
    for (int i = 0; i < cnt; i++) {
        if (props[i] <= 0) continue;
        r -= props[i];
        if (r <= 0) return moves[i];
    }
    // Velk's own book first; a Polyglot book, when one is set, where it has nothing to offer.
    return SelectPolyglot(p);
}

void QueryBook(Position *p) {
    move_t moves[MaxBookMoves];
    BookQuery entries[MaxBookMoves];
    double props[MaxBookMoves];
    int cnt = RankedCandidates(p, moves, entries, props);
    Print(0, "\tmove    count  win loss draw av. elo prop\n");
    for (int i = 0; i < cnt; i++) {
        const BookEntry &be = entries[i].be;
        uint64_t count = Count(be);
        char mark = (entries[i].le.flags & BadMove)    ? '?'
                    : entries[i].refuted               ? 'x'
                    : (entries[i].le.flags & GoodMove) ? '!'
                                                       : ' ';
        // A damaged file may hold an entry of no games at all.
        auto percent = [count](uint32_t n) { return count ? int(n * uint64_t(100) / count) : 0; };
        char san[16];
        SAN(p, moves[i], san);
        Print(0, "\t%5s%c %6d %3d%% %3d%% %3d%% %5d %3.f\n", san, mark, int(count), percent(be.win),
              percent(be.loss), percent(be.draw), int(be.n_elo ? be.sum_elo / be.n_elo : 0),
              props[i] * 100);
    }
    Print(0, "\n");
    QueryPolyglot(p);
}

TreeNode *BuildBookTree(const char *file_name, int *games) {
    *games = -1;
    FILE *fin = OpenInputFile(file_name);
    if (!fin) return nullptr;
    if (!EcoDatabaseReady()) {
        fclose(fin);
        Print(0, "Can't build a book without the ECO database Eco.db.\n");
        return nullptr;
    }
    Print(0, "   Parsing PGN file %s. '.'= 100 Games\n", file_name);
    TreeNode *tree = nullptr;
    ResetPGNReader();
    GameCount count = BuildFromFile(fin, &tree);
    ResetPGNReader();
    fclose(fin);
    Print(0, "(%d)\n", count.counted);
    if (count.added == 0) Print(0, "No games found in %s\n", file_name);
    *games = count.added;
    return tree;
}

void Bookup(const char *file_name) {
    BookupInternal(file_name, 0, false);
}

BookupResult BookupQuiet(const char *file_name) {
    return BookupInternal(file_name, 9, true);
}

void FlattenBook(int threshold) {
    if (!BookDB) OpenBookFile(&BookDB);
    if (!BookDB) return;
    TreeNode *flat = nullptr;
    int read = 0, written = 0;
    FlattenInto(BookDB, threshold, &flat, &read, &written);
    PrintNoLog(0, "Read %d entries, wrote %d entries\n", read, written);
    if (!WriteDatabaseFile(flat, FlatBookFileName))
        Print(0, "Can't write database: %s\n", strerror(errno));
    FreeNode(flat);
}
