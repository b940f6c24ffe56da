/*
 * Compiles the layout header as C++, where each pin is a static assertion.
 */
#include "layout_check.h"
int tavrinel_layout_cpp;
