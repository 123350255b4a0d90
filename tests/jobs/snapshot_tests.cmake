# Snapshot of a whole scale: model, file and compare.
tarvix_test(snapshot_test ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp)
target_link_libraries(snapshot_test PRIVATE tarvix_snapshot)
target_compile_definitions(snapshot_test PRIVATE SNAPSHOT_DOC="${PROJECT_SOURCE_DIR}/docs/snapshot.md")
tarvix_test(snapshot_jobs_test ${CMAKE_CURRENT_LIST_DIR}/snapshot_jobs_test.cpp)
target_link_libraries(snapshot_jobs_test PRIVATE tarvix_snapshot)
