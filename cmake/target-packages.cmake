# A Linux cross build (TAVSAT_DEB_ARCH, from its toolchain file): Debian 12's
# libgcrypt20-dev, libgpg-error-dev and libzint cannot be installed for two
# architectures at once, so the target's packages are unpacked into the build
# folder and searched before the machine's own folders.
set(TAVSAT_TARGET_DEBS ${CMAKE_BINARY_DIR}/target-debs)
execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/target-debs.sh ${TAVSAT_DEB_ARCH} ${TAVSAT_TARGET_DEBS}
                RESULT_VARIABLE TAVSAT_TARGET_DEBS_RESULT)
if(NOT TAVSAT_TARGET_DEBS_RESULT EQUAL 0)
  message(FATAL_ERROR "The target's packages could not be unpacked into ${TAVSAT_TARGET_DEBS}")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TAVSAT_TARGET_DEBS})
set(TAVSAT_TARGET_INCLUDES ${TAVSAT_TARGET_DEBS}/usr/include/${CMAKE_LIBRARY_ARCHITECTURE} ${TAVSAT_TARGET_DEBS}/usr/include)
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${TAVSAT_TARGET_INCLUDES})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TAVSAT_TARGET_INCLUDES})
