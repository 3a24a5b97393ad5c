// The types of the 17 functions by their parameters, in the calling
// convention of the build, for the programs that resolve them by name:
// S a session number, I an integer, T a text.
#pragma once

#include "tavsat.h"

using Text = const char*;
using Fn0 = char*(TAVSAT_CALL*)();
using FnS = char*(TAVSAT_CALL*)(int);
using FnST = char*(TAVSAT_CALL*)(int, Text);
using FnSTT = char*(TAVSAT_CALL*)(int, Text, Text);
using FnSTTT = char*(TAVSAT_CALL*)(int, Text, Text, Text);
using FnSTI = char*(TAVSAT_CALL*)(int, Text, int);
using FnSITTI = char*(TAVSAT_CALL*)(int, int, Text, Text, int);
using FnSTITT = char*(TAVSAT_CALL*)(int, Text, int, Text, Text);
