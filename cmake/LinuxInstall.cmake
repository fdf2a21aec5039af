# The Linux install: `cmake --install` lays the program out under the prefix as a desktop
# program (program, its library with the QML inside, desktop entry, icons, AppStream
# metadata), and CPack packs the same tree as a Debian 12 package.

set(PLOCKTORN_APP_ID "se.plocktornet.Plocktornet")
set(PLOCKTORN_HOMEPAGE_URL "https://plocktornet.example" CACHE STRING
    "The program's web page, named in its AppStream metadata (with the screenshot under /skarmbilder/)")
# Honours SOURCE_DATE_EPOCH, so a package can be rebuilt byte for byte.
string(TIMESTAMP PLOCKTORN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP PLOCKTORN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_linux ${CMAKE_SOURCE_DIR}/packaging/linux)
set(_out ${CMAKE_BINARY_DIR}/packaging)
set(_private_lib lib/plocktornet)

# The program, its engine and plug-ins stay out of the system's library folders, laid out
# as the engine expects: the app library is data/app.so beside the program, which finds
# it through its real path, so bin/ holds only a link.
set(_engine_libs plocktorn_engine plocktorn_connectivity plocktorn_file_selector
    plocktorn_secure_storage plocktorn_geolocation plocktorn_share plocktorn_url_launcher)
set_target_properties(plocktorn ${_engine_libs} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(plocktorn_app PROPERTIES INSTALL_RPATH "") # needs only the system's libraries
install(TARGETS plocktorn RUNTIME DESTINATION ${_private_lib})
install(TARGETS ${_engine_libs} LIBRARY DESTINATION ${_private_lib} NAMELINK_SKIP)
install(TARGETS plocktorn_app LIBRARY DESTINATION ${_private_lib} NAMELINK_SKIP)
file(MAKE_DIRECTORY ${_out}/data)
# Links, so the installed library is the stripped target itself.
file(CREATE_LINK ../libplocktornapp.so ${_out}/data/app.so SYMBOLIC)
install(FILES ${_out}/data/app.so DESTINATION ${_private_lib}/data)
file(CREATE_LINK ../${_private_lib}/plocktorn ${_out}/plocktorn SYMBOLIC)
install(FILES ${_out}/plocktorn DESTINATION bin)

install(FILES ${_linux}/${PLOCKTORN_APP_ID}.desktop DESTINATION share/applications)
configure_file(${_linux}/${PLOCKTORN_APP_ID}.metainfo.xml.in ${_out}/${PLOCKTORN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_out}/${PLOCKTORN_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The icon at the usual sizes, drawn from the one SVG at build time.
qt_add_executable(plocktorn-render-icon ${_linux}/render-icon.cpp)
target_link_libraries(plocktorn-render-icon PRIVATE Qt6::Gui Qt6::Svg)
set(_icon_svg ${_linux}/${PLOCKTORN_APP_ID}.svg)
set(_icons)
foreach(size 16 24 32 48 64 128 256)
    set(_png ${_out}/icons/${size}/${PLOCKTORN_APP_ID}.png)
    add_custom_command(OUTPUT ${_png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}/icons/${size}
        COMMAND plocktorn-render-icon ${_icon_svg} ${size} ${_png}
        DEPENDS plocktorn-render-icon ${_icon_svg} VERBATIM)
    list(APPEND _icons ${_png})
    install(FILES ${_png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${_icon_svg} DESTINATION share/icons/hicolor/scalable/apps)

# What Debian asks of every package: its copyright and a compressed changelog.
configure_file(${_linux}/changelog.in ${_out}/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${_out}/changelog.gz
    COMMAND sh -c "${GZIP_PROGRAM} -n -9 -c ${_out}/changelog > ${_out}/changelog.gz"
    DEPENDS ${_out}/changelog VERBATIM)
add_custom_command(OUTPUT ${_out}/plocktorn.1.gz
    COMMAND sh -c "${GZIP_PROGRAM} -n -9 -c ${_linux}/plocktorn.1 > ${_out}/plocktorn.1.gz"
    DEPENDS ${_linux}/plocktorn.1 VERBATIM)
add_custom_target(plocktorn_linux_files ALL DEPENDS ${_icons} ${_out}/changelog.gz ${_out}/plocktorn.1.gz)
install(FILES ${_out}/plocktorn.1.gz DESTINATION share/man/man1)
install(FILES ${_linux}/copyright DESTINATION share/doc/plocktornet)
install(FILES ${_out}/changelog.gz DESTINATION share/doc/plocktornet) # a native package's name

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plocktornet)
set(CPACK_PACKAGE_VERSION ${PLOCKTORN_VERSION})
set(CPACK_PACKAGE_VENDOR "Plocktornet")
set(CPACK_PACKAGE_CONTACT "Plocktornet developers <dev@plocktornet.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PLOCKTORN_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household archive of second-hand finds (Swedish)")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Plocktornet is a desktop client, in Swedish, for a household's
self-hosted archive of second-hand finds. It lists and filters the finds,
shows their photos and AI analyses, uploads queued captures, runs the sales
track and controls the household's server computer.")
# The libraries come from dpkg-shlibdeps; the QML modules and the window system's
# plug-ins are loaded at run time, so they are named here (Debian 12 names).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/src ${CMAKE_BINARY_DIR}/src/engine)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, \
qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qt6-qpa-plugins")
include(CPack)

if(PLOCKTORN_BUILD_TESTS)
    # The installed tree: the validators accept its desktop entry and metadata, every
    # icon is there, and the program starts from it.
    add_test(NAME linux_install COMMAND sh ${_linux}/check-install.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(linux_install PROPERTIES TIMEOUT 120)
endif()
