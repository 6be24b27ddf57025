# The installed product, laid out by GNUInstallDirs. Every path in it is relative, so the folder
# can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUEXON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quexon)
set(QUEXON_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(QUEXON_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quexon)

install(TARGETS quexon quexon_headers EXPORT Quexon
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ ${QUEXON_GENERATED}/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${QUEXON_GENERATED}/share/ DESTINATION ${QUEXON_DATA_DIR})
# The examples' read and write functions, which every application needs, beside the headers.
install(FILES ${PROJECT_SOURCE_DIR}/examples/stdio_files.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quexon)

# The package and the pkg-config file find the rest of the product from where they lie.
file(RELATIVE_PATH QUEXON_CMAKE_TO_PREFIX /${QUEXON_CMAKE_DIR} /)
file(RELATIVE_PATH QUEXON_PKGCONFIG_TO_PREFIX /${QUEXON_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" QUEXON_CMAKE_TO_PREFIX ${QUEXON_CMAKE_TO_PREFIX})
string(REGEX REPLACE "/$" "" QUEXON_PKGCONFIG_TO_PREFIX ${QUEXON_PKGCONFIG_TO_PREFIX})

install(EXPORT Quexon NAMESPACE Quexon:: FILE QuexonTargets.cmake DESTINATION ${QUEXON_CMAKE_DIR})
write_basic_package_version_file(QuexonConfigVersion.cmake COMPATIBILITY SameMajorVersion)
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuexonConfig.cmake.in QuexonConfig.cmake @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/QuexonConfig.cmake ${PROJECT_BINARY_DIR}/QuexonConfigVersion.cmake
        DESTINATION ${QUEXON_CMAKE_DIR})

get_target_property(QUEXON_LIBRARY_NAME quexon OUTPUT_NAME)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quexon.pc.in quexon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quexon.pc DESTINATION ${QUEXON_PKGCONFIG_DIR})
