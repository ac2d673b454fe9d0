# Preload libraries for the end-to-end rows that run the real programs on a
# troubled disk: one makes every flush to disk slow (a busy disk), one kills
# the program the moment a chosen save has landed (a crash).
if(TARGET test_monitor)
  add_library(hkt-slow-fsync MODULE "${CMAKE_CURRENT_SOURCE_DIR}/support/SlowFsync.c")
  target_link_libraries(hkt-slow-fsync PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(test_monitor hkt-slow-fsync)
  target_compile_definitions(test_monitor PRIVATE HKT75_SLOW_FSYNC_LIBRARY="$<TARGET_FILE:hkt-slow-fsync>")
  add_library(hkt-kill-at-save MODULE "${CMAKE_CURRENT_SOURCE_DIR}/support/KillAtSave.c")
  target_link_libraries(hkt-kill-at-save PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(test_monitor hkt-kill-at-save)
  target_compile_definitions(test_monitor PRIVATE HKT75_KILL_AT_SAVE_LIBRARY="$<TARGET_FILE:hkt-kill-at-save>")
endif()
