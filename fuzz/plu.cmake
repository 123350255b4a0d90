fuzz_target(fuzz_plu_rows plu_rows_fuzz.cpp LIBS tarvix_plu_record)
