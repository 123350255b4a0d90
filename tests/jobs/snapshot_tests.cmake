# Snapshot of a whole scale: model, file and compare.
tarvix_test(snapshot_test ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp)
target_link_libraries(snapshot_test PRIVATE tarvix_snapshot)
target_compile_definitions(snapshot_test PRIVATE SNAPSHOT_DOC="${PROJECT_SOURCE_DIR}/docs/snapshot.md")
tarvix_test(snapshot_jobs_test ${CMAKE_CURRENT_LIST_DIR}/snapshot_jobs_test.cpp)
target_link_libraries(snapshot_jobs_test PRIVATE tarvix_snapshot)
# The command line as a process, on the demo shop.
tarvix_test(snapshot_cli_test ${CMAKE_CURRENT_LIST_DIR}/snapshot_cli_test.cpp)
target_link_libraries(snapshot_cli_test PRIVATE tarvix_snapshot)
add_dependencies(snapshot_cli_test tarvix-cli)
target_compile_definitions(snapshot_cli_test PRIVATE TARVIX_CLI="$<TARGET_FILE:tarvix-cli>")
tarvix_test(scale_copy_window_test ${CMAKE_CURRENT_LIST_DIR}/scale_copy_window_test.cpp)
