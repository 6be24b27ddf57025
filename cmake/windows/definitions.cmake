# Writes the two module definitions of the DLL from the names of EXPORTS that OBJECTS define:
# MODULE_DEFINITION, which the linker exports under the module name, and IMPORT_DEFINITION, with
# the decorated names of the 32-bit calling conventions, for the import library of DLL.
file(STRINGS ${EXPORTS} exports)
execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${OBJECTS}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "(^|\n)_?[A-Za-z_][A-Za-z0-9_]*(@[0-9]+)? [TtDdBbRr]" lines "${symbols}")

set(decorated_of "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n?_?([^ @]+)(@[0-9]+)? .*" "\\1" name "${line}")
  string(REGEX REPLACE "^\n?_?([^ ]+) .*" "\\1" decorated "${line}")
  set("decorated_${name}" ${decorated})
endforeach()

set(module "LIBRARY ${MODULE}\nEXPORTS\n")
set(import "LIBRARY \"${DLL}\"\nEXPORTS\n")
foreach(name IN LISTS exports)
  if(DEFINED "decorated_${name}")
    string(APPEND module "    ${name}\n")
    string(APPEND import "    ${decorated_${name}}\n")
  endif()
endforeach()
file(WRITE ${MODULE_DEFINITION} "${module}")
file(WRITE ${IMPORT_DEFINITION} "${import}")
