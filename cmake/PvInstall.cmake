# cmake --install and the Debian package: the two programs, the project's shared libraries in a
# private folder, the desktop entry, the icon and the manual pages. Tests and benchmarks stay out.

# The executables find the libraries relative to themselves, wherever the prefix ends up.
file(RELATIVE_PATH pv_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/${PROJECT_NAME}")
set_target_properties(pvhost pvledger PROPERTIES INSTALL_RPATH "$ORIGIN/${pv_bin_to_lib}")
install(TARGETS pvhost pvledger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

get_property(pv_shared_libraries GLOBAL PROPERTY PV_SHARED_LIBRARIES)
install(TARGETS ${pv_shared_libraries} LIBRARY DESTINATION ${PV_INSTALL_LIBDIR})

install(FILES app/pvhost.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES app/pvhost.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages, compressed as Debian keeps them.
find_program(PV_GZIP gzip)
foreach(page app/pvhost.1 cli/pvledger.1)
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
  if(PV_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${name}.gz
      COMMAND ${PV_GZIP} -9nc ${CMAKE_BINARY_DIR}/man/${name} > ${CMAKE_BINARY_DIR}/man/${name}.gz
      DEPENDS ${CMAKE_BINARY_DIR}/man/${name} VERBATIM)
    list(APPEND pv_man_pages ${CMAKE_BINARY_DIR}/man/${name}.gz)
  else()
    list(APPEND pv_man_pages ${CMAKE_BINARY_DIR}/man/${name})
  endif()
endforeach()
add_custom_target(pv_man_pages ALL DEPENDS ${pv_man_pages})
install(FILES ${pv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The record that makes an installed pvhost keep its settings and data in the XDG directories:
# the directory the executables were installed to, as the prefix of this install names it
# (DESTDIR, a staging root, is not part of it). A copy moved elsewhere no longer matches it.
set(pv_install_record "${CMAKE_INSTALL_DATADIR}/pvhost/installed-bindir")
file(RELATIVE_PATH pv_bin_to_record "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/pvhost/installed-bindir")
target_compile_definitions(pvhostapp PRIVATE PV_INSTALL_RECORD="${pv_bin_to_record}")
install(CODE "
  set(pv_bindir \"${CMAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${pv_bindir}\")
    set(pv_bindir \"\${CMAKE_INSTALL_PREFIX}/\${pv_bindir}\")
  endif()
  set(pv_record \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pv_install_record}\")
  message(STATUS \"Installing: \${pv_record}\")
  file(WRITE \"\${pv_record}\" \"\${pv_bindir}\\n\")
")

# cpack -G DEB from the build folder.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pvledger developers")
set(CPACK_PACKAGE_CONTACT "pvledger developers <pvledger@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Household ledger (家庭账本) with loans book and record query")
set(CPACK_PACKAGE_DESCRIPTION "A desktop program that keeps a household's accounts, currencies,
income and expense categories and every money movement in one SQLite database, with a loans
book and a record query, and the command-line companion pvledger.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The prefix the install step sees is the package's own, the staging folder coming through DESTDIR,
# so that the install record names /usr/bin.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries do not show: Qt's platform plugins, Qt's own Chinese texts for its dialogs,
# and a font for the Chinese text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk")
include(CPack)
