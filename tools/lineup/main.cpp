/*
 * Passes the command line to lineup::run and returns its exit status.
 */
#include "lineup.h"

int main(int argc, char** argv) { return lineup::run(argc, argv); }
