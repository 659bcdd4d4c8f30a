# The languages of gradebook-tool's messages, one po/LANGUAGE.po each, and
# how each is compiled with msgfmt: for the POSIX build, into the catalog
# it installs; for Windows, into the table compiled into the program.

set(GRADEBOOK_LANGUAGES zh_TW)
find_program(GRADEBOOK_MSGFMT msgfmt)

# Compiles po/LANGUAGE.po into OUTPUT, a .mo catalog, checked by msgfmt.
function(gradebook_compile_catalog language output)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${GRADEBOOK_MSGFMT} --check -o ${output} ${PROJECT_SOURCE_DIR}/po/${language}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
    VERBATIM)
endfunction()
