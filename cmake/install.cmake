# Installing Korvu as a Linux desktop program:
#   cmake --install build --prefix ~/.local        (or /usr/local, with sudo)
#
#   PREFIX/bin/korvu, PREFIX/bin/korvu-cli
#   PREFIX/libexec/korvu/korvu-notify      sends the notification of an
#                                           unattended run (korvu-cli finds it)
#   PREFIX/share/korvu/install.ini          the install marker: with it the
#                                           program keeps its data in the
#                                           documents folder + /Korvu
#   PREFIX/share/korvu/manual/              the HTML manual
#   PREFIX/share/korvu/readme.txt           the readme (README.md)
#   PREFIX/share/applications/korvu.desktop  (Exec= with the installed
#                                           program's absolute path)
#   PREFIX/share/metainfo/org.korvu.Korvu.metainfo.xml   AppStream data
#   PREFIX/share/bash-completion/completions/korvu-cli
#   PREFIX/share/icons/hicolor/*/apps/korvu.{png,svg}
#   PREFIX/share/mime/packages/korvu-mime.xml   *.bal = application/x-korvu-batch
#   PREFIX/share/man/man1/korvu.1, korvu-cli.1
#   PREFIX/share/man/man5/korvu.bal.5      the batch-list language
#
# Uninstall: xargs rm -f < build/install_manifest.txt
#
# The PNG icons are rendered once from data/icons/korvu.svg and kept in the
# repository, so that building needs no SVG renderer:
#   for n in 16 24 32 48 64 128 256; do
#     rsvg-convert -w $n -h $n data/icons/korvu.svg -o data/icons/korvu-$n.png; done
include(GNUInstallDirs)

if(KORVU_BUILD_UI)
  install(TARGETS korvu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS korvu-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS korvu-notify RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/korvu)

set(KORVU_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/korvu)

# The marker's content is not read; its presence chooses the layout. It is
# made in a folder of its own: beside build/korvu-cli it would make the
# build tree's program an installed one, whose data is in ~/Documents/Korvu
# (a build tree is portable). A marker an older build left there goes.
file(REMOVE ${CMAKE_BINARY_DIR}/install.ini)
file(WRITE ${CMAKE_BINARY_DIR}/install-marker/install.ini
  "; Korvu is installed: settings and batch lists live in the documents folder + /Korvu.\n")
install(FILES ${CMAKE_BINARY_DIR}/install-marker/install.ini DESTINATION ${KORVU_SHARE_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/manual/ DESTINATION ${KORVU_SHARE_DIR}/manual)
# The Help tab's "Readme" button opens this file (found beside the program
# in a portable copy, here in an installation).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${KORVU_SHARE_DIR} RENAME readme.txt)

# The desktop entry starts the program by its absolute path, so that it
# works when PREFIX/bin is not on the session's PATH (~/.local/bin often is
# not). The prefix is known only when installing: the entry is written then.
set(korvu_desktop_entry [=[
set(korvu_bin "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@")
if(NOT IS_ABSOLUTE "${korvu_bin}")
  get_filename_component(korvu_bin "${korvu_bin}" ABSOLUTE)
endif()
file(READ "@CMAKE_SOURCE_DIR@/data/korvu.desktop" korvu_entry)
string(REPLACE "\nExec=korvu " "\nExec=\"${korvu_bin}/korvu\" " korvu_entry "${korvu_entry}")
file(WRITE "@CMAKE_BINARY_DIR@/install-data/korvu.desktop" "${korvu_entry}")
]=])
string(CONFIGURE "${korvu_desktop_entry}" korvu_desktop_entry @ONLY)
install(CODE "${korvu_desktop_entry}")
install(FILES ${CMAKE_BINARY_DIR}/install-data/korvu.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/org.korvu.Korvu.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/completion/korvu-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/data/korvu-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/korvu-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME korvu.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/korvu.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/korvu.1 ${CMAKE_SOURCE_DIR}/docs/man/korvu-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/korvu.bal.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# After a direct installation (not a staged one into DESTDIR, which a package
# build does; its package triggers do this), refresh the MIME database and
# the desktop entries' MIME cache, so that *.bal files open with Korvu.
# Missing tools are skipped.
set(korvu_post_install [=[
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(korvu_update_mime update-mime-database)
  if(korvu_update_mime)
    execute_process(COMMAND "${korvu_update_mime}" "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/mime"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  find_program(korvu_update_desktop update-desktop-database)
  if(korvu_update_desktop)
    execute_process(COMMAND "${korvu_update_desktop}" -q "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/applications"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
]=])
string(CONFIGURE "${korvu_post_install}" korvu_post_install @ONLY)
install(CODE "${korvu_post_install}")

# A smoke test of the installation: install into a temporary prefix, run the
# installed korvu-cli in a temporary home, uninstall.
if(KORVU_BUILD_TESTS)
  add_test(NAME korvu_install_smoke
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_smoke.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(korvu_install_smoke PROPERTIES TIMEOUT 300)
endif()
