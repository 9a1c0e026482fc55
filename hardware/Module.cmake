# The emulated hardware must give the same samples on every machine: no
# fused multiply-add contraction in the model arithmetic.
find_package(Threads REQUIRED)
target_compile_options(qb_hardware PRIVATE -ffp-contract=off)
target_link_libraries(qb_hardware PUBLIC Threads::Threads)
