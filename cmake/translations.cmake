# The owner's language: the catalogs of po/<area>/<language>.po, joined per
# language (msgcat) and compiled (msgfmt --check-format) into
# <build>/locale/<language>/LC_MESSAGES/vuzuzod-toolbox.mo, where the
# programs run from the build tree find them; installed to share/locale.
# The pseudo-language is made from every text the tree marks.
set(VZ_LANGUAGES nl de es fr it ca)
set(VZ_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
find_program(VZ_MSGCAT msgcat REQUIRED)
find_program(VZ_MSGFMT msgfmt REQUIRED)
find_program(VZ_XGETTEXT xgettext REQUIRED)
# Debian's own Python, where polib is.
find_program(VZ_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VZ_PYTHON python3 REQUIRED)
set(VZ_CATALOGS_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/catalogs.py)

set(vz_catalog_files)
foreach(language IN LISTS VZ_LANGUAGES)
  file(GLOB parts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*/${language}.po)
  if(NOT parts)
    continue()
  endif()
  list(SORT parts)
  set(joined ${CMAKE_BINARY_DIR}/po/${language}.po)
  set(catalog ${VZ_LOCALE_DIR}/${language}/LC_MESSAGES/vuzuzod-toolbox.mo)
  add_custom_command(OUTPUT ${catalog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${VZ_LOCALE_DIR}/${language}/LC_MESSAGES
    COMMAND ${VZ_MSGCAT} --use-first -o ${joined} ${parts}
    COMMAND ${VZ_MSGFMT} --check-format -o ${catalog} ${joined}
    DEPENDS ${parts}
    COMMENT "Compiling the ${language} catalog"
    VERBATIM)
  list(APPEND vz_catalog_files ${catalog})
  if(NOT WIN32)
    install(FILES ${catalog} DESTINATION share/locale/${language}/LC_MESSAGES)
  endif()
endforeach()

# The pseudo-language, for the tests and screenshots only (not installed).
file(GLOB_RECURSE vz_marked_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h
  ${PROJECT_SOURCE_DIR}/cli/*.cpp ${PROJECT_SOURCE_DIR}/cli/*.h
  ${PROJECT_SOURCE_DIR}/core/*.cpp ${PROJECT_SOURCE_DIR}/core/*.h
  ${PROJECT_SOURCE_DIR}/database/*.cpp ${PROJECT_SOURCE_DIR}/database/*.h
  ${PROJECT_SOURCE_DIR}/device/*.cpp ${PROJECT_SOURCE_DIR}/device/*.h
  ${PROJECT_SOURCE_DIR}/firmware/*.cpp ${PROJECT_SOURCE_DIR}/firmware/*.h
  ${PROJECT_SOURCE_DIR}/formats/*.cpp ${PROJECT_SOURCE_DIR}/formats/*.h
  ${PROJECT_SOURCE_DIR}/platform/*.cpp ${PROJECT_SOURCE_DIR}/platform/*.h
  ${PROJECT_SOURCE_DIR}/programs/*.cpp ${PROJECT_SOURCE_DIR}/programs/*.h
  ${PROJECT_SOURCE_DIR}/protocol/*.cpp ${PROJECT_SOURCE_DIR}/protocol/*.h
  ${PROJECT_SOURCE_DIR}/resources/*.cpp ${PROJECT_SOURCE_DIR}/resources/*.h
  ${PROJECT_SOURCE_DIR}/simulator/*.cpp ${PROJECT_SOURCE_DIR}/simulator/*.h
  ${PROJECT_SOURCE_DIR}/userpoints/*.cpp ${PROJECT_SOURCE_DIR}/userpoints/*.h)
set(vz_pseudo_catalog ${VZ_LOCALE_DIR}/pseudo/LC_MESSAGES/vuzuzod-toolbox.mo)
add_custom_command(OUTPUT ${vz_pseudo_catalog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po ${VZ_LOCALE_DIR}/pseudo/LC_MESSAGES
  COMMAND ${VZ_PYTHON} ${VZ_CATALOGS_SCRIPT} pot ${CMAKE_BINARY_DIR}/po/vuzuzod-toolbox.pot
  COMMAND ${VZ_PYTHON} ${VZ_CATALOGS_SCRIPT} pseudo ${CMAKE_BINARY_DIR}/po/vuzuzod-toolbox.pot
    ${CMAKE_BINARY_DIR}/po/pseudo.po
  COMMAND ${VZ_MSGFMT} --check-format -o ${vz_pseudo_catalog} ${CMAKE_BINARY_DIR}/po/pseudo.po
  DEPENDS ${vz_marked_sources} ${VZ_CATALOGS_SCRIPT}
  COMMENT "Making the pseudo-language's catalog"
  VERBATIM)
list(APPEND vz_catalog_files ${vz_pseudo_catalog})

add_custom_target(vz_catalogs ALL DEPENDS ${vz_catalog_files})
