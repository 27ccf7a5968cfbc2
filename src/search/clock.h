// The chess clock: the time control, the limits of each search and the booking of the time used.
#pragma once

struct Position;

struct SingleTimeControl {
    int moves;          // moves in the period; 0 all remaining moves; -1 fixed time per move
    int total_time;     // seconds for the period (per move when moves is -1, then rounded down)
    float increment;    // seconds added after every move (fractions allowed)
    float per_move = 0; // with moves -1: the exact seconds per move (fractions allowed)
};

struct TimeControl {
    SingleTimeControl first;
    SingleTimeControl second; // its increment is never used
    bool has_second_time_control;
};

extern TimeControl globalTimeControl;

// The running clock.
extern int TMoves, TTime; // current period (TMoves -1: TTime seconds per move)
extern float Increment;
extern int TMoves2, TTime2;   // the second period
extern int TwoTimeControls;   // the second period is still to come
extern int Moves[3], Time[3]; // per colour: moves left in the period, seconds left
extern float FixedMoveTime;   // seconds per move while TMoves is -1

// A fixed time per move of `seconds` (fractions honoured) from now on; false for a time that is
// not positive.
bool SetFixedMoveTime(double seconds);
// The clock as an interface reports it before a search (UCI "go"): `seconds` left for `side`,
// `increment` per move, `moves_to_go` moves to the next control (0: the rest of the game).
void SetClockForSearch(int side, double seconds, double increment, int moves_to_go);

void ResetTimeControl(bool verbose);
// Soft and hard limits in seconds for a search by the side to move of p.
void CalcTime(const Position *p, float *soft, float *hard);
void CalcTimeForSide(int side, float *soft, float *hard);
// Books mtime seconds used by the side to move of p (called before its move is made).
void DoTC(const Position *p, int mtime);
void DoTCForSide(int side, int mtime);
