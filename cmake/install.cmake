# What a Linux till installs: the library with its SONAME, the header, the
# pkg-config file and the CMake package, the tools with their manual pages,
# the udev rule; and the Debian package that holds them (make package).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(tavsat PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

install(TARGETS tavsat EXPORT tavsatTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS tavsat_extrato LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Loaded by libtavsat-extrato from its own folder; nothing links against it.
install(TARGETS tavsat_extrato_pages LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(TAVSAT_PROGRAMS tavsat-cli tavsat-emu tavsat-doctor tavsat-extrato tavsat-hub)
set(TAVSAT_PROGRAM_NAMES "tavsat-cli|call the functions of the SAT-CF-e driver library"
                         "tavsat-emu|a SAT-CF-e device behind a virtual serial port"
                         "tavsat-doctor|check a till's SAT device, settings and folders"
                         "tavsat-extrato|print the receipt of a CF-e-SAT sale or cancellation"
                         "tavsat-hub|serve a SAT-CF-e device to the shop's tills over HTTP")
# Built where libpq is.
if(TARGET tavsat-vault)
  list(APPEND TAVSAT_PROGRAMS tavsat-vault)
  list(APPEND TAVSAT_PROGRAM_NAMES "tavsat-vault|keep the coupons of many shops in PostgreSQL for an audit")
endif()
# Each program finds the libraries beside its own folder, whatever the
# prefix; the Debian package, in the system's folders, drops that again
# (cmake/package_runpath.cmake), as Debian wants.
set_target_properties(${TAVSAT_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS ${TAVSAT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/tavsat.h include/tavsat_extrato.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Relocatable: the prefix is found from where the file lies, so the same file
# serves an install under any prefix and a package unpacked anywhere.
file(RELATIVE_PATH TAVSAT_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TAVSAT_PC_TO_PREFIX "${TAVSAT_PC_TO_PREFIX}")
configure_file(packaging/tavsat.pc.in ${CMAKE_BINARY_DIR}/tavsat.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tavsat.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(TAVSAT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavsat)
install(EXPORT tavsatTargets NAMESPACE tavsat:: DESTINATION ${TAVSAT_CMAKE_DIR})
configure_package_config_file(packaging/tavsatConfig.cmake.in ${CMAKE_BINARY_DIR}/tavsatConfig.cmake
                              INSTALL_DESTINATION ${TAVSAT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tavsatConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tavsatConfig.cmake ${CMAKE_BINARY_DIR}/tavsatConfigVersion.cmake
        DESTINATION ${TAVSAT_CMAKE_DIR})

# The manual pages are the tools' own --help and --version texts, in UTF-8,
# one paragraph per option and per function (cmake/man_page.py); and
# tavsat(3), the library's functions and replies, from docs/replies.md.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(TAVSAT_MAN_PAGES)
  foreach(tool_name IN LISTS TAVSAT_PROGRAM_NAMES)
    string(REPLACE "|" ";" tool_name "${tool_name}")
    list(GET tool_name 0 tool)
    list(GET tool_name 1 name)
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
    # A cross build's tool runs under its emulator.
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/man_page.py ${page} ${tool} ${name}
              ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${tool}>
      COMMAND gzip -n -9 -f ${page}
      DEPENDS ${tool} ${CMAKE_SOURCE_DIR}/cmake/man_page.py VERBATIM)
    list(APPEND TAVSAT_MAN_PAGES ${page}.gz)
  endforeach()
  set(TAVSAT_LIBRARY_PAGE ${CMAKE_BINARY_DIR}/man/tavsat.3)
  add_custom_command(OUTPUT ${TAVSAT_LIBRARY_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/markdown_man.py ${CMAKE_SOURCE_DIR}/docs/replies.md
            ${TAVSAT_LIBRARY_PAGE} tavsat 3 ${PROJECT_VERSION} ${CMAKE_SOURCE_DIR}/include/tavsat.h
    COMMAND gzip -n -9 -f ${TAVSAT_LIBRARY_PAGE}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/replies.md ${CMAKE_SOURCE_DIR}/cmake/markdown_man.py ${CMAKE_SOURCE_DIR}/include/tavsat.h
    VERBATIM)
  add_custom_target(tavsat_man_pages ALL DEPENDS ${TAVSAT_MAN_PAGES} ${TAVSAT_LIBRARY_PAGE}.gz)
  install(FILES ${TAVSAT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${TAVSAT_LIBRARY_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endif()

# udev reads its rules from the lib folder of the system's prefix, not the multiarch one.
install(FILES packaging/60-tavsat.rules DESTINATION lib/udev/rules.d)
# The hub as a service; it is enabled by the shop, not by the package. Its
# ExecStart names the bin folder of the prefix it is installed under.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/tavsat-hub.service\" unit)
  string(REPLACE \"/usr/bin/tavsat-hub\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavsat-hub\" unit \"\${unit}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/tavsat-hub.service\" \"\${unit}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/tavsat-hub.service\")")

# The package's own documents: it is a native package, so its changelog is changelog.gz.
set(TAVSAT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavsat)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(tavsat_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${TAVSAT_DOC_DIR})
# A shop's support person reads these where the package put them: the README,
# the replies of every function, and SAT.ini as the library's first call writes it.
foreach(doc README.md docs/replies.md)
  get_filename_component(doc_name ${doc} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${doc_name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND gzip -n -9 -c ${CMAKE_SOURCE_DIR}/${doc} > ${CMAKE_BINARY_DIR}/doc/${doc_name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${doc})
  list(APPEND TAVSAT_DOCS ${CMAKE_BINARY_DIR}/doc/${doc_name}.gz)
endforeach()
set(TAVSAT_SAMPLE_INI ${CMAKE_BINARY_DIR}/sample-ini/SAT.ini)
add_custom_command(OUTPUT ${TAVSAT_SAMPLE_INI}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/sample-ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/sample-ini
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/sample-ini ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tavsat-cli> VersaoDllTavSAT
  DEPENDS tavsat-cli tavsat VERBATIM)
add_custom_target(tavsat_docs ALL DEPENDS ${TAVSAT_DOCS} ${TAVSAT_SAMPLE_INI})
install(FILES ${TAVSAT_DOCS} DESTINATION ${TAVSAT_DOC_DIR})
install(FILES ${TAVSAT_SAMPLE_INI} DESTINATION ${TAVSAT_DOC_DIR}/examples)
# A program's first steps from the package alone: the C and Python examples,
# and sales as a point-of-sale program sends them (the emulator's samples).
install(DIRECTORY examples/c examples/python DESTINATION ${TAVSAT_DOC_DIR}/examples)
install(FILES tools/emulator/samples/sale-one-item.xml tools/emulator/samples/sale-buyer-cpf.xml
              tools/emulator/samples/sale-buyer-cnpj.xml tools/emulator/samples/sale-many-items.xml
              tools/emulator/samples/cancel-template.xml
        DESTINATION ${TAVSAT_DOC_DIR}/examples/sales)
# The template of the hub's settings file, which the package's postinst copies
# to /etc/tavsat-hub/environment (mode 0600) once.
install(FILES packaging/tavsat-hub.environment DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tavsat)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavsat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TAVSAT developers <tavsat@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "driver library for SAT-CF-e fiscal devices")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "libtavsat is the library through which a point-of-sale program drives a"
  "SAT-CF-e fiscal device over its USB serial port. The package holds the"
  "library, its C header, pkg-config and CMake files, tavsat-cli (every"
  "function of the library from the command line), tavsat-emu (a device"
  "emulator on a pseudo-terminal), tavsat-doctor (the checks of a till for"
  "the support desk), libtavsat-extrato and tavsat-extrato (the receipt of a"
  "sale or a cancellation as text, ESC/POS, PNG, PDF or HTML), tavsat-hub"
  "(the device served to several tills over HTTP, with its systemd unit),"
  "tavsat-vault (the coupons of many shops kept in PostgreSQL for an audit) and"
  "a udev rule for the device's port.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# dpkg runs ldconfig through the trigger, not through maintainer scripts.
# Those do what Debian's systemd helpers do for the hub's unit.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers ${CMAKE_SOURCE_DIR}/packaging/postinst
    ${CMAKE_SOURCE_DIR}/packaging/prerm ${CMAKE_SOURCE_DIR}/packaging/postrm)
# Control files get Debian's modes, not those of the source tree they came from.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross build's libraries unpacked from packages that cannot be installed
# beside the host's: dpkg-shlibdeps finds them there, and the relations come
# from those packages' shlibs files, which dpkg does not know.
if(TAVSAT_TARGET_DEBS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TAVSAT_TARGET_DEBS}/usr/lib)
  file(STRINGS ${TAVSAT_TARGET_DEBS}/shlibs TAVSAT_TARGET_SHLIBS)
  set(TAVSAT_TARGET_DEPENDS)
  foreach(line IN LISTS TAVSAT_TARGET_SHLIBS)
    # "library version relation": the relation is what the package depends on.
    if(line MATCHES "^[^ ]+ [^ ]+ (.+)$")
      list(APPEND TAVSAT_TARGET_DEPENDS "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${TAVSAT_TARGET_DEPENDS})
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed as under /usr itself, so that what the install writes names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_runpath.cmake)
include(CPack)
