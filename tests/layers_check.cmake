cmake_minimum_required(VERSION 3.24)
# The layer check itself, on a small tree: it must name exactly the includes that
# point up, by folder or by bare name, and no other.
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${FIXTURE} -P ${CHECK} RESULT_VARIABLE status ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "The layer check passed a tree with includes that point up")
endif()
string(REGEX MATCHALL "[a-z]+/[A-Za-z]+\\.(h|cpp): #include \"[^\"]+\"" found "${output}")
set(expected
    "screens/Page.h: #include \"AppRoot.h\""
    "services/Up.cpp: #include \"AppRoot.h\""
    "services/Up.cpp: #include \"Page.h\""
    "services/Up.cpp: #include \"screens/Page.h\"")
list(SORT found)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "The layer check named\n  ${found}\ninstead of\n  ${expected}\n${output}")
endif()
