// The SAT library the tools call: this project's own, linked into them, or
// another that exports the same functions (another maker's, Ceará's MF-e
// library), loaded at run time by its path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/core/binary_kind.h"
#include "lib/core/sat_functions.h"

struct SatLibrary {
  std::string path;               // empty: this project's own, linked
  BinaryKind kind;                // what its file is
  std::vector<SatEntry> entries;  // one for each of SatFunctions(), in its order
  bool stdcallAsked = false;      // --convention stdcall (32-bit Windows)
};

// This project's own library, as the tool was linked to it.
SatLibrary LinkedSatLibrary();
// The library at path, each function found by its plain name or, failing
// that, by 32-bit stdcall's decorated one (which makes it stdcall whatever
// convention says: "stdcall", the default, or "cdecl"). False with one line
// for a person: a file that is no library or one of another kind (its bits,
// its system, and the tool to use instead), a library that crashes while
// loading, or one that exports none of the sixteen functions.
bool LoadSatLibrary(const std::string& path, const std::string& convention, const std::string& tool,
                    SatLibrary* out, std::string* error);
// The sixteen functions of the SAT interface that a library lacks (never
// VersaoDllTavSAT, which is this project's own).
std::vector<std::string> MissingSatFunctions(const SatLibrary& lib);
// "stdcall", "cdecl", or "" where the system has one convention.
std::string ConventionOf(const SatLibrary& lib);

// What a tool is told to call: --library PATH (or TAVSAT_LIBRARY), and
// --convention.
struct LibraryChoice {
  std::string path;        // empty: this project's own
  std::string convention;  // "stdcall" (the default) or "cdecl"
};
// Loads the chosen library and calls it from here on, saying on standard
// error which of the sixteen functions it lacks; false with the reason.
bool ChooseSatLibrary(const LibraryChoice& choice, const std::string& tool, std::string* error);

// From here on the tools call lib. Chosen once, at start, before any call.
void UseSatLibrary(SatLibrary lib);
const SatLibrary& SatLibraryInUse();
// Whether the library in use has f.
bool SatHas(const SatFunction& f);
// f's reply from the library in use, in UTF-8 (a Windows-1252 text is
// converted); nothing when the library lacks f.
std::optional<std::string> CallSat(const SatFunction& f, const SatArgs& args);
// The same by the function's name (a name of SatFunctions()).
std::optional<std::string> CallSat(const char* name, const SatArgs& args);
// Whether the library in use is this project's own (linked, or a copy that
// names itself so): its SAT.ini, its logs and its archive are the ones the
// tools read.
bool OwnSatLibraryInUse();
// "the library /opt/x/libsat.so exports no VersaoDllTavSAT"
std::string MissingText(const SatFunction& f);
