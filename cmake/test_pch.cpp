// Compiles the precompiled header that every test program reuses. A program
// itself, so that it is compiled with the test programs' code options.
int main() { return 0; }
