# Snapshot of a whole scale: record model, file, compare, and the jobs that read,
# compare and restore scales on the job engine. Qt Core only.
add_library(tarvix_snapshot STATIC
  ${CMAKE_CURRENT_LIST_DIR}/snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_jobs.cpp)
target_link_libraries(tarvix_snapshot PUBLIC tarvix_jobs tarvix_plu_record tarvix_receipt_records tarvix_tables_codec Qt6::Core)
target_compile_definitions(tarvix_snapshot PRIVATE TARVIX_VERSION="${PROJECT_VERSION}")
