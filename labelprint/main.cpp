/*
 * Hands the command line to RunLabelprint and returns its exit status.
 */
#include "labelprint/program.h"

int main(int argc, char** argv) { return labelprint::RunLabelprint(argc, argv); }
