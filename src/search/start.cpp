/*
 * Both overloads run the same table set-up first and only then size the hash tables, by bytes or
 * by layout.
 */
#include "search/start.h"

#include "board/init.h"
#include "board/random.h"
#include "endgame/recog.h"

namespace {

void InitTables() {
    InitMoves();
    InitAll();
    HashInit();
    RecogInit();
}

} // namespace

void InitEngine(int64_t bytes) {
    InitTables();
    SetHashSize(bytes, false);
}

void InitEngine(const HashLayout &layout) {
    InitTables();
    SetHashLayout(layout);
}
