/* The check of the C host tests: a failed expectation is printed with its place and counted, and
 * the program goes on so that one run reports every failure. */
#ifndef TAVRINEL_TESTS_HOST_EXPECT_H
#define TAVRINEL_TESTS_HOST_EXPECT_H

#include <stdio.h>

static int failures = 0;

#define EXPECT(cond)                                                              \
    do {                                                                          \
        if (!(cond)) {                                                            \
            fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond);   \
            ++failures;                                                           \
        }                                                                         \
    } while (0)

#endif
