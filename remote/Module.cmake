# The partner attacks on the batch link run against the built program: a
# script of the folder's tests drives it through the batch files alone.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME remote.PartnerLinkAttack
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/remote/tests/partner_link_attack.py
                 $<TARGET_FILE:quillbrooke>)
set_tests_properties(remote.PartnerLinkAttack PROPERTIES TIMEOUT 180 LABELS program)
