# The save and load rules on the in-memory file system: the portable rules
# linked with storage/file_system_memory.cc instead of the system's twin.
# Included by the Linux and the Windows tests.
add_executable(gradebook_storage_rules_tests
  ${PROJECT_SOURCE_DIR}/storage/database_source_rules_test.cc
  ${PROJECT_SOURCE_DIR}/storage/file_replace_rules_test.cc
  ${PROJECT_SOURCE_DIR}/storage/file_system_memory.cc
  ${PROJECT_SOURCE_DIR}/storage/sighting_rules_test.cc
  ${PROJECT_SOURCE_DIR}/storage/temporary_name_${GRADEBOOK_SYSTEM}.cc
  $<TARGET_OBJECTS:gradebook_storage_rules>
)
target_include_directories(gradebook_storage_rules_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(gradebook_storage_rules_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_options(gradebook_storage_rules_tests PRIVATE ${GRADEBOOK_WARNINGS})
if(NOT WIN32)
  gtest_discover_tests(gradebook_storage_rules_tests PROPERTIES TIMEOUT 120)
endif()
