# The tests of the Windows build, run under Wine: the unit tests that need
# no POSIX system, and the whole-program dialogues through the Windows twin
# of the test support, on pipes and files. Tests that need a pseudo-terminal,
# strace, resource limits, root or another user are for Linux only: their
# files are not compiled here, or the cases are left out with #ifndef _WIN32.

# Wine with its own folder in the build tree, quiet. The fixture "wine"
# below boots it before the first test and keeps its server up for the run;
# when the tests end, it stops the server and removes the folder (some 700 MB).
set(GRADEBOOK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine-run CONTENT [[#!/bin/sh
export WINEPREFIX="@GRADEBOOK_WINE_PREFIX@" WINEDEBUG=-all
exec "@CMAKE_CROSSCOMPILING_EMULATOR@" "$@"
]] @ONLY)
file(CHMOD ${CMAKE_BINARY_DIR}/wine-run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(GRADEBOOK_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)

set(GRADEBOOK_WINDOWS_TEST_SOURCES
  ${PROJECT_SOURCE_DIR}/records/grade_list_test.cc
  ${PROJECT_SOURCE_DIR}/records/student_test.cc
  ${PROJECT_SOURCE_DIR}/storage/reload_test.cc
  ${PROJECT_SOURCE_DIR}/storage/system_file_test.cc
  ${PROJECT_SOURCE_DIR}/text/case_fold_test.cc
  ${PROJECT_SOURCE_DIR}/tool/csv_test.cc
  ${PROJECT_SOURCE_DIR}/tool/formula_guard_test.cc
  ${PROJECT_SOURCE_DIR}/tool/class_details_file_test.cc
  ${PROJECT_SOURCE_DIR}/tool/class_figures_test.cc
  ${PROJECT_SOURCE_DIR}/tool/class_name_test.cc
  ${PROJECT_SOURCE_DIR}/tool/class_page_test.cc
  ${PROJECT_SOURCE_DIR}/tool/compiled_catalog_test.cc
  ${PROJECT_SOURCE_DIR}/tool/console_text_test.cc
  ${PROJECT_SOURCE_DIR}/tool/import_table_test.cc
  ${PROJECT_SOURCE_DIR}/tool/language_choice_test.cc
  ${PROJECT_SOURCE_DIR}/tool/shown_text_test.cc
  ${PROJECT_SOURCE_DIR}/tool/text_coding_test.cc
  ${PROJECT_SOURCE_DIR}/tool/translation_test.cc
  database_file_program_test.cc
  menu_dialogue_test.cc
  prompt_before_wait_test.cc
  texts_test.cc
  tool_check_stats_test.cc
  tool_details_test.cc
  tool_class_names_test.cc
  tool_report_test.cc
  tool_shown_names_test.cc
  tool_spreadsheet_csv_test.cc
  tool_transfer_test.cc
  two_sessions_test.cc
  windows_closed_output_test.cc
  windows_killed_save_test.cc
  windows_saved_file_test.cc
  support/big5.cc
  support/captured_console_windows.cc
  support/child_process_windows.cc
  support/database_image.cc
  support/dialogue.cc
  support/program_run_windows.cc
  support/tool_run_windows.cc
  support/windows_process.cc
  ${PROJECT_SOURCE_DIR}/text/file_name_code_page_utf8_windows.cc
)
add_executable(gradebook_tests ${GRADEBOOK_WINDOWS_TEST_SOURCES})
target_include_directories(gradebook_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(gradebook_tests PRIVATE gradebook_tool_core GTest::gtest GTest::gtest_main)
# GCC 12's -Wrestrict takes std::string's operator+ for an overlapping copy
# at -O2 (GCC bug 105651) in the tests' string building.
target_compile_options(gradebook_tests PRIVATE ${GRADEBOOK_WARNINGS} -Wno-restrict)
target_link_options(gradebook_tests PRIVATE -static)
# The test runs under Wine, where the build tree is on drive Z:.
target_compile_definitions(gradebook_tests PRIVATE
  GRADEBOOK_BINARY="Z:$<TARGET_FILE:gradebook>"
  GRADEBOOK_UTF8_BINARY="Z:$<TARGET_FILE:gradebook-utf8>"
  GRADEBOOK_TOOL_BINARY="Z:$<TARGET_FILE:gradebook-tool>")
add_dependencies(gradebook_tests gradebook gradebook-utf8 gradebook-tool)
set_target_properties(gradebook_tests PROPERTIES CROSSCOMPILING_EMULATOR ${GRADEBOOK_WINE_RUN})

# The fixture runs for any set of tests, ctest -R one_test too.
set(GRADEBOOK_WINE_SESSION sh ${CMAKE_CURRENT_SOURCE_DIR}/wine_session.sh)
add_test(NAME wine_server_start
         COMMAND ${GRADEBOOK_WINE_SESSION} start ${GRADEBOOK_WINE_PREFIX} ${GRADEBOOK_WINE_RUN}
                 $<TARGET_FILE:gradebook-tool>)
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
add_test(NAME wine_server_stop
         COMMAND ${GRADEBOOK_WINE_SESSION} stop ${GRADEBOOK_WINE_PREFIX} ${GRADEBOOK_WINE_RUN})
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120)

# The tests are listed when ctest runs, not by the build: a build then makes
# no Wine folder.
gtest_discover_tests(gradebook_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine
                                ENVIRONMENT "WINEPREFIX=${GRADEBOOK_WINE_PREFIX};WINEDEBUG=-all")

# The save and load rules on the in-memory file system, under Wine too.
include(storage_rules_tests.cmake)
target_compile_definitions(gradebook_storage_rules_tests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(gradebook_storage_rules_tests PRIVATE advapi32 bcrypt)
target_link_options(gradebook_storage_rules_tests PRIVATE -static)
set_target_properties(gradebook_storage_rules_tests PROPERTIES CROSSCOMPILING_EMULATOR ${GRADEBOOK_WINE_RUN})
gtest_discover_tests(gradebook_storage_rules_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine
                                ENVIRONMENT "WINEPREFIX=${GRADEBOOK_WINE_PREFIX};WINEDEBUG=-all")

# gradebook-tool.exe at Wine's console on a pseudo-terminal (script(1)).
add_test(NAME windows_tool_at_console
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows_console_tool_test.sh
                 ${GRADEBOOK_WINE_RUN} $<TARGET_FILE:gradebook-tool>)
set_tests_properties(windows_tool_at_console PROPERTIES FIXTURES_REQUIRED wine
                     SKIP_RETURN_CODE 77 TIMEOUT 300)

# gradebook.exe and gradebook-utf8.exe at Wine's console on a pseudo-terminal:
# a typed session with a Chinese name, the Chinese shown and the file saved.
find_program(GRADEBOOK_PYTHON python3)
if(GRADEBOOK_PYTHON)
  add_test(NAME windows_programs_at_console
           COMMAND ${GRADEBOOK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows_console_session_test.py
                   ${GRADEBOOK_WINE_RUN} $<TARGET_FILE:gradebook> $<TARGET_FILE:gradebook-utf8>)
  set_tests_properties(windows_programs_at_console PROPERTIES FIXTURES_REQUIRED wine
                       SKIP_RETURN_CODE 77 TIMEOUT 60)
  # gradebook-tool.exe enter with answers piped in, as on Linux.
  add_test(NAME gradebook_tool_enter
           COMMAND ${GRADEBOOK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tool_enter_test.py --pipes-only
                   ${GRADEBOOK_WINE_RUN} $<TARGET_FILE:gradebook-tool>)
  set_tests_properties(gradebook_tool_enter PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
  # ... and typed at Wine's console, read as characters at code pages 950 and 437.
  add_test(NAME gradebook_tool_enter_at_console
           COMMAND ${GRADEBOOK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tool_enter_test.py
                   --wine-console ${GRADEBOOK_WINE_RUN} $<TARGET_FILE:gradebook-tool>)
  set_tests_properties(gradebook_tool_enter_at_console PROPERTIES FIXTURES_REQUIRED wine
                       SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# Both programs in a real console window, wineconsole under Xvfb, typed to
# by xdotool: Ctrl+Z then Enter ends each, and after a normal end, Ctrl+Z
# and Ctrl+C the console's code pages are the ones it had before. The keeper
# holds the console open across Ctrl+C.
add_executable(console_keeper support/console_keeper_windows.cc)
target_compile_options(console_keeper PRIVATE ${GRADEBOOK_WARNINGS})
target_link_options(console_keeper PRIVATE -static)
if(GRADEBOOK_PYTHON)
  add_test(NAME windows_programs_in_console_window
           COMMAND ${GRADEBOOK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows_console_window_test.py
                   ${GRADEBOOK_WINE_RUN} $<TARGET_FILE:console_keeper> $<TARGET_FILE:gradebook>
                   $<TARGET_FILE:gradebook-utf8>)
  set_tests_properties(windows_programs_in_console_window PROPERTIES FIXTURES_REQUIRED wine
                       SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()

# export --format=xlsx by gradebook-tool.exe, its workbook read back by
# the same checks as on Linux.
if(GRADEBOOK_PYTHON AND GRADEBOOK_TOOL_WRITES_XLSX)
  add_test(NAME windows_tool_xlsx_export
           COMMAND ${GRADEBOOK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/xlsx_export_test.py
                   $<TARGET_FILE:gradebook-tool> ${GRADEBOOK_WINE_RUN})
  set_tests_properties(windows_tool_xlsx_export PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()

# import of xlsx workbooks by gradebook-tool.exe: the same cases as on
# Linux, hostile files among them (without the limit on memory, which
# Wine's reservations would pass).
if(GRADEBOOK_PYTHON)
  add_test(NAME windows_tool_xlsx_import
           COMMAND ${GRADEBOOK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/xlsx_import_test.py
                   $<TARGET_FILE:gradebook-tool> ${GRADEBOOK_WINE_RUN})
  set_tests_properties(windows_tool_xlsx_import PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()

# gradebook-tool.exe speaks the zh_TW catalog byte for byte as on Linux, and
# every message has its translation there: the same tests as Linux's.
add_test(NAME gradebook_tool_chinese
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tool_chinese_test.sh ${CMAKE_COMMAND}
                 ${CMAKE_BINARY_DIR} ${GRADEBOOK_WINE_RUN})
set_tests_properties(gradebook_tool_chinese PROPERTIES FIXTURES_REQUIRED wine
                     SKIP_RETURN_CODE 77 TIMEOUT 300)
add_test(NAME gradebook_tool_translations_complete
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/translation_catalog_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(gradebook_tool_translations_complete PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# Linked statically: the programs need no DLL beyond Windows' own.
find_program(GRADEBOOK_OBJDUMP x86_64-w64-mingw32-objdump)
if(GRADEBOOK_OBJDUMP)
  add_test(NAME windows_programs_need_only_system_dlls
           COMMAND sh -c "! ${GRADEBOOK_OBJDUMP} -p \"$0\" \"$1\" \"$2\" | grep 'DLL Name' | grep -viE ': (kernel32|advapi32|msvcrt|bcrypt|shell32)\\.dll$'"
                   $<TARGET_FILE:gradebook> $<TARGET_FILE:gradebook-utf8> $<TARGET_FILE:gradebook-tool>)
endif()

# The zip as cpack makes it: the files for users and no others, every link
# of its HTML pages inside it, and the manual pages' Chinese joined up.
find_program(GRADEBOOK_PYTHON python3)
if(GRADEBOOK_PYTHON)
  add_test(NAME windows_zip_contents
           COMMAND ${GRADEBOOK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows_zip_test.py
                   ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(windows_zip_contents PROPERTIES TIMEOUT 120)
endif()
