# The catalogue template is extracted from the sources on every build, so it can never lag
# behind them; the catalogues in po/ are compiled into <build>/src/locale, where the program
# in the build tree finds them, and installed under share/locale.
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
find_program(MSGMERGE_EXECUTABLE msgmerge REQUIRED)

set(COVASTRO_POT_FILE ${PROJECT_BINARY_DIR}/po/covastro.pot)
set(COVASTRO_BUILD_LOCALE_DIR ${PROJECT_BINARY_DIR}/src/locale)

file(GLOB_RECURSE translated_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
    ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h)
list(SORT translated_sources)

# _() translates now; N_() only marks a key that is translated later from a stored text.
add_custom_command(OUTPUT ${COVASTRO_POT_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/po
    COMMAND ${XGETTEXT_EXECUTABLE} --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_
        --add-comments=TRANSLATORS: --no-wrap --sort-by-file --package-name=covastro
        --package-version=${PROJECT_VERSION} --msgid-bugs-address=covastro-developers
        --output=${COVASTRO_POT_FILE} ${translated_sources}
    DEPENDS ${translated_sources}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Extracting the catalogue template"
    VERBATIM)
add_custom_target(covastro_pot ALL DEPENDS ${COVASTRO_POT_FILE})

file(GLOB catalogues CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(compiled_catalogues)
foreach(catalogue IN LISTS catalogues)
    get_filename_component(language ${catalogue} NAME_WE)
    set(folder ${COVASTRO_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES)
    add_custom_command(OUTPUT ${folder}/covastro.mo
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${MSGFMT_EXECUTABLE} --check --output-file=${folder}/covastro.mo ${catalogue}
        DEPENDS ${catalogue}
        COMMENT "Compiling the ${language} catalogue"
        VERBATIM)
    list(APPEND compiled_catalogues ${folder}/covastro.mo)
    install(FILES ${folder}/covastro.mo DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(covastro_translations ALL DEPENDS ${compiled_catalogues})

# For translators: brings every catalogue in line with the sources (new keys come in empty).
add_custom_target(update-translations
    COMMAND ${CMAKE_COMMAND} -E echo "Catalogues: ${catalogues}"
    DEPENDS ${COVASTRO_POT_FILE})
foreach(catalogue IN LISTS catalogues)
    add_custom_command(TARGET update-translations POST_BUILD
        COMMAND ${MSGMERGE_EXECUTABLE} --quiet --update --backup=none --no-wrap --no-location --no-fuzzy-matching
            ${catalogue} ${COVASTRO_POT_FILE}
        VERBATIM)
endforeach()
