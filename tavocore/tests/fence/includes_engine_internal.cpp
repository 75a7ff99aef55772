// Must not compile: a program that links only the public engine target cannot see its internals.
#include "engine/engine.h"

int main() { return 0; }
