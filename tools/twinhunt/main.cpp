/*
 * Hands the command line to twinhunt::run, whose result becomes the exit status.
 */
#include "twinhunt.h"

int main(int argc, char** argv) { return twinhunt::run(argc, argv); }
