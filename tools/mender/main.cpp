/*
 * Passes the command line to mender::run and returns its exit status.
 */
#include "mender.h"

int main(int argc, char** argv) { return mender::run(argc, argv); }
