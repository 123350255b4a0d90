fuzz_target(fuzz_logo_file logo_file_fuzz.cpp LIBS tarvix_logo)
