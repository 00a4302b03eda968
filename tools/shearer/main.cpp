/*
 * Passes the arguments to shearer::run and returns its status as the exit code.
 */
#include "shearer.h"

int main(int argc, char** argv) { return shearer::run(argc, argv); }
