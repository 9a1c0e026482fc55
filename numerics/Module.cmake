# The numerical library never enables floating-point traps (IEEE results,
# division by zero is never reported), so the compiler may evaluate both arms
# of a selection: that lets the per-element kernels become vector code.
target_compile_options(qb_numerics PRIVATE -fno-trapping-math)
# Each kernel gives the same bits in every variant the loader may pick, so
# no variant may contract a product and a sum into a fused multiply-add.
target_compile_options(qb_numerics PRIVATE -ffp-contract=off)
# GCC 12's AVX-512 intrinsics start from deliberately undefined vectors and
# then warn that those may be used uninitialized (a false alarm of that
# version's headers).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/numerics/VectorConvert.cpp PROPERTIES
    COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()
