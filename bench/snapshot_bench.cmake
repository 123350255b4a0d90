# The snapshot file of a full scale, written and read; a full snapshot from tarvix-cli.
add_executable(snapshot_bench ${CMAKE_CURRENT_LIST_DIR}/snapshot_bench.cpp)
target_link_libraries(snapshot_bench PRIVATE tarvix_snapshot benchmark::benchmark)
add_dependencies(snapshot_bench tarvix-cli)
target_compile_definitions(snapshot_bench PRIVATE TARVIX_CLI="$<TARGET_FILE:tarvix-cli>")
