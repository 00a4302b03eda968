/*
 * Passes the command line to veriseal::run and exits with its result.
 */
#include "veriseal.h"

int main(int argc, char** argv) { return veriseal::run(argc, argv); }
