/*
 * Looks up moves in a sorted Polyglot book straight from disk and turns a book tree into entries
 * of that format. SetPolyglotBook checks a file and keeps it open in BookFile; GetPolyglotMoves
 * then hashes the position, finds the key's first entry by binary search and maps the entries from
 * there on to legal moves. SelectPolyglot and QueryPolyglot work on that list. In the other
 * direction PolyglotEntriesFromBook walks the tree from the initial position, and
 * WritePolyglotBook sorts the result and writes it. The open book is state shared by the whole
 * file, and lookups move its stream position.
 */
#include "db/polyglot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/print.h"
#include "base/replace_file.h"
#include "board/domove.h"
#include "board/heap.h"
#include "board/inline.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/random.h"
#include "db/bookup.h"
#include "db/input_file.h"
#include "db/polyglot_random.h"
#include "db/tree.h"

namespace {

// Null means that no book is in use; BookPath and BookEntries are set together with it.
FILE *BookFile = nullptr;
char BookPath[1024];
// Whole entries in the file, a cut last one not counted; it is the upper bound of the binary
// search.
long BookEntries = 0;

// The format's piece kinds: black pawn 0, white pawn 1, black knight 2, ... white king 11.
inline int PolyglotKind(int piece) {
    // Pieces are signed, white positive: 1 gives 1, -1 gives 0, 6 gives 11 and -6 gives 10. An
    // empty square would give -2, so PolyglotKey skips those first.
    return piece > 0 ? 2 * (piece - 1) + 1 : 2 * (-piece - 1);
}

bool EnPassantCounts(const Position *p) {
    int ep = p->en_passant;
    // Zero serves as "none", as square 0 can't be an en-passant target.
    if (!ep) return false;
    // The pawn that made the double step stands one rank behind the target square.
    int pawn_sq = p->turn == White ? ep - 8 : ep + 8;
    int own_pawn = p->turn == White ? Pawn : -Pawn;
    // The file tests stop the neighbour squares from wrapping to another rank. With White to move
    // and target 44 (e6), the pawn stands on 36 and the squares looked at are 35 and 37.
    int file = SquareFile(pawn_sq);
    return (file > 0 && p->piece[pawn_sq - 1] == own_pawn) ||
           (file < 7 && p->piece[pawn_sq + 1] == own_pawn);
}

bool ReadEntry(long index, PolyglotEntry *e) {
    unsigned char bytes[PolyglotEntrySize];
    // Seeking on each call makes the result independent of whatever was read before. On failure *e
    // is left as it was.
    if (fseek(BookFile, index * long(PolyglotEntrySize), SEEK_SET) != 0) return false;
    if (fread(bytes, 1, sizeof bytes, BookFile) != sizeof bytes) return false;
    *e = DecodePolyglotEntry(bytes);
    return true;
}

// Index of the first entry whose key is not below key (BookEntries when none).
long FirstEntryOf(uint64_t key) {
    // Entries below lo have smaller keys, entries from hi on have keys not below key. This holds
    // only for a sorted file, which SetPolyglotBook checks before it accepts one.
    long lo = 0, hi = BookEntries;
    while (lo < hi) {
        long mid = lo + (hi - lo) / 2;
        PolyglotEntry e;
        // A read failure looks like an absent key, so the caller's loop over entries doesn't
        // start.
        if (!ReadEntry(mid, &e)) return BookEntries;
        if (e.key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void ExportPosition(const TreeIndex &book, Position *p, std::unordered_set<hash_t> &seen,
                    std::vector<PolyglotEntry> &out) {
    // A position reached by several move orders is exported once, and this also ends the recursion
    // when moves lead back to an earlier position.
    if (!seen.insert(p->hkey).second) return;
    move_t moves[MaxBookMoves];
    BookQuery entries[MaxBookMoves];
    double props[MaxBookMoves];
    int cnt = GetBookMovesFrom(book, false, p, moves, entries);
    SortBook(cnt, moves, entries);
    CalculatePropabilities(cnt, entries, props);
    uint64_t key = PolyglotKey(p);
    for (int i = 0; i < cnt; i++) {
        if (props[i] <= 0) continue;
        // A probability of 0.25 gives 16383.75, rounded to 16384. One that rounds to 0 is raised
        // to 1, since SelectPolyglot passes over moves of weight 0.
        long weight = std::lround(props[i] * 65535);
        out.push_back({key, PolyglotMove(moves[i]), uint16_t(weight < 1 ? 1 : weight), 0});
    }
    // This walks all moves, also those that got no entry above. Each UndoMove must match its
    // DoMove, as the one position object serves the whole recursion.
    for (int i = 0; i < cnt; i++) {
        DoMove(p, moves[i]);
        ExportPosition(book, p, seen, out);
        UndoMove(p, moves[i]);
    }
}

} // namespace

uint64_t PolyglotKey(const Position *p) {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; sq++)
        if (p->piece[sq])
            key ^= PolyglotRandom64[PolyglotPieceBase + 64 * PolyglotKind(p->piece[sq]) + sq];
    // The order matters: element i picks random number PolyglotCastleBase + i, so exchanging two
    // elements would change the keys.
    const int castle_bits[4] = {CastleMask[White][0], CastleMask[White][1], CastleMask[Black][0],
                                CastleMask[Black][1]};
    for (int i = 0; i < 4; i++)
        if (p->castle & castle_bits[i]) key ^= PolyglotRandom64[PolyglotCastleBase + i];
    if (EnPassantCounts(p))
        key ^= PolyglotRandom64[PolyglotEnPassantBase + SquareFile(p->en_passant)];
    // The format adds the turn number for White, not for Black.
    if (p->turn == White) key ^= PolyglotRandom64[PolyglotTurnIndex];
    return key;
}

// Castling is rewritten to the rook's square: e1 to g1 has from 4 and becomes to 7, so the code is
// 7 | 4 << 6 = 263. A queen promotion from e7 to e8 gives 60 | 52 << 6 | 4 << 12 = 19772.
uint16_t PolyglotMove(move_t move) {
    int from = MoveFrom(move), to = MoveTo(move);
    if (move & ShortCastleMove)
        to = from + 3;
    else if (move & LongCastleMove)
        to = from - 4;
    int promo = PromoType(move);
    return uint16_t(to | from << 6 | (promo ? promo - 1 : 0) << 12);
}

// Encodes each legal move and compares, rather than decoding the 16 bits, so the result carries
// the flags of this program's own move code and is legal in p.
move_t FromPolyglotMove(Position *p, uint16_t move) {
    heap_t heap = AllocateHeap();
    LegalMoves(p, heap);
    move_t found = 0;
    for (unsigned i = heap->current_section->start; i < heap->current_section->end; i++) {
        move_t m = heap->data[i];
        // Some writers give castling as the king's two-square step.
        bool plain_castle = (m & CastleMoves) && (MoveTo(m) | MoveFrom(m) << 6) == move;
        // White's short castling matches as 263 (king takes rook) and also as 262 (king from 4 to
        // 6).
        if (PolyglotMove(m) == move || plain_castle) {
            found = m;
            // Leaves the loop instead of returning, so that the heap is freed below.
            break;
        }
    }
    FreeHeap(heap);
    return found;
}

// Shifts put the highest byte first whatever the byte order of the machine; DecodePolyglotEntry is
// the exact inverse.
void EncodePolyglotEntry(const PolyglotEntry &e, unsigned char out[PolyglotEntrySize]) {
    for (int i = 0; i < 8; i++)
        out[i] = static_cast<unsigned char>(e.key >> (56 - 8 * i));
    out[8] = static_cast<unsigned char>(e.move >> 8);
    out[9] = static_cast<unsigned char>(e.move);
    out[10] = static_cast<unsigned char>(e.weight >> 8);
    out[11] = static_cast<unsigned char>(e.weight);
    for (int i = 0; i < 4; i++)
        out[12 + i] = static_cast<unsigned char>(e.learn >> (24 - 8 * i));
}

PolyglotEntry DecodePolyglotEntry(const unsigned char in[PolyglotEntrySize]) {
    // The fields must start at zero, because key and learn are built up by shifting.
    PolyglotEntry e{};
    for (int i = 0; i < 8; i++)
        e.key = e.key << 8 | in[i];
    e.move = uint16_t(in[8] << 8 | in[9]);
    e.weight = uint16_t(in[10] << 8 | in[11]);
    for (int i = 12; i < 16; i++)
        e.learn = e.learn << 8 | in[i];
    return e;
}

namespace {

// A sound book holds whole entries sorted by key (the lookup depends on it) with promotion codes
// the format knows. Returns the index of the first entry that breaks this, or -1.
long FirstBadEntry(FILE *f, long entries) {
    // A failed seek is reported as damage at entry 0.
    if (fseek(f, 0, SEEK_SET) != 0) return 0;
    uint64_t last = 0;
    unsigned char bytes[PolyglotEntrySize];
    for (long i = 0; i < entries; i++) {
        if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes) return i;
        PolyglotEntry e = DecodePolyglotEntry(bytes);
        // Equal keys are in order, as a position with several moves has several entries. The shift
        // leaves the top four bits, so the codes 5 to 15 are refused.
        if (e.key < last || (e.move >> 12) > 4) return i;
        last = e.key;
    }
    return -1;
}

} // namespace

bool SetPolyglotBook(const char *path) {
    // The old book goes first, so any failure below leaves no book in use.
    if (BookFile) fclose(BookFile);
    BookFile = nullptr;
    BookEntries = 0;
    BookPath[0] = '\0';
    if (!path || !*path || strcmp(path, "off") == 0) return true;
    FILE *f = OpenInputFileQuietly(path, "rb");
    if (!f) {
        Print(0, "Can't open Polyglot book %s: %s\n", path, strerror(errno));
        return false;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // The cast keeps the comparison signed; the size of -1 left by a failed seek would otherwise
    // count as huge.
    if (size < long(PolyglotEntrySize)) {
        Print(0, "Not a Polyglot book: %s\n", path);
        fclose(f);
        return false;
    }
    // The division drops a cut last entry: 1000 bytes give 62 entries and 8 bytes over, which are
    // reported below.
    long entries = size / long(PolyglotEntrySize);
    long bad = FirstBadEntry(f, entries);
    if (bad >= 0) {
        Print(0,
              "Polyglot book %s is damaged: entry %ld of %ld is out of order or unreadable; the "
              "book is not used\n",
              path, bad + 1, entries);
        fclose(f);
        return false;
    }
    if (size % long(PolyglotEntrySize))
        Print(0,
              "Polyglot book %s is damaged: its last %ld bytes are no whole entry and are "
              "ignored\n",
              path, size % long(PolyglotEntrySize));
    // Set after all checks have passed, so lookups never see a file that was refused.
    BookFile = f;
    BookEntries = entries;
    snprintf(BookPath, sizeof BookPath, "%s", path);
    return true;
}

const char *PolyglotBookPath() {
    return BookFile ? BookPath : nullptr;
}

// out must have room for MaxPolyglotMoves candidates.
int GetPolyglotMoves(Position *p, PolyglotCandidate *out) {
    if (!BookFile) return 0;
    uint64_t key = PolyglotKey(p);
    int cnt = 0;
    PolyglotEntry e;
    for (long i = FirstEntryOf(key); i < BookEntries && cnt < MaxPolyglotMoves; i++) {
        // Entries of one key are neighbours, so the first other key ends the search.
        if (!ReadEntry(i, &e) || e.key != key) break;
        move_t move = FromPolyglotMove(p, e.move);
        // An entry that matches no legal move is dropped and doesn't count towards the limit.
        if (move) out[cnt++] = {move, e.weight, e.learn};
    }
    std::stable_sort(out, out + cnt, [](const PolyglotCandidate &a, const PolyglotCandidate &b) {
        return a.weight > b.weight;
    });
    return cnt;
}

move_t SelectPolyglot(Position *p) {
    PolyglotCandidate moves[MaxPolyglotMoves];
    int cnt = GetPolyglotMoves(p, moves);
    uint64_t total = 0;
    for (int i = 0; i < cnt; i++)
        total += moves[i].weight;
    if (total == 0) return 0;
    // Draws a point on a line of length total and walks along it. With weights 3 and 1, a draw of
    // 2 falls to -1 at the first move, while 3.2 leaves 0.2 and falls below zero at the second.
    double r = Random() * double(total);
    for (int i = 0; i < cnt; i++) {
        if (moves[i].weight == 0) continue;
        r -= moves[i].weight;
        if (r < 0) return moves[i].move;
    }
    // Rounding left nothing: the last move that can be chosen at all.
    for (int i = cnt - 1; i >= 0; i--)
        if (moves[i].weight) return moves[i].move;
    return 0;
}

void QueryPolyglot(Position *p) {
    if (!BookFile) return;
    PolyglotCandidate moves[MaxPolyglotMoves];
    int cnt = GetPolyglotMoves(p, moves);
    uint64_t total = 0;
    for (int i = 0; i < cnt; i++)
        total += moves[i].weight;
    Print(0, "\tPolyglot book %s\n", BookPath);
    Print(0, "\tmove   weight prop\n");
    for (int i = 0; i < cnt; i++) {
        char san[16];
        SAN(p, moves[i].move, san);
        // With all weights zero the share is shown as 0 instead of dividing by zero.
        double prop = total ? 100.0 * moves[i].weight / double(total) : 0;
        Print(0, "\t%5s  %6u %3.f\n", san, unsigned(moves[i].weight), prop);
    }
    Print(0, "\n");
}

// The entries come by value, so sorting leaves the caller's vector alone. Key order is what
// FirstEntryOf needs; weight and move make the order of the rest definite.
bool WritePolyglotBook(const char *name, std::vector<PolyglotEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const PolyglotEntry &a, const PolyglotEntry &b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.weight != b.weight) return a.weight > b.weight;
        return a.move < b.move;
    });
    // A device such as /dev/null is written in place; a file is replaced only when complete.
    ReplacementFile rf;
    if (!OpenReplacement(&rf, name, "wb")) return false;
    for (const PolyglotEntry &e : entries) {
        unsigned char bytes[PolyglotEntrySize];
        EncodePolyglotEntry(e, bytes);
        if (fwrite(bytes, 1, sizeof bytes, rf.f) != sizeof bytes) {
            // The loop stops here, but the commit still has to run to finish off the replacement;
            // the noted error makes it fail.
            NoteReplacementError(&rf);
            break;
        }
    }
    return CommitReplacement(&rf);
}

std::vector<PolyglotEntry> PolyglotEntriesFromBook(const TreeNode *book) {
    std::vector<PolyglotEntry> out;
    std::unordered_set<hash_t> seen;
    const TreeIndex index(const_cast<TreeNode *>(book)); // finds the nodes, changes none
    // ExportPosition hands this position back as it was, and it is freed here.
    Position *p = InitialPosition();
    ExportPosition(index, p, seen, out);
    FreePosition(p);
    return out;
}
