/*
 * Hands the command line to RunEdiConvert and returns its exit status.
 */
#include "ediconvert/run.h"

int main(int argc, char** argv) { return ediconvert::RunEdiConvert(argc, argv); }
