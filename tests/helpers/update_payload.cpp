// A small executable that the update tests sign, tamper with and install in place of a program.
// Run, it says which it is, so that a test can tell the installed file from the one it replaced.
#include <cstdio>

int wmain() {
    std::puts("update payload");
    return 0;
}
