find_package(Threads REQUIRED)
target_link_libraries(qb_interface PUBLIC Threads::Threads)
