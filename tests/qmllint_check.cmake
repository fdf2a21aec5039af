cmake_minimum_required(VERSION 3.24)
# The qmllint check itself, on a small set of files: it must name exactly the finding that
# no exception accepts, the colour outside the theme (in QML and in C++), the size a theme
# role holds, the control and the tooltip whose bound text the style would draw as markup,
# and the exception that no longer occurs.
file(WRITE ${WORK}/args.cmake "set(QMLLINT \"${QMLLINT}\")
set(QML_FILES \"${FIXTURE}/Accepted.qml;${FIXTURE}/Bad.qml;${FIXTURE}/Theme.qml\")
set(QRC_FILES \"\")
set(IMPORT_PATHS \"${QT_QML}\")
set(WORKDIR \"${FIXTURE}\")
set(CPP_DIR \"${FIXTURE}\")
")
execute_process(COMMAND ${CMAKE_COMMAND} -DARGS=${WORK}/args.cmake -DEXCEPTIONS=${FIXTURE}/exceptions.txt
    -DTHEME=Theme.qml -DOUT=${WORK}/report.json -P ${CHECK} RESULT_VARIABLE status ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "The qmllint check passed files with findings")
endif()
string(REGEX MATCHALL "[A-Za-z]+\\.qml:[0-9]+: [^\n]+|[A-Za-z]+\\.cpp: [^\n]+|no longer found[^\n]+" found "${output}")
set(expected
    "Bad.cpp: a colour of its own (\"#2e7d32\"), not a tone the theme draws"
    "Bad.qml:11: a size of its own (8), not Theme.qml's spacingM"
    "Bad.qml:12: a control's bound text drawn by the style's label, which takes markup"
    "Bad.qml:14: a tooltip's bound text drawn as markup, not a PlainToolTip"
    "Bad.qml:7: a colour of its own (\"#123456\"), not a role of Theme.qml"
    "Bad.qml:8: warning: Unqualified access"
    "no longer found, drop it from the exceptions: Gone.qml: Unqualified access")
list(SORT found)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "The qmllint check named\n${found}\ninstead of\n${expected}\n${output}")
endif()
