# The files that the library starts on, and the header of tag constants.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE QUEXON_DATA_COMPILER CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*.py)

# Adds a target that compiles the tables of a folder into <output>/share and <output>/include.
function(quexon_compile_data target tables output)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${tables}/*)
  add_custom_command(
    OUTPUT ${output}/stamp
    BYPRODUCTS ${output}/include/quexon/tags.h
    COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/tools/compile_data.py
            --data ${tables} --share ${output}/share --include ${output}/include
    COMMAND ${CMAKE_COMMAND} -E touch ${output}/stamp
    DEPENDS ${inputs} ${QUEXON_DATA_COMPILER}
    COMMENT "Compiling the tables of ${tables}")
  add_custom_target(${target} ALL DEPENDS ${output}/stamp)
endfunction()

set(QUEXON_GENERATED ${PROJECT_BINARY_DIR}/generated)
quexon_compile_data(quexon_data ${PROJECT_SOURCE_DIR}/data ${QUEXON_GENERATED})
