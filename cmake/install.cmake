# cmake --install: the public headers, tavrinel_ffi (on Windows the DLL in bin/ and its import
# library in lib/), a CMake package (find_package(tavrinel) -> tavrinel::tavrinel_ffi) and a
# pkg-config file, in the places hosts look for them. Both package files find the rest relative
# to where they are installed, so `cmake --install --prefix` may choose any prefix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVRINEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavrinel)

install(TARGETS tavrinel_ffi EXPORT tavrinelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tavrinel
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(EXPORT tavrinelTargets NAMESPACE tavrinel:: DESTINATION ${TAVRINEL_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tavrinelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tavrinelConfig.cmake INSTALL_DESTINATION ${TAVRINEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tavrinelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tavrinelConfig.cmake
  ${PROJECT_BINARY_DIR}/tavrinelConfigVersion.cmake DESTINATION ${TAVRINEL_CMAKE_DIR})

# The pkg-config file lies in <libdir>/pkgconfig; its prefix is that many folders up.
file(RELATIVE_PATH TAVRINEL_PC_PREFIX_FROM_PCDIR
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TAVRINEL_PC_PREFIX_FROM_PCDIR "${TAVRINEL_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrinel.pc.in ${PROJECT_BINARY_DIR}/tavrinel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tavrinel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
