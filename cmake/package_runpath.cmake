# Run by CPack once the package's files are staged: the programs in the
# system's bin folder find their libraries in the system's own folders, so
# they carry no run path (Debian's policy; lintian's
# custom-library-search-path).
file(GLOB_RECURSE TAVSAT_STAGED_PROGRAMS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/tavsat-*")
foreach(program IN LISTS TAVSAT_STAGED_PROGRAMS)
  file(RPATH_REMOVE FILE "${program}")
endforeach()
