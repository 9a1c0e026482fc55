# The polling thread of a session.
find_package(Threads REQUIRED)
target_link_libraries(qb_kyv44 PUBLIC Threads::Threads)
