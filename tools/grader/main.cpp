/*
 * Hands the command line to grader::run, whose result becomes the exit status.
 */
#include "grader.h"

int main(int argc, char** argv) { return grader::run(argc, argv); }
