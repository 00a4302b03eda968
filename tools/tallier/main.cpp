/*
 * Passes the arguments to tallier::run and returns its status as the exit code.
 */
#include "tallier.h"

int main(int argc, char** argv) { return tallier::run(argc, argv); }
