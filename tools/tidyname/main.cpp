/*
 * Passes the command line to tidyname::run and returns its result as exit status.
 */
#include "tidyname.h"

int main(int argc, char** argv) { return tidyname::run(argc, argv); }
