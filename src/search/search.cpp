#include "search/search.h"

#include <cstdlib>

#include "base/clock.h"
#include "base/print.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/init.h"
#include "board/inline.h"
#include "board/mates.h"
#include "board/movegen.h"
#include "board/position.h"
#include "endgame/probe.h"
#include "endgame/recog.h"
#include "eval/score.h"
#include "search/checks.h"
#include "search/hashtable.h"
#include "search/next.h"
#include "search/search_data.h"
#include "search/swap.h"
#include "search/threads.h"

std::atomic<int> AbortSearch = 0;
int SearchMode = Searching;
uint32_t SearchNodeLimit = 0;
uint32_t TotalNodes = 0;
int MeasuredNodesPerCheck = 0;
bool (*SearchInputHook)(SearchData *sd, unsigned int now) = nullptr;

void SetSearchMode(SearchData *sd, int mode) {
    sd->limits.mode = mode;
    SearchMode = mode;
}

namespace {

inline int PieceType(const Position *p, int sq) {
    return std::abs(p->piece[sq]);
}

inline const GameLog *LastLog(const Position *p) {
    return p->ply > 0 ? p->act_log - 1 : nullptr;
}

inline move_t LastMoveMade(const Position *p) {
    const GameLog *l = LastLog(p);
    return l ? l->move : 0;
}

// The side that just moved left its own king attacked.
inline bool MoverInCheck(const Position *p) {
    return InCheck(p, OPP(p->turn));
}

// The king-safety facts of a node, worked out at its first move that needs them.
struct LazyKingSafety {
    KingSafety facts{};
    bool known = false;
    const KingSafety &Of(const Position *p) {
        if (!known) {
            facts = KingSafetyOf(p);
            known = true;
        }
        return facts;
    }
};

// Makes m unless it leaves the own king attacked; false (and the position unchanged) if it does.
inline bool MakeIfLegal(Position *p, move_t m, LazyKingSafety *safety) {
    if (SurelyIllegal(p, m, safety->Of(p))) return false; // what making it and testing would find
    DoMove(p, m);
    PrefetchEntries(p->hkey, p->pkey);
    Attacks(p); // the tables, while the entries load
    if (MoverInCheck(p)) {
        UndoMove(p, m);
        return false;
    }
    return true;
}

inline bool IsQuiet(move_t m) {
    return !(m & TacticalMoves);
}

inline int NextNodeType(int node_type) {
    if (node_type == PVNode) return PVNode;
    if (node_type == AllNode) return CutNode;
    return AllNode;
}

// Every exit of a full-width node that got past EnterNode (except the null-move abort) goes here.
inline int LeaveFullNode(SearchData *sd, int node_type, move_t bestm, int value) {
    if (node_type == PVNode) sd->pv_save[sd->ply] = bestm;
    LeaveNode(sd);
    return value;
}

inline int LeaveQuiesNode(SearchData *sd, int value) {
    LeaveNode(sd);
    return value;
}

// Extension from the moves's own merits: recapture and safe passed-pawn advance to the 7th/8th
// rank.
int MoveExtension(const Position *p, move_t m, move_t lmove, SearchStats *stats) {
    int e = 0;
    int to = MoveTo(m);
    if ((m & CaptureMove) && (lmove & CaptureMove) && to == MoveTo(lmove)) {
        int victim = PieceType(p, to);
        int previous = std::abs(LastLog(p)->captured);
        if (victim < King && IsRecapture(victim, previous)) {
            stats->recapture_ext++;
            e += ExtendRecapture[victim];
        }
    }
    int side = p->turn;
    if (PieceType(p, MoveFrom(m)) == Pawn && p->non_pawn[OPP(side)] <= Value[Queen] &&
        (side == White ? to >= 48 : to < 16) && IsPassed(p, to, side) && SwapOff(p, m) >= 0) {
        stats->passed_pawn_ext++;
        e += ExtendPassedPawn;
    }
    return e;
}

// Late-move pruning has begun to drop a node's quiet moves: it drops each later one as well unless
// it checks or is a castling (which has a test of its own first). When none is, the move loop may
// end now; the passed-pawn extension count still counts those moves as the loop would have.
bool LaterQuietMovesAllPruned(SearchData *sd, move_t lmove, BitBoard discovering) {
    const Position *p = sd->position;
    if (!ForEachWaitingQuietMove(
            sd, [&](move_t m) { return !(m & CastleMoves) && !GivesCheck(p, m, discovering); }))
        return false;
    ForEachWaitingQuietMove(sd, [&](move_t m) {
        MoveExtension(p, m, lmove, &sd->stats);
        return true;
    });
    return true;
}

// Futility has just dropped a quiet move: each later quiet move that is no pawn advance to the
// seventh or eighth rank (so has no extension and no score of its own), no castling and no check
// gets the same estimate and goes without changing the best score. When all later moves are such,
// the move loop may end now.
bool LaterQuietMovesAllFutile(SearchData *sd, BitBoard discovering) {
    const Position *p = sd->position;
    const bool white = p->turn == White;
    return ForEachWaitingQuietMove(sd, [&](move_t m) {
        const int to = MoveTo(m);
        const bool advance = PieceType(p, MoveFrom(m)) == Pawn && (white ? to >= 48 : to < 16);
        return !(m & CastleMoves) && !advance && !GivesCheck(p, m, discovering);
    });
}

enum NullMoveOutcome { NullNoCut, NullCut, NullAborted };

// Verified null move: a trusted cut, a zugzwang extension, or a mate threat noticed on the way.
NullMoveOutcome TryNullMove(SearchData *sd, int beta, int depth, int *extend, bool *threat,
                            int *result) {
    Position *p = sd->position;
    int nd = depth - ReduceNullMove;
    if (nd > 0) nd = depth - ReduceNullMoveDeep;
    DoNull(p);
    int nms = -(nd < 0 ? Quies(sd, -beta, 1 - beta) : Negascout(sd, -beta, 1 - beta, nd, AllNode));
    UndoNull(p);
    if (AbortSearch) return NullAborted;
    if (nms >= beta) {
        if (nms > MateBound) nms = beta; // a mate found without a move of our own proves nothing
        // Zugzwang matters with few pieces (less than a rook and a minor) and in deep searches,
        // where a false cut costs most; there a search without the null move must confirm.
        if (p->non_pawn[p->turn] >= Value[Rook] + Value[Bishop] && depth < NullVerifyMinDepth) {
            *result = nms;
            return NullCut;
        }
        int v =
            nd < 0 ? Quies(sd, beta - 1, beta) : Negascout(sd, beta - 1, beta, nd, CutNodeNoNull);
        if (AbortSearch) return NullAborted;
        if (v >= beta) {
            *result = v;
            return NullCut;
        }
        *extend += ExtendZugzwang;
        sd->stats.zugzwang_ext++;
    }
    if (nms < -(MateBound - 1)) *threat = true;
    return NullNoCut;
}

int CountSafeFlights(const Position *p, BitBoard flights, int limit) {
    BitBoard enemy = p->mask[OPP(p->turn)][0];
    const BitBoard *atk_from = AtkFrom(p);
    int n = 0;
    while (flights && n < limit) {
        int sq = Poplsb(&flights);
        if (!(atk_from[sq] & enemy)) n++;
    }
    return n;
}

// History with gravity: the bonus shrinks as the entry approaches its bound, so old successes fade
// and a move that keeps failing sinks.
inline void UpdateHistory(SearchData *sd, int side, move_t m, int bonus) {
    int &h = sd->history_tab[side][m & 0xfff];
    h += bonus - h * (bonus < 0 ? -bonus : bonus) / HistoryMax;
    sd->history_version++;
}

// Nodes to the next clock and input check: nodes_per_check (a tenth of a second) while the hard
// limit is a second or more away from the start, proportionally fewer below that. With a tenth of a
// second per check, a fast game loses that much on every move (and as much again noticing the
// opponent's move while pondering) and runs out of time.
uint32_t CheckInterval(const SearchData *sd, uint32_t visited) {
    const SearchLimits &limits = sd->limits;
    const uint32_t per_check = static_cast<uint32_t>(sd->progress.nodes_per_check);
    unsigned int window = limits.hard - limits.start;
    uint32_t interval = per_check;
    if (window < 100)
        interval = static_cast<uint32_t>(static_cast<uint64_t>(per_check) * window / 100);
    // A node limit is checked when it is reached, not up to a tenth of a second later.
    const uint32_t node_limit = limits.node_limit;
    if (node_limit && visited < node_limit && node_limit - visited < interval)
        interval = node_limit - visited;
    return interval;
}

// A table or recognizer answer that settles the node: an exact score, or a bound beyond the
// window on its side.
inline bool BoundDecides(LookupResult r, int score, int alpha, int beta) {
    return r == ExactScore || (r == LowerBound && score >= beta) ||
           (r == UpperBound && score <= alpha);
}

enum SingularOutcome { NotSingular, Singular, MultiCut, SingularAborted };

// Singular extension test of the hash move, known from the table to hold a lower bound from
// nearly this depth: every other move, searched to half the depth, must fail clearly below that
// bound. When even the others reach beta, two moves refute the line: a cut at *cut (multi-cut).
inline SingularOutcome TestSingular(SearchData *sd, int beta, int depth, int node_type,
                                    move_t hash_move, int *cut) {
    const Position *p = sd->position;
    int tts = 0;
    move_t ttm = 0;
    bool ttt = false;
    LookupResult r = ProbeHT(p->hkey, &tts, depth - SingularTableSlack, &ttm, &ttt, sd->ply);
    if ((r != LowerBound && r != ExactScore) || ttm != hash_move || IsMateScore(tts))
        return NotSingular;
    const bool pv = node_type == PVNode;
    int sbeta = tts - depth;
    sd->excluded = ttm;
    sd->excluded_ply = static_cast<uint16_t>(sd->ply + 1);
    int v = Negascout(sd, sbeta - 1, sbeta, depth / 2, pv ? CutNode : node_type);
    sd->excluded_ply = 0;
    if (AbortSearch) return SingularAborted;
    if (v < sbeta) return Singular;
    if (!pv && sbeta >= beta) {
        *cut = sbeta;
        return MultiCut;
    }
    return NotSingular;
}

// Reduction of a late quiet move searched with a null window: less in PV nodes and for a move of
// good history, and never down to the quiescence search.
inline int LateMoveReduction(const SearchData *sd, int side, move_t m, int plies, int searched,
                             bool pv, int nd) {
    int r = LmrReduction(plies, searched);
    if (pv) r -= OnePly;
    if (sd->history_tab[side][m & 0xfff] > HistoryMax / 2) r -= OnePly;
    if (r > nd - OnePly) r = nd - OnePly;
    if (r < 0) r = 0;
    return r;
}

// A quiet move that cut: a killer of this ply and the counter move of the last one; the quiet
// moves searched before it without a cut lose history.
inline void RewardQuietCut(SearchData *sd, int side, move_t m, move_t lmove, int depth,
                           const move_t *quiets, int nquiets) {
    PutKiller(sd, m);
    sd->counter_tab[side][lmove & 0xfff] = m;
    int malus = -HistoryBonus(depth);
    for (int i = 0; i < nquiets; i++)
        UpdateHistory(sd, side, quiets[i], malus);
}

// The answers that settle a node before its moves: the transposition table's bound or score (the
// node's hash move goes into its picker), a tablebase score, a recognizer's. Without a useful table
// entry *threat tells whether the opponent threatens mate. The singular test's node (`excluded`)
// asks none of them: it searches for its bound only.
inline bool ProbeTables(SearchData *sd, int alpha, int beta, int depth, move_t excluded,
                        bool incheck, bool *threat, int *score) {
    const Position *p = sd->position;
    sd->stats.hash_probes++;
    LookupResult probed = Useless;
    if (excluded)
        sd->current->hash_move = 0;
    else
        probed = ProbeHT(p->hkey, score, depth, &sd->current->hash_move, threat, sd->ply);
    if (BoundDecides(probed, *score, alpha, beta)) {
        sd->stats.hash_hits++;
        return true;
    }
    if (probed == Useless) *threat = incheck ? false : MateThreat(p, OPP(p->turn));
    if (excluded) return false;
    // The tablebase library is the main thread's alone.
    if (depth > 0 && !sd->helper && ProbeEGTB(p, score, sd->ply)) return true;
    return BoundDecides(ProbeRecognizer(p, score), *score, alpha, beta);
}

// The depth of a node without a usable hash move. A PV node first searches itself shallower to find
// one (internal iterative deepening); any other node was never searched deep and from IirMinDepth
// on loses a ply (internal iterative reduction).
inline int DepthWithoutHashMove(SearchData *sd, int alpha, int beta, int depth, bool pv,
                                move_t excluded) {
    if (pv && depth > IidReduction) {
        Negascout(sd, alpha, beta, depth - IidReduction, PVNode);
        sd->current->hash_move = sd->pv_save[sd->ply + 1];
    } else if (!pv && !excluded && depth >= IirMinDepth) {
        depth -= OnePly;
    }
    return depth;
}

} // namespace

