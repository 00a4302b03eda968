/*
 * Passes the arguments to opensum::run and returns its exit status.
 */
#include "opensum.h"

int main(int argc, char** argv) { return opensum::run(argc, argv); }
