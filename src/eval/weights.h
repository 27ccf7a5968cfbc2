// The evaluation's weights in millipawns (or sixteenths for the phase scaling), as process-wide
// variables with their compiled defaults in weights_default.cpp, and the table that lists them
// by name for the tuner and the weight files. Square tables are written for White, a1 first;
// Black reads the square sq ^ 56.
#pragma once

#include "board/types.h" // Value, the piece values

// Game phase scaling in sixteenths, indexed by a side's non-pawn material in whole pawns (0..31):
// a side's term is scaled by the table at the OPPOSING side's phase. Root-time pawn tables.
extern int ScaleUp[32];
extern int ScaleDown[32];
extern int CrampingPawn;
extern int PawnStorm;
extern int PawnAdvanceOpening[8];
extern int PawnAdvanceMiddlegame[8];
extern int PawnAdvanceEndgame[8];

// Pawn structure and king shelter.
extern int DoubledPawn;
extern int BackwardPawn;
extern int HiddenBackwardPawn;
extern int PawnDuo;
extern int PawnMajority;
extern int IsolatedPawn[8];
extern int ScaleOpenFiles[5];
extern int ScaleHalfOpenFilesMine[5];
extern int ScaleHalfOpenFilesYours[5];

// Passed pawns.
extern int PassedPawn[8];
extern int PassedPawnBlocked[8];
extern int PassedPawnConnected[8];
extern int DistantPassedPawn[35];
extern int CoveredPassedPawn6th;
extern int CoveredPassedPawn7th;
extern int RookBehindPasser;
extern int PawnOutrunsKing;
extern int PassedOwnKingDistance[8];   // by the passer's rank, per step of the own king
extern int PassedEnemyKingDistance[8]; // the same for the enemy king
extern int PassedFreePath[8];          // by rank: no piece on the way to promotion
extern int PassedSafePath[8];          // and no enemy attack on it either

// Pieces.
extern int KnightPos[64];
extern int KnightOutpost[64];
extern int BishopPos[64];
extern int RookPos[64];
extern int QueenPos[64];
extern int KnightKingProximity;
extern int KnightBlocksCPawn;
extern int BishopPair[9];
extern int BishopMobility;
extern int BishopKingProximity;
extern int BishopTrapped;
extern int RookMobility;
extern int KnightMobility;
extern int QueenMobility;
extern int RookOnOpenFile;
extern int RookOnSemiOpenFile;
extern int RookKingProximity;
extern int RookConnected;
extern int RookOn7thRank;
extern int QueenKingProximity;
extern int KingBlocksRook;

// King placement and development.
extern int KingPosMiddlegame[64];
extern int KingPosEndgame[64];
extern int KingPosEndgameKingSide[64];
extern int KingPosEndgameQueenSide[64];
extern int QueenPosDevelopment[64];
extern int Development;
extern int PawnDevelopmentBlocked;
extern int KingZoneAttackers[8]; // by the number of enemy pieces bearing on the king's zone
extern int KingZoneAttacks;      // per square of the zone they attack
extern int NoPawnsScale; // sixteenths left of a lead with no pawns and at most a minor ahead

// Threats, indexed by the attacked piece's type (Pawn .. Queen; 0 unused), with middlegame and
// endgame values; safe checks by the checking piece's type.
extern int ThreatByPawnMiddlegame[6];
extern int ThreatByPawnEndgame[6];
extern int ThreatByMinorMiddlegame[6];
extern int ThreatByMinorEndgame[6];
extern int ThreatByRookMiddlegame[6];
extern int ThreatByRookEndgame[6];
extern int ThreatByKingMiddlegame[6];
extern int ThreatByKingEndgame[6];
extern int HangingMiddlegame[6];
extern int HangingEndgame[6];
extern int SafeCheck[6];
// King danger: attackers of the zone by type, safe checks by type, zone squares attacked, an
// offset, and what the lack of a queen takes off.
extern int KingAttackerWeight[6];
extern int KingDangerCheck[6];
extern int KingDangerSquare;
extern int KingDangerBase;
extern int KingDangerNoQueen;

// One named weight or table of weights.
struct Weight {
    const char *name;
    int *values;
    int count;         // 1 for a single weight
    bool table;        // declared as an array
    const char *group; // material, phase, pawns, king, passed, pst, pieces, mobility,
                       // development, scaling, threats
};

// Every weight, the piece values first.
extern const Weight WeightTable[];
extern const int WeightTableSize;

// The weight of that name, or null.
const Weight *FindWeight(const char *name);

// Weight files: one line per weight, its name and its values separated by blanks; "#" starts a
// comment line. Written to a temporary name and renamed.
bool SaveWeights(const char *file);

// Reads a weight file, all or nothing: an unknown name, a wrong number of values or a malformed
// number leaves every weight as it was. Answers the number of weights set, -1 on failure.
int LoadWeights(const char *file);

// Writes the current weights as the compiled defaults source (weights_default.cpp).
bool WriteWeightsSource(const char *file);
