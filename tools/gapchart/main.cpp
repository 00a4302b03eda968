/*
 * Hands the command line to gapchart::run and returns its exit status.
 */
#include "gapchart.h"

int main(int argc, char** argv) { return gapchart::run(argc, argv); }
