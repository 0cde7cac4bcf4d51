# The downloads, made by CPack from the targets above (release.sh runs it):
# - the Windows build: vorkanth-<version>-win32.zip with vorkanth.exe, vorkanth-cli.exe,
#   LIESMICH.txt and the target dialog's picture it names at the top, as Explorer's "Alle
#   extrahieren" already makes a folder of its own;
# - the Linux build: vorkanth-cli_<version>_amd64.deb with the program in /usr/bin, its manual
#   page, bash completion, copyright (with the licence of LICENSE) and changelog.
# Each package has its SHA-256 beside it.

set(CPACK_PACKAGE_NAME vorkanth)
set(CPACK_PACKAGE_VENDOR "M. Mustermann")
set(CPACK_PACKAGE_CONTACT "M. Mustermann <mm@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "disk space of a folder's files at other cluster sizes")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(vorkanth_windows_name win32)
  else()
    set(vorkanth_windows_name win64)
  endif()
  # Windows' own editor reads the text in UTF-8 by its byte order mark, and wants CRLF.
  file(READ ${CMAKE_CURRENT_LIST_DIR}/LIESMICH.txt vorkanth_readme)
  string(ASCII 239 187 191 vorkanth_byte_order_mark)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/LIESMICH.txt
       CONTENT "${vorkanth_byte_order_mark}${vorkanth_readme}" @ONLY NEWLINE_STYLE CRLF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/LIESMICH.txt)

  install(TARGETS vorkanth vorkanth-cli RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/LIESMICH.txt ${CMAKE_SOURCE_DIR}/docs/screenshot-ziel.png
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vorkanth-${PROJECT_VERSION}-${vorkanth_windows_name})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  # Debian wants manual pages and changelogs compressed, without a time stamp in the header.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vorkanth-cli.1
                 ${CMAKE_BINARY_DIR}/packaging/vorkanth-cli.1 @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog
                 COPYONLY)
  # The copyright file carries the licence's full text: Debian's common licences hold no MIT.
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE vorkanth_license)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/copyright
                 @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
  set(vorkanth_compressed)
  foreach(source vorkanth-cli.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${source}.gz
      COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/${source}
      DEPENDS ${CMAKE_BINARY_DIR}/packaging/${source}
      VERBATIM)
    list(APPEND vorkanth_compressed ${CMAKE_BINARY_DIR}/packaging/${source}.gz)
  endforeach()
  add_custom_target(vorkanth-cli-docs ALL DEPENDS ${vorkanth_compressed})

  install(TARGETS vorkanth-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/vorkanth-cli.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/vorkanth-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vorkanth-cli)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorkanth-cli)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vorkanth-cli)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME vorkanth-cli)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.example.org/)
  # Empty for the static program of the release; a dynamic build gets what it links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The synopsis is the summary above; these lines are the extended description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"vorkanth-cli walks a folder and all its subfolders, adds up the file sizes
and shows, for each cluster size from 512 bytes to 64 KiB (or any power of
two up to 32 MiB), how much space the files would occupy on a volume
formatted with it: in bytes, megabytes and per cent of the raw total. It
can recommend the largest cluster size that wastes little, and show which
file sizes the slack comes from. Output is a table or JSON; its texts are
German.")
endif()

include(CPack)
