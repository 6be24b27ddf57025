# The Windows DLL. Linked statically, it imports only system libraries. The names of exports.txt
# leave it undecorated on both architectures, under the module name Tarvel.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUEXON_DLL_NAME Quexon.Native64)
  set(QUEXON_PLATFORM_TEXT "Microsoft .NET Wrapper on Intel x86 64 (EM64T) or AMD64, Native Library")
else()
  set(QUEXON_DLL_NAME Quexon.Native)
  set(QUEXON_PLATFORM_TEXT "Microsoft .NET Wrapper on Intel x86, Native Library")
endif()
set(QUEXON_MODULE_NAME Tarvel)
find_program(QUEXON_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${CMAKE_CXX_COMPILER_TARGET}-dlltool
             ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool dlltool REQUIRED)

target_link_libraries(quexon_objects PUBLIC ws2_32 bcrypt synchronization)

# A SyncObject sleeps on WaitOnAddress, which came with Windows 8 (6.2): the headers offer nothing
# newer, and the DLL's own header names that version, so that older systems refuse to load it.
set(QUEXON_WINDOWS_VERSION 0x0602)
target_compile_definitions(quexon_objects PUBLIC _WIN32_WINNT=${QUEXON_WINDOWS_VERSION}
                           WINVER=${QUEXON_WINDOWS_VERSION})
target_link_options(quexon PRIVATE LINKER:--major-os-version,6 LINKER:--minor-os-version,2
                    LINKER:--major-subsystem-version,6 LINKER:--minor-subsystem-version,2)

set(module_definition ${PROJECT_BINARY_DIR}/${QUEXON_MODULE_NAME}.def)
set(import_definition ${PROJECT_BINARY_DIR}/${QUEXON_DLL_NAME}.def)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${PROJECT_BINARY_DIR}/version.rc @ONLY)

target_sources(quexon PRIVATE ${PROJECT_BINARY_DIR}/version.rc)
set_target_properties(quexon PROPERTIES OUTPUT_NAME ${QUEXON_DLL_NAME} PREFIX "" IMPORT_PREFIX ""
                      IMPORT_SUFFIX .lib)
target_link_options(quexon PRIVATE -static -static-libgcc -static-libstdc++ ${module_definition}
                    LINKER:--enable-stdcall-fixup LINKER:--no-undefined)
# The linker would name the module of its import library after the LIBRARY line of the
# definition, so that library is made again, from the decorated names.
add_custom_command(TARGET quexon PRE_LINK
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DEXPORTS=${export_list}
          -DMODULE=${QUEXON_MODULE_NAME} -DDLL=${QUEXON_DLL_NAME}.dll
          -DMODULE_DEFINITION=${module_definition} -DIMPORT_DEFINITION=${import_definition}
          "-DOBJECTS=$<TARGET_OBJECTS:quexon_objects>"
          -P ${CMAKE_CURRENT_LIST_DIR}/definitions.cmake
  VERBATIM)
add_custom_command(TARGET quexon POST_BUILD
  COMMAND ${QUEXON_DLLTOOL} --kill-at --input-def ${import_definition}
          --output-lib $<TARGET_LINKER_FILE:quexon> --dllname ${QUEXON_DLL_NAME}.dll
  VERBATIM)

# The programs find the DLL beside them, and need no runtime DLLs of the compiler.
set_target_properties(quexon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
