/*
 * Hands the arguments to headcsv::run and returns its exit status.
 */
#include "headcsv.h"

int main(int argc, char** argv) { return headcsv::run(argc, argv); }
