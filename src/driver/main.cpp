/*
 * Passes the command line to StartUp, which runs the entire session before returning.
 */
#include "driver/startup.h"

int main(int argc, char **argv) {
    return StartUp(argc, argv);
}
