# The Debian package quarvel_<version>_amd64.deb, made by CPack (`cpack -G DEB` in the
# build folder, or ./release) from the install rules, for the prefix /usr. The build
# must be configured with -DCMAKE_INSTALL_PREFIX=/usr, since the program looks for its
# tune under the prefix it was built for, with -DCMAKE_INSTALL_BINDIR=games, where
# Debian keeps games, and without sanitizers.

set(QUARVEL_MAINTAINER "The Quarvel developers <quarvel@quarvel.invalid>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")

# The game links only the system's libraries: its installed binary has no RUNPATH (the
# $ORIGIN ones of qt_standard_project_setup() would have /usr/games searched for
# libraries first), as a binary in a distribution's package has none.
set_target_properties(quarvel PROPERTIES INSTALL_RPATH "")

# The version lives in project(VERSION); the metainfo's newest release must name it,
# and its date is the release date.
set(metainfo_file ${PROJECT_SOURCE_DIR}/resources/org.quarvel.Quarvel.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${metainfo_file})
file(READ ${metainfo_file} metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]*)\" date=\"([0-9]+)-([0-9]+)-([0-9]+)\"")
    message(FATAL_ERROR "${metainfo_file} has no <release version=\"...\" date=\"YYYY-MM-DD\"/>")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The newest release in ${metainfo_file} is ${CMAKE_MATCH_1}, but the "
        "project's version is ${PROJECT_VERSION}: add a <release> for it")
endif()
set(QUARVEL_RELEASE_DATE "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")

# The release date as a Debian changelog writes it: "Tue, 22 Dec 2026 00:00:00 +0000".
math(EXPR year "${CMAKE_MATCH_2}")
math(EXPR month "${CMAKE_MATCH_3}")
math(EXPR day "${CMAKE_MATCH_4}")
# Sakamoto's weekday rule, 0 = Sunday.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR index "${month} - 1")
list(GET month_offsets ${index} offset)
if(month LESS 3)
    math(EXPR year "${year} - 1")
endif()
math(EXPR weekday
    "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${weekday} weekday_name)
list(GET months ${index} month_name)
set(QUARVEL_RELEASE_DATE_RFC2822
    "${weekday_name}, ${CMAKE_MATCH_4} ${month_name} ${CMAKE_MATCH_2} 00:00:00 +0000")

# The Debian copyright file carries the text of LICENSE, indented as a field's lines.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(QUARVEL_LICENSE_TEXT)
set(in_text FALSE)
foreach(line IN LISTS license_lines)
    # The title and the copyright line are said by the fields above the text.
    if(line MATCHES "^Permission ")
        set(in_text TRUE)
    endif()
    if(in_text)
        if(line STREQUAL "")
            string(APPEND QUARVEL_LICENSE_TEXT " .\n")
        else()
            string(APPEND QUARVEL_LICENSE_TEXT " ${line}\n")
        endif()
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" QUARVEL_LICENSE_TEXT "${QUARVEL_LICENSE_TEXT}")

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${packaging_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packaging_dir}/changelog @ONLY)
# The manual page's heading names the version and the release date.
configure_file(${PROJECT_SOURCE_DIR}/resources/quarvel.6 ${packaging_dir}/quarvel.6 @ONLY)

# Compressed as Debian wants them: gzip -9, no name or time stamp inside.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(packaging_outputs)
foreach(pair "${packaging_dir}/quarvel.6|quarvel.6.gz"
        "${packaging_dir}/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(
        OUTPUT ${packaging_dir}/${name}
        COMMAND ${GZIP_PROGRAM} -9n -c ${source} > ${packaging_dir}/${name}
        DEPENDS ${source}
        VERBATIM
    )
    list(APPEND packaging_outputs ${packaging_dir}/${name})
endforeach()
add_custom_target(quarvel_packaging_files ALL DEPENDS ${packaging_outputs})

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quarvel)
install(FILES ${packaging_dir}/quarvel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${packaging_dir}/copyright ${packaging_dir}/changelog.gz DESTINATION ${doc_dir})

# CPack: one binary package, its dependencies computed from the linked libraries by
# dpkg-shlibdeps, and those opened at run time declared.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quarvel developers")
set(CPACK_PACKAGE_CONTACT "${QUARVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: dodge the drops that fall from the sky")
# Lines of at most 80 characters, as a terminal shows them; no ";" (a CMake list).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A stick figure stands at the bottom of the field and walks left and right, and"
    "drops fall from the top at random speeds. Every drop that falls past scores a"
    "point, and the first one that touches the figure ends the game. The status"
    "texts are in Korean, an original tune plays in the background, and the best"
    "score is kept between games.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so invisible to dpkg-shlibdeps: a General MIDI soundfont, the
# Hangul font of the status texts, and Qt's platform plugins beyond X11's (on Debian
# 12 the xcb one comes with libqt6gui6). The linked libraries (libfluidsynth3 and
# libpulse0 among them) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "timgm6mb-soundfont | sf2-soundfont-gm, fonts-nanum, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build/" "/dist/" "/\\\\.cache/")

# A package made from the wrong build is refused before it is made.
set(QUARVEL_PACKAGE_CHECK ${packaging_dir}/check_build.cmake)
file(WRITE ${QUARVEL_PACKAGE_CHECK}
    "if(NOT \"${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")\n"
    "    message(FATAL_ERROR \"The Debian package needs a build configured with "
    "-DCMAKE_INSTALL_PREFIX=/usr, not ${CMAKE_INSTALL_PREFIX}\")\n"
    "endif()\n"
    "if(NOT \"${CMAKE_INSTALL_BINDIR}\" STREQUAL \"games\")\n"
    "    message(FATAL_ERROR \"The Debian package needs a build configured with "
    "-DCMAKE_INSTALL_BINDIR=games, where Debian keeps games\")\n"
    "endif()\n"
    "if(${QUARVEL_SANITIZE})\n"
    "    message(FATAL_ERROR \"The Debian package is made from a build without sanitizers\")\n"
    "endif()\n"
    # Debian's hardening flags, as dpkg-buildflags gives them, and Debian 13's defaults
    # beyond Debian 12's (./release passes them on).
    "if(NOT \"${CMAKE_CXX_FLAGS}\" MATCHES \"-D_FORTIFY_SOURCE=\" OR\n"
    "   NOT \"${CMAKE_CXX_FLAGS}\" MATCHES \"-fstack-protector-strong\" OR\n"
    "   NOT \"${CMAKE_CXX_FLAGS}\" MATCHES \"-fstack-clash-protection\" OR\n"
    "   NOT \"${CMAKE_CXX_FLAGS}\" MATCHES \"-fcf-protection\" OR\n"
    "   NOT \"${CMAKE_EXE_LINKER_FLAGS}\" MATCHES \"-z,relro\" OR\n"
    "   NOT \"${CMAKE_EXE_LINKER_FLAGS}\" MATCHES \"-z,now\")\n"
    "    message(FATAL_ERROR \"The Debian package needs a build with Debian's hardening \"\n"
    "        \"flags: CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS from dpkg-buildflags with \"\n"
    "        \"-fstack-clash-protection -fcf-protection, as ./release gives them\")\n"
    "endif()\n")
set(CPACK_PRE_BUILD_SCRIPTS ${QUARVEL_PACKAGE_CHECK})

include(CPack)
