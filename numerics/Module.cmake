# The numerical library never enables floating-point traps (IEEE results,
# division by zero is never reported), so the compiler may evaluate both arms
# of a selection: that lets the per-element kernels become vector code.
target_compile_options(qb_numerics PRIVATE -fno-trapping-math)
# Each kernel gives the same bits in every variant the loader may pick, so
# no variant may contract a product and a sum into a fused multiply-add.
target_compile_options(qb_numerics PRIVATE -ffp-contract=off)
