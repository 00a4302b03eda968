/*
 * Passes the arguments to oddsgap::run and returns its exit status.
 */
#include "oddsgap.h"

int main(int argc, char** argv) { return oddsgap::run(argc, argv); }