bool IsRecapture(int piece1, int piece2) {
    auto minor = [](int t) { return t == Knight || t == Bishop; };
    return (minor(piece1) && minor(piece2)) || piece1 == piece2;
}

int CheckExtend(const Position *p, SearchStats *stats) {
    int s = p->turn;
    int kp = p->king_sq[s];
    BitBoard own = p->mask[s][0];
    BitBoard checkers = AtkFrom(p)[kp] & p->mask[OPP(s)][0];
    BitBoard flights = AtkTo(p)[kp] & ~own;
    BitBoard sliders = checkers & p->sliding_pieces;
    while (sliders)
        flights &= ~Ray[Poplsb(&sliders)][kp];

    if (Popcount(checkers) >= 2) {
        stats->double_check_ext++;
        if (CountSafeFlights(p, flights, 2) >= 2) return ExtendDoubleCheck;
        stats->single_reply_ext++;
        return ExtendSingularReply;
    }

    int c = Lsb(checkers);
    int e = 0;
    if (c != MoveTo(LastMoveMade(p))) {
        stats->discovered_check_ext++;
        e = ExtendDiscoveredCheck;
    }
    int count = CountSafeFlights(p, flights, 2);
    if (count > 1) return e;
    BitBoard defenders = own & ~p->mask[s][King] & ~PinnedPieces(p, kp);
    count += Popcount(AtkFrom(p)[c] & defenders);
    if (count > 1) return e;
    if (p->sliding_pieces & SetMask(c)) {
        BitBoard between = InterPath[c][kp];
        BitBoard pawns = p->mask[s][Pawn] & defenders;
        while (between) {
            int q = Poplsb(&between);
            count += Popcount(AtkFrom(p)[q] & defenders);
            if (s == White ? q > 8 && (pawns & SetMask(q - 8)) : q < 56 && (pawns & SetMask(q + 8)))
                count++;
            if (count > 1) return e;
        }
    }
    stats->single_reply_ext++;
    return ExtendSingularReply;
}

