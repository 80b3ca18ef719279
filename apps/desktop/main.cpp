/*
 * Starts the application by passing the command line to run.
 */
#include "shell/run.hpp"
int main(int argc, char** argv) { talvern::run(argc, argv); }
