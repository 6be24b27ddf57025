# The installed product. Every path in it is relative, so the folder can be moved.
include(CMakePackageConfigHelpers)

install(TARGETS quexon quexon_headers EXPORT Quexon
        LIBRARY DESTINATION lib ARCHIVE DESTINATION lib RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ ${QUEXON_GENERATED}/include/ DESTINATION include)
install(DIRECTORY ${QUEXON_GENERATED}/share/ DESTINATION share/quexon)

install(EXPORT Quexon NAMESPACE Quexon:: FILE QuexonTargets.cmake DESTINATION lib/cmake/Quexon)
write_basic_package_version_file(QuexonConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/QuexonConfig.cmake
              ${PROJECT_BINARY_DIR}/QuexonConfigVersion.cmake
        DESTINATION lib/cmake/Quexon)

get_target_property(QUEXON_LIBRARY_NAME quexon OUTPUT_NAME)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quexon.pc.in quexon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quexon.pc DESTINATION lib/pkgconfig)
