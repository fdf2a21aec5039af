# The Windows install: `cmake --install` lays out the installation folder exactly as the
# release package holds it (scripts/release.sh zips it): the program, the engine and its
# plug-ins, the app library as data\app.so, the runtime named in
# packaging/windows/runtime.txt, the QML modules the app imports, the icon and the
# uninstall file.

set(_windows ${CMAKE_SOURCE_DIR}/packaging/windows)
set(_engine_libs plocktorn_engine plocktorn_connectivity plocktorn_file_selector
    plocktorn_secure_storage plocktorn_geolocation plocktorn_share plocktorn_url_launcher)
install(TARGETS plocktorn_host ${_engine_libs} RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:plocktorn_app> DESTINATION data RENAME app.so)
install(CODE "file(MAKE_DIRECTORY \${CMAKE_INSTALL_PREFIX}/data/assets)")
install(FILES ${CMAKE_SOURCE_DIR}/host/Plocktorn.ico ${_windows}/AVINSTALLERA_Plocktorn.bat DESTINATION .)

if(NOT MINGW)
    # An MSVC build gets its runtime from scripts/package-windows.ps1 (windeployqt).
    return()
endif()

# Qt finds its plug-ins and QML modules in the program's folder.
install(FILES ${_windows}/qt.conf DESTINATION .)

# Where each kind of runtime library comes from.
get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _qt_core_dll)
    get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(_qt_bin ${_qt_core_dll} DIRECTORY)
get_filename_component(_qt_prefix ${_qt_bin} DIRECTORY)
file(STRINGS ${_windows}/runtime.txt _runtime REGEX "^[a-z]+ ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_windows}/runtime.txt)
foreach(line ${_runtime})
    string(REGEX MATCH "^([a-z]+) (.+)$" _ ${line})
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(kind STREQUAL "qt")
        install(FILES ${_qt_bin}/${name}.dll DESTINATION .)
    elseif(kind STREQUAL "plugin")
        string(REGEX REPLACE " optional$" "" plugin "${name}")
        if(NOT EXISTS ${_qt_prefix}/plugins/${plugin} AND NOT plugin STREQUAL name)
            continue()
        endif()
        get_filename_component(folder ${plugin} DIRECTORY)
        install(FILES ${_qt_prefix}/plugins/${plugin} DESTINATION ${folder})
    elseif(kind STREQUAL "qml")
        get_filename_component(folder qml/${name} DIRECTORY)
        install(DIRECTORY ${_qt_prefix}/qml/${name} DESTINATION ${folder})
    elseif(kind STREQUAL "lib")
        string(REPLACE " " ";" names "${name}")
        unset(path)
        find_file(path NAMES ${names} PATHS ${_qt_bin} NO_DEFAULT_PATH NO_CACHE)
        if(NOT path)
            message(FATAL_ERROR "${name} (packaging/windows/runtime.txt) is not in ${_qt_bin}")
        endif()
        install(FILES ${path} DESTINATION .)
    elseif(kind STREQUAL "mingw")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}")
            # libwinpthread lies with the mingw-w64 libraries, not the compiler's.
            unset(path)
            find_file(path ${name} PATHS /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin NO_DEFAULT_PATH NO_CACHE)
        endif()
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "${name} (packaging/windows/runtime.txt) not found beside ${CMAKE_CXX_COMPILER}")
        endif()
        install(FILES ${path} DESTINATION .)
    else()
        message(FATAL_ERROR "packaging/windows/runtime.txt: unknown kind '${kind}'")
    endif()
endforeach()
if(TARGET Qt6::Svg)
    install(FILES ${_qt_bin}/Qt6Svg.dll DESTINATION .)
    install(FILES ${_qt_prefix}/plugins/imageformats/qsvg.dll DESTINATION imageformats)
endif()

# The QML modules the app's files import, with the modules they import in turn, as Qt's
# own scanner finds them; each module folder without the modules below it.
find_program(PLOCKTORN_QMLIMPORTSCANNER qmlimportscanner PATHS ${QT_HOST_PATH}/lib/qt6/libexec NO_DEFAULT_PATH REQUIRED)
install(CODE "
    execute_process(COMMAND ${PLOCKTORN_QMLIMPORTSCANNER} -rootPath ${CMAKE_SOURCE_DIR}/qml
            -importPath ${_qt_prefix}/qml
        OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"qmlimportscanner failed\")
    endif()
    string(JSON count LENGTH \"\${imports}\")
    math(EXPR last \"\${count} - 1\")
    foreach(i RANGE \${last})
        string(JSON path ERROR_VARIABLE none GET \"\${imports}\" \${i} path)
        if(NOT path OR NOT path MATCHES \"^${_qt_prefix}/qml/\")
            continue()
        endif()
        file(RELATIVE_PATH module ${_qt_prefix}/qml \${path})
        file(GLOB files LIST_DIRECTORIES false \${path}/*)
        file(INSTALL \${files} DESTINATION \${CMAKE_INSTALL_PREFIX}/qml/\${module})
    endforeach()
")

# Debian's Qt and compiler runtime keep their symbol tables; the package needs none.
install(CODE "
    file(GLOB_RECURSE binaries \${CMAKE_INSTALL_PREFIX}/*.dll \${CMAKE_INSTALL_PREFIX}/*.exe)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \${binaries} \${CMAKE_INSTALL_PREFIX}/data/app.so
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"strip failed\")
    endif()
")
