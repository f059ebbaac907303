/* The harness's own check: a program that ends well exits 0 under wine, one that crashes must
   not (wine's crash debugger, when on, can turn a crash into status 0). */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "crash") == 0) {
        volatile int* nowhere = NULL;
        *nowhere = 1;
    }
    puts("ran");
    return 0;
}
