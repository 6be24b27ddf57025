# Gives the target Quexon::Quexon, and in Quexon_HALVO_INI the path of the shipped start-up file.
include(${CMAKE_CURRENT_LIST_DIR}/QuexonTargets.cmake)
get_filename_component(Quexon_HALVO_INI ${CMAKE_CURRENT_LIST_DIR}/../../../share/quexon/halvo.ini
                       ABSOLUTE)
