# quexon_objects is the whole library with its insides visible, for unit tests and fuzzers;
# quexon is the shared library that applications link.
find_package(Threads REQUIRED)

file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
if(WIN32)
  list(FILTER sources EXCLUDE REGEX "/src/platform/posix/")
  set(ZLIB_USE_STATIC_LIBS ON)
else()
  list(FILTER sources EXCLUDE REGEX "/src/platform/windows/")
endif()

find_package(ZLIB REQUIRED)

add_library(quexon_headers INTERFACE)
add_dependencies(quexon_headers quexon_data)
target_include_directories(quexon_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${QUEXON_GENERATED}/include>
  $<INSTALL_INTERFACE:include>)

add_library(quexon_objects OBJECT ${sources})
target_include_directories(quexon_objects PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(quexon_objects PUBLIC QX_BUILDING_LIBRARY)
target_compile_options(quexon_objects PRIVATE -Wconversion -Wno-sign-conversion
                       -fno-semantic-interposition)
set_target_properties(quexon_objects PROPERTIES CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(quexon_objects PUBLIC quexon_headers ZLIB::ZLIB Threads::Threads
                      ${CMAKE_DL_LIBS})

include(${CMAKE_CURRENT_LIST_DIR}/codecs.cmake)

add_library(quexon SHARED)
set_target_properties(quexon PROPERTIES OUTPUT_NAME Quexon.Native64 EXPORT_NAME Quexon)
add_library(Quexon::Quexon ALIAS quexon)
target_link_libraries(quexon PUBLIC quexon_headers PRIVATE quexon_objects)

# Only the names of exports.txt leave the library.
set(export_list ${PROJECT_SOURCE_DIR}/cmake/exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${export_list})
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/library.cmake)
else()
  file(STRINGS ${export_list} exports)
  list(JOIN exports ";\n    " exports)
  set(version_script ${PROJECT_BINARY_DIR}/exports.map)
  file(CONFIGURE OUTPUT ${version_script} CONTENT "{\n  global:\n    ${exports};\n  local: *;\n};\n")
  # libQuexon.Native64.so.5 is what programs load; a new major version may break them.
  set_target_properties(quexon PROPERTIES VERSION ${PROJECT_VERSION}
                        SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_options(quexon PRIVATE LINKER:--version-script=${version_script}
                      LINKER:-Bsymbolic-functions)
  # The end of a thread and the fault filter call into the library, so dlclose must not unmap it.
  target_link_options(quexon PRIVATE LINKER:-z,nodelete)
  set_target_properties(quexon PROPERTIES LINK_DEPENDS ${version_script})
  if(NOT QUEXON_SANITIZE)
    target_link_options(quexon PRIVATE LINKER:--no-undefined)
  endif()
endif()