int ScoreMove(const Position *p, move_t move) {
    int to = MoveTo(move);
    int score = 0;
    if (move & CaptureMove) score += Value[PieceType(p, to)];
    if (int promo = PromoType(move)) {
        score += Value[promo] - Value[Pawn];
    } else if (PieceType(p, MoveFrom(move)) == Pawn && (p->turn == White ? to >= 48 : to < 16)) {
        score += Value[Bishop];
    }
    if (move & EnPassantMove) score += Value[Pawn];
    return score;
}

void StoreResult(SearchData *sd, int score, int alpha, int beta, move_t move, int depth,
                 bool threat) {
    Position *p = sd->position;
    if (move && IsQuiet(move) && score > alpha)
        UpdateHistory(sd, p->turn, move, HistoryBonus(depth));
    StoreHT(p->hkey, score, alpha, beta, move, depth, threat, sd->ply);
}

int Negascout(SearchData *sd, int alpha, int beta, int depth, int node_type) {
    Position *p = sd->position;
    bool threat = false;
    int extend = 0;
    int best = -Infinity;
    move_t bestm = 0;
    int score = 0;

    // Entering the node; every nodes_per_check nodes the clock and the input.
    EnterNode(sd);
    sd->nodes_cnt++;

    if ((sd->master || sd->helper) && TerminateSearch(sd)) {
        AbortSearch = 1;
        return LeaveFullNode(sd, node_type, bestm, -Infinity);
    }
    // The singular-extension test of the parent's hash move: this position without that move,
    // searched for its bound only (no table, no pruning by the static score).
    const move_t excluded = sd->excluded_ply == sd->ply ? sd->excluded : 0;
    sd->excluded_ply = 0;

    // Ply limit and repetition.
    if (sd->ply >= PlyLimit) return LeaveFullNode(sd, node_type, bestm, 0);
    if (Repeated(p, 0)) return LeaveFullNode(sd, node_type, bestm, 0);

    // Mate distance: no line from here can end sooner than a mate on the next move or later than
    // being mated now; once the window lies outside, a shorter mate elsewhere already decides.
    {
        int mated = sd->ply - Infinity;
        int mating = Infinity - sd->ply - 1;
        if (alpha < mated) alpha = mated;
        if (beta > mating) beta = mating;
        if (alpha >= beta) return LeaveFullNode(sd, node_type, bestm, alpha);
    }

    // Check extension of the node.
    const int side = p->turn;
    const bool incheck = InCheck(p, side);
    if (incheck && p->material[side] > 0) {
        extend = CheckExtend(p, &sd->stats);
        sd->stats.check_ext++;
    }

    // Transposition table, tablebases and recognizers.
    if (ProbeTables(sd, alpha, beta, depth, excluded, incheck, &threat, &score))
        return LeaveFullNode(sd, node_type, bestm, score);

    // Pruning by the static score: reverse futility and razoring. The decisions rest on the
    // static score; they are off in check, under a mate threat, near mate scores and for a side
    // with only king and pawns (zugzwang).
    const bool pv = node_type == PVNode;
    const bool may_prune = !pv && !excluded && !incheck && !threat && p->non_pawn[side] > 0 &&
                           !IsMateScore(alpha) && !IsMateScore(beta);
    const int eval = may_prune ? ScorePosition(p) : 0;

    if (may_prune && depth < RfpMaxDepth && eval - RfpMargin(depth) >= beta)
        return LeaveFullNode(sd, node_type, bestm, eval);

    if (may_prune && depth < RazorMaxDepth && eval + RazorMargin(depth) <= alpha) {
        int v = Quies(sd, alpha, alpha + 1);
        if (AbortSearch) return LeaveFullNode(sd, node_type, bestm, -Infinity);
        if (v <= alpha) return LeaveFullNode(sd, node_type, bestm, v);
    }

    // Null move.
    if (may_prune && node_type != CutNodeNoNull && eval >= beta) {
        int result = 0;
        switch (TryNullMove(sd, beta, depth, &extend, &threat, &result)) {
        case NullAborted:
            LeaveNode(sd);
            return -Infinity;
        case NullCut:
            return LeaveFullNode(sd, node_type, bestm, result);
        case NullNoCut:
            break;
        }
    }

    // What the move loop needs: the children's node type, the extensions' halving deep in the
    // tree, and the futility base (material and the largest positional part).
    int next_type = NextNodeType(node_type);

    const move_t lmove = LastMoveMade(p);
    const bool reduce = sd->ply > HalfExtensionsBeyond * sd->depth;
    const int chkext = reduce ? ExtendInCheck / 2 : ExtendInCheck;

    const bool is_futile =
        !incheck && !threat && alpha >= -(MateBound - 1) && alpha <= MateBound - 1;
    int optimistic = 0;
    if (is_futile) optimistic = (side == White ? MaterialBalance(p) : -MaterialBalance(p)) + MaxPos;

    // Internal iterative deepening (PV nodes) or reduction (the others) without a hash move.
    SearchStatus *st = sd->current;
    if (!LegalMove(p, st->hash_move))
        depth = DepthWithoutHashMove(sd, alpha, beta, depth, pv, excluded);

    // Singular extension of the hash move, or a multi-cut.
    move_t singular = 0;
    if (!excluded && depth >= SingularMinDepth && st->hash_move && sd->ply + 1 < PlyLimit) {
        int cut = 0;
        switch (TestSingular(sd, beta, depth, node_type, st->hash_move, &cut)) {
        case SingularAborted:
            return LeaveFullNode(sd, node_type, bestm, -Infinity);
        case MultiCut:
            return LeaveFullNode(sd, node_type, bestm, cut);
        case Singular:
            singular = st->hash_move;
            break;
        case NotSingular:
            break;
        }
    }

    // The move loop.
    const int plies = depth / OnePly;
    move_t quiets[MaxQuietsTried];
    int nquiets = 0;
    int searched = 0;
    int talpha = alpha;
    bool was_futile = false;
    constexpr BitBoard NotYet = ~BitBoard(0); // no square set is all 64 discovering squares
    BitBoard discovering = NotYet;
    int ending_asked = -1; // `searched` when LaterQuietMovesAllPruned was last asked
    int futile_asked = -1; // and LaterQuietMovesAllFutile
    LazyKingSafety safety;
    while (move_t m = incheck ? NextEvasion(sd) : NextMove(sd)) {
        if ((m & CastleMoves) && !MayCastle(p, m)) continue;
        if (m == excluded) continue;

        // The move's depth: its extensions, at least a ply for the singular move.
        int e = extend + MoveExtension(p, m, lmove, &sd->stats);
        if (reduce) e /= 2;
        if (m == singular && e < OnePly) e = OnePly;
        int nd = depth - OnePly + e;
        const bool quiet = IsQuiet(m);
        // The picker hands out the ordinary quiet moves last, after hash move, captures, killers
        // and counter move: only those are reduced or pruned as late moves.
        const bool late = !incheck && st->phase == HistoryMoves && quiet;
        // Whether the move checks only matters where a pruning below would apply: asked there.
        int checking = -1;
        auto checks = [&] {
            if (discovering == NotYet) discovering = DiscoveringSquares(p);
            if (checking < 0) checking = GivesCheck(p, m, discovering);
            return checking != 0;
        };

        // Late-move pruning: by move count, and by the exchange evaluation.
        if (late && !pv && best > -MateBound && plies < LmpMaxPlies) {
            if (searched >= LateMoveCount[plies] && !checks()) {
                // Perhaps all later moves go too (asked again only after a move was searched:
                // the question scans them).
                if (ending_asked != searched) {
                    ending_asked = searched;
                    if (LaterQuietMovesAllPruned(sd, lmove, discovering)) break;
                }
                continue;
            }
            if (SwapOff(p, m) < -SeeQuietMargin * (plies + 1) && !checks()) continue;
        }

        // Futility: a move that cannot lift the score to alpha goes (at the horizon) or loses a
        // ply (one ply before it); its estimate stands in for a score.
        if (is_futile) {
            int s = optimistic + ScoreMove(p, m);
            int est = s;
            bool pruned = false;
            if (nd < 0) {
                pruned = est <= alpha && !checks();
            } else if (nd < OnePly) {
                est = s + FutilityPawns * Value[Pawn];
                pruned = est <= alpha && !checks();
            } else if (nd < 2 * OnePly) {
                est = s + FutilityPawnsPreFrontier * Value[Pawn];
                if (est <= alpha && !checks()) nd -= OnePly;
            }
            if (pruned) {
                if (est > best) {
                    best = est;
                    bestm = m;
                    was_futile = true;
                }
                if (late && futile_asked != searched) {
                    futile_asked = searched;
                    const int nd0 = depth - OnePly + (reduce ? extend / 2 : extend);
                    const int est0 = optimistic + (nd0 < 0 ? 0 : FutilityPawns * Value[Pawn]);
                    if (nd0 < OnePly && est0 <= alpha && est0 <= best &&
                        LaterQuietMovesAllFutile(sd, discovering))
                        break;
                }
                continue;
            }
        }

        // Making the move; a check it gives extends it.
        if (!MakeIfLegal(p, m, &safety)) continue;
        const bool gives_check = p->material[p->turn] > 0 && InCheck(p, p->turn);
        if (gives_check) nd += chkext;
        searched++;

        // Searching it: the first move with the full window, the others with a null window
        // (reduced when late) and again with the full one when they beat alpha.
        if (nd < 0) {
            score = -Quies(sd, -beta, -talpha);
        } else if (bestm == 0 || was_futile) {
            score = -Negascout(sd, -beta, -talpha, nd, next_type);
        } else {
            int r = 0;
            if (late && !gives_check && depth >= LmrMinDepth &&
                searched > (pv ? LmrFirstMovesPV : LmrFirstMoves))
                r = LateMoveReduction(sd, side, m, plies, searched, pv, nd);
            score = -Negascout(sd, -talpha - 1, -talpha, nd - r, next_type);
            if (r > 0 && score > talpha && !AbortSearch)
                score = -Negascout(sd, -talpha - 1, -talpha, nd, next_type);
            if (talpha < score && score < beta && !AbortSearch)
                score = -Negascout(sd, -beta, -score, nd, pv ? PVNode : AllNode);
        }
        UndoMove(p, m);
        if (AbortSearch) return LeaveFullNode(sd, node_type, bestm, best);

        // A cut, or a new best move.
        if (score >= beta) {
            if (quiet) RewardQuietCut(sd, side, m, lmove, depth, quiets, nquiets);
            if (!excluded) StoreResult(sd, score, alpha, beta, m, depth, threat);
            return LeaveFullNode(sd, node_type, bestm, score);
        }
        if (quiet && nquiets < MaxQuietsTried) quiets[nquiets++] = m;
        next_type = CutNode;
        if (score > best) {
            best = score;
            bestm = m;
            was_futile = false;
            if (score > talpha) talpha = score;
        }
    }

    // The result: mate or stalemate without a legal move, into the table unless only futility
    // estimates stand behind it.
    if (excluded) {
        // No other move (or none searched): the excluded one is singular.
        if (bestm == 0) best = alpha;
    } else if (bestm == 0) {
        best = incheck ? sd->ply - Infinity : 0;
        StoreResult(sd, best, alpha, beta, 0, depth, threat);
    } else if (!was_futile) {
        StoreResult(sd, best, alpha, beta, bestm, depth, threat);
    }
    return LeaveFullNode(sd, node_type, bestm, best);
}

