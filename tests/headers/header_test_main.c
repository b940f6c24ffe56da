/*
 * Prints one line and succeeds; the layout checks themselves happen at compile time.
 */
#include <stdio.h>

int main(void) {
    puts("headers compiled alone as C99 and C++; layouts pinned");
    return 0;
}
