/*
 * Hands the command line to pickgame::run and returns its exit status.
 */
#include "pickgame.h"

int main(int argc, char** argv) { return pickgame::run(argc, argv); }
