# The "kopia wagi" window over the snapshot jobs.
add_library(tarvix_backup STATIC ${CMAKE_CURRENT_LIST_DIR}/scale_copy_window.cpp)
target_link_libraries(tarvix_backup PUBLIC tarvix_jobs_ui tarvix_snapshot)
target_link_libraries(tarvix_app PUBLIC tarvix_backup)
