# The program-level attacks of a hostile batch partner (tests/*_attack.py)
# and the answers a partner reads (tests/*_program.py): each starts the built
# program headless and drives it through the batch files, in a temporary
# folder of its own.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB remote_attacks CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/*_attack.py
     ${CMAKE_CURRENT_LIST_DIR}/tests/*_program.py)
foreach(script IN LISTS remote_attacks)
  get_filename_component(attack ${script} NAME_WE)
  add_test(NAME remote.${attack} COMMAND ${Python3_EXECUTABLE} ${script} $<TARGET_FILE:quillbrooke> ${CMAKE_SOURCE_DIR})
  set_tests_properties(remote.${attack} PROPERTIES TIMEOUT 180 LABELS program)
endforeach()
