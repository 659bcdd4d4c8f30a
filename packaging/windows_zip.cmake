# The Windows zip, gradebook-VERSION-win64.zip (`cpack --preset windows`),
# for teachers rather than developers: the three programs, the guide in
# Traditional Chinese (使用說明.html) with the pictures it shows, the LICENSE,
# and the manual pages as HTML, in English at the top and in Traditional
# Chinese in zh_TW/. The pages are made by mandoc on the build machine:
# groff's html device puts a space between every two Chinese characters,
# mandoc keeps a line's characters together.

find_program(GRADEBOOK_MANDOC mandoc)
if(GRADEBOOK_MANDOC)
  set(html_dir ${CMAKE_BINARY_DIR}/html)
  # Each page as doc/PATH.1 and html/PATH.html, PATH with its language folder.
  set(html_pages)
  foreach(page gradebook gradebook-tool zh_TW/gradebook zh_TW/gradebook-tool)
    get_filename_component(folder ${html_dir}/${page}.html DIRECTORY)
    add_custom_command(OUTPUT ${html_dir}/${page}.html
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${GRADEBOOK_MANDOC} -Thtml -Kutf-8 ${PROJECT_SOURCE_DIR}/doc/${page}.1
              > ${html_dir}/${page}.html
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1
      VERBATIM)
    list(APPEND html_pages ${html_dir}/${page}.html)
  endforeach()
  # gradebook-utf8's page is gradebook's (.so man1/gradebook.1), under its
  # own name.
  foreach(language_folder . zh_TW)
    set(utf8_page ${html_dir}/${language_folder}/gradebook-utf8.html)
    add_custom_command(OUTPUT ${utf8_page}
      COMMAND ${CMAKE_COMMAND} -E copy ${html_dir}/${language_folder}/gradebook.html ${utf8_page}
      DEPENDS ${html_dir}/${language_folder}/gradebook.html
      VERBATIM)
    list(APPEND html_pages ${utf8_page})
  endforeach()
  add_custom_target(manual_html ALL DEPENDS ${html_pages})
  foreach(page ${html_pages})
    file(RELATIVE_PATH in_zip ${html_dir} ${page})
    get_filename_component(folder ${in_zip} DIRECTORY)
    if(folder STREQUAL "")
      set(folder .)
    endif()
    install(FILES ${page} DESTINATION ${folder})
  endforeach()
else()
  message(WARNING "mandoc not found: the Windows zip will lack the manual pages")
endif()
install(FILES LICENSE "doc/使用說明.html" DESTINATION .)
# Where the guide's links find them.
install(FILES doc/pictures/report.png doc/pictures/card.png DESTINATION pictures)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME gradebook)
set(CPACK_PACKAGE_VENDOR "The gradebook authors")
set(CPACK_PACKAGE_FILE_NAME gradebook-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
