// A library that exports none of the SAT functions.
#include "maker_forward.h"

extern "C" MAKER_API int MAKER_CALL SomethingElse(int v) { return v + 1; }