// The move loop of a quiescence node: every legal move the picker gives, searched against the
// node's best so far (`best`, the stand-pat or mated score).
template <typename Picker>
inline int QuiesMoves(SearchData *sd, int alpha, int beta, int best, Picker next) {
    Position *p = sd->position;
    int talpha = alpha > best ? alpha : best;
    LazyKingSafety safety;
    while (move_t m = next()) {
        if (!MakeIfLegal(p, m, &safety)) continue;
        int score = -Quies(sd, -beta, -talpha);
        UndoMove(p, m);
        if (score >= beta) return LeaveQuiesNode(sd, score);
        if (score > best) {
            best = score;
            if (score > talpha) talpha = score;
        }
    }
    return LeaveQuiesNode(sd, best);
}

int Quies(SearchData *sd, int alpha, int beta) {
    Position *p = sd->position;
    // Entering the node.
    EnterNode(sd);
    sd->qnodes_cnt++;

    // Ply limit and repetition.
    if (sd->ply >= PlyLimit || Repeated(p, 0)) return LeaveQuiesNode(sd, 0);

    // Transposition table probe.
    int score = 0;
    {
        move_t hm = 0;
        bool threat = false;
        const LookupResult probed = ProbeHT(p->hkey, &score, 0, &hm, &threat, sd->ply);
        if (BoundDecides(probed, score, alpha, beta)) return LeaveQuiesNode(sd, score);
    }

    // Evasions: in check there is no standing pat; every evasion is searched, and none means
    // mate.
    if (p->material[p->turn] > 0 && InCheck(p, p->turn)) {
        int best = sd->ply - Infinity;
        if (best >= beta) return LeaveQuiesNode(sd, best);
        sd->current->hash_move = 0;
        return QuiesMoves(sd, alpha, beta, best, [sd] { return NextEvasion(sd); });
    }

    // Standing pat: the recognizer's bound or the static score.
    int best;
    switch (ProbeRecognizer(p, &score)) {
    case ExactScore:
        return LeaveQuiesNode(sd, score);
    case LowerBound:
        best = score;
        break;
    case UpperBound:
        best = score;
        if (best <= alpha) return LeaveQuiesNode(sd, best);
        break;
    default:
        best = ScorePosition(p);
        break;
    }
    if (best >= beta) return LeaveQuiesNode(sd, best);

    // Captures and queen promotions that can still lift the score above alpha.
    return QuiesMoves(sd, alpha, beta, best, [sd, alpha] { return NextMoveQ(sd, alpha); });
}

