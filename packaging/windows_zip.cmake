# The Windows zip, gradebook-VERSION-win64.zip (`cpack --preset windows`):
# the three programs, the README, the guide with its pictures (in doc/, where
# the README's links find them), the LICENSE and the manual pages as HTML,
# made by groff on the build machine (Debian's groff package has the html
# device; groff-base does not). HTML has every character, so the warnings
# about characters troff lacks a glyph for are off.

find_program(GRADEBOOK_GROFF groff)
if(GRADEBOOK_GROFF)
  set(html_dir ${CMAKE_BINARY_DIR}/html)
  set(html_pages)
  foreach(page gradebook gradebook-tool)
    add_custom_command(OUTPUT ${html_dir}/${page}.html
      COMMAND ${CMAKE_COMMAND} -E make_directory ${html_dir}
      COMMAND ${GRADEBOOK_GROFF} -Thtml -man -Kutf8 -P-l -Wchar ${PROJECT_SOURCE_DIR}/doc/${page}.1
              > ${html_dir}/${page}.html
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1
      VERBATIM)
    list(APPEND html_pages ${html_dir}/${page}.html)
  endforeach()
  # gradebook-utf8's page is gradebook's (.so man1/gradebook.1).
  add_custom_command(OUTPUT ${html_dir}/gradebook-utf8.html
    COMMAND ${CMAKE_COMMAND} -E copy ${html_dir}/gradebook.html ${html_dir}/gradebook-utf8.html
    DEPENDS ${html_dir}/gradebook.html
    VERBATIM)
  list(APPEND html_pages ${html_dir}/gradebook-utf8.html)
  add_custom_target(manual_html ALL DEPENDS ${html_pages})
  install(FILES ${html_pages} DESTINATION .)
else()
  message(WARNING "groff not found: the Windows zip will lack the manual pages")
endif()
install(FILES README.md LICENSE DESTINATION .)
install(FILES doc/guide.md DESTINATION doc)
install(FILES doc/pictures/report.png doc/pictures/card.png DESTINATION doc/pictures)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME gradebook)
set(CPACK_PACKAGE_VENDOR "The gradebook authors")
set(CPACK_PACKAGE_FILE_NAME gradebook-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
