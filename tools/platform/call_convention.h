// How the tools call a SAT library's functions. 32-bit Windows has two
// conventions, and a library of either kind exists in the field; elsewhere
// there is one, and both names below mean it.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define TAVSAT_TOOLS_STDCALL __stdcall
inline constexpr bool kTwoConventions = true;
#if defined(TAVSAT_CDECL)
inline constexpr bool kLinkedLibraryStdcall = false;  // the tool was linked to cdecl/TAVSAT32.dll
#else
inline constexpr bool kLinkedLibraryStdcall = true;
#endif
#else
#define TAVSAT_TOOLS_STDCALL
inline constexpr bool kTwoConventions = false;
inline constexpr bool kLinkedLibraryStdcall = false;
#endif
