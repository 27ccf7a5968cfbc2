#include "test_support.h"

#include "board/init.h"
#include "board/random.h"
#include "driver/utils.h"
#include "endgame/recog.h"
#include "search/hashtable.h"

void InitEngineForTests() {
    // Start-up tables are added here as their modules are built.
    InitMoves();
    InitAll();
    HashInit();
    int verbosity = Verbosity;
    Verbosity = 0;  // the default-size tables, without the sizes line
    AllocateHT();
    Verbosity = verbosity;
    RecogInit();
}

std::string SharedData(const std::string &name) {
    return std::string(VELK_SHARED_DIR) + "/data/" + name;
}
