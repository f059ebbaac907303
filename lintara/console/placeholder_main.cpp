/*
 * Prints one fixed line to standard output and returns 0.
 */
#include <cstdio>

int main() {
    std::puts("lintara: the operator dialog is not built yet.");
    return 0;
}