bool TerminateSearch(SearchData *sd) {
    uint32_t visited = sd->nodes_cnt + sd->qnodes_cnt;
    // Compared modulo 2^32: a long analysis passes 2^32 nodes and must keep polling after the wrap.
    if (static_cast<int32_t>(visited - sd->check_nodes_cnt) <= 0) return false;
    if (sd->helper) {
        // Often enough for the main thread's node limit, which counts these nodes too.
        const uint32_t interval = CheckInterval(sd, visited);
        sd->check_nodes_cnt =
            visited + (interval < HelperPublishNodes ? interval : HelperPublishNodes);
        PublishNodes(sd->thread_index, visited);
        return AbortSearch != 0;
    }
    unsigned int now = GetTime();
    // With helper threads the node limit counts their nodes too (as last published).
    const int threads = HelpersRunning() + 1;
    const uint32_t total = threads > 1 ? visited + HelperNodes() : visited;
    sd->check_nodes_cnt = visited + CheckInterval(sd, total) / threads;
    if (AbortSearch) return true;
    const SearchLimits &limits = sd->limits;
    sd->progress.now = now;
    if (now > limits.start + 100) sd->progress.posting = true;
    if (limits.node_limit && total >= limits.node_limit && limits.mode == Searching) return true;

    // Lines that have arrived meanwhile (moves, commands) are the driver's to read.
    if (SearchInputHook && SearchInputHook(sd, now)) return true;
    return limits.mode == Searching && sd->progress.now >= limits.hard;
}
