# With fuzzing on, the tree library carries libFuzzer's coverage counters, so
# that the fuzz targets over tree files can see which paths of the loader an
# input reaches.
if(QB_FUZZ)
  target_compile_options(qb_tree PRIVATE -fsanitize=fuzzer-no-link)
endif()
