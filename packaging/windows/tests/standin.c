/* standin.c - what the installer test installs in place of the program: it says so and ends. */
#include <stdio.h>

int main(void) {
    puts("stand-in for lintara.exe");
    return 0;
}
