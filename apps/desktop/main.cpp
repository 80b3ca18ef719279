#include "shell/run.hpp"
int main() { talvern::run(); }
