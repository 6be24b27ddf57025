# The libraries behind src/codec/engine. Without CharLS the JPEG-LS syntaxes cannot be coded.
option(QUEXON_JPEG_LS "Code JPEG-LS with CharLS, if it is found" ON)

find_package(JPEG REQUIRED)
target_link_libraries(quexon_objects PUBLIC JPEG::JPEG)

# Their own package files are of no use: some name programs that are not installed.
function(quexon_link_codec name static_definition)
  target_include_directories(quexon_objects SYSTEM PRIVATE ${${name}_INCLUDE_DIR})
  target_link_libraries(quexon_objects PUBLIC ${${name}_LIBRARY})
  if(${name}_LIBRARY MATCHES "\\.a$" AND NOT ${name}_LIBRARY MATCHES "\\.dll\\.a$")
    target_compile_definitions(quexon_objects PRIVATE ${static_definition})
  endif()
endfunction()

find_path(OPENJPEG_INCLUDE_DIR openjpeg.h PATH_SUFFIXES openjpeg-2.5 REQUIRED)
find_library(OPENJPEG_LIBRARY openjp2 REQUIRED)
quexon_link_codec(OPENJPEG OPJ_STATIC)

if(QUEXON_JPEG_LS)
  find_path(CHARLS_INCLUDE_DIR charls/charls.h)
  find_library(CHARLS_LIBRARY charls)
endif()
# The DLLs code JPEG-LS as the Linux library does: a Windows build goes without CharLS only if asked.
if(QUEXON_JPEG_LS AND WIN32 AND NOT (CHARLS_INCLUDE_DIR AND CHARLS_LIBRARY))
  message(FATAL_ERROR "No CharLS for the target: give its prefix, or set QUEXON_JPEG_LS=OFF")
endif()
if(QUEXON_JPEG_LS AND CHARLS_INCLUDE_DIR AND CHARLS_LIBRARY)
  quexon_link_codec(CHARLS CHARLS_STATIC)
  # The tests see it too.
  target_compile_definitions(quexon_headers INTERFACE $<BUILD_INTERFACE:QUEXON_WITH_CHARLS>)
endif()
