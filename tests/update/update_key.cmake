# The configure check of PLOCKTORN_UPDATE_PUBLIC_KEY: a key as scripts/release.sh
# --new-key prints it passes, anything else does not.
include(${ROOT}/cmake/UpdateKey.cmake)
set(good "U3Ni4NvcpbT0P70d0rAXy2rmnVp8h5iztgWnpAJJQRU=")
foreach(case "${good}:TRUE" "U3Ni4NvcpbT0P70d0rAXy2rmnVp8h5iztgWnpAJJQR=:FALSE"
        "U3Ni4NvcpbT0P70d0rAXy2rmnVp8h5iztgWnpAJJQRUU=:FALSE" "U3Ni4NvcpbT0P70d0rAXy2rmnVp8h5iztgWnpAJJQ==:FALSE"
        "U3Ni4NvcpbT0P70d0rAXy2rmnVp8h5iztgWnpAJJQR!=:FALSE" " U3Ni4NvcpbT0P70d0rAXy2rmnVp8h5iztgWnpAJJQRU=:FALSE")
    string(REGEX MATCH "^(.*):(TRUE|FALSE)$" _ "${case}")
    plocktorn_update_key_valid("${CMAKE_MATCH_1}" valid)
    if(NOT valid STREQUAL CMAKE_MATCH_2)
        message(FATAL_ERROR "'${CMAKE_MATCH_1}' should be ${CMAKE_MATCH_2}, was ${valid}")
    endif()
endforeach()
# And one that the script makes now.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND bash ${ROOT}/scripts/release.sh --new-key ${WORK}/key.pem
    OUTPUT_VARIABLE printed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${WORK})
plocktorn_update_key_valid("${printed}" valid)
if(failed OR NOT valid)
    message(FATAL_ERROR "release.sh --new-key printed '${printed}', which the check refuses")
endif()
