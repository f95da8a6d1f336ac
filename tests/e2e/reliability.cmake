# Faults, floods and memory: the program under load and after losing its server.

add_executable(e2e_stress stress.cpp)
target_link_libraries(e2e_stress PRIVATE PkgConfig::X11)
set(E2E_STRESS $<TARGET_FILE:e2e_stress>)

vexmor_e2e_test(e2e_bad_display ${E2E_SCRIPTS}/bad_display.sh ${E2E_PROGRAM})
vexmor_e2e_test(e2e_wm_restart ${E2E_SCRIPTS}/wm_restart.sh ${E2E_PROGRAM} ${E2E_TOOL})
foreach(mode openbox nowm)
  vexmor_e2e_test(e2e_lost_connection_${mode} ${E2E_SCRIPTS}/lost_connection.sh ${E2E_PROGRAM} ${E2E_TOOL}
                  ${E2E_STRESS} ${mode})
  vexmor_e2e_test(e2e_resize_storm_${mode} ${E2E_SCRIPTS}/resize_storm.sh ${E2E_PROGRAM} ${E2E_TOOL}
                  ${E2E_STRESS} ${mode})
  vexmor_e2e_test(e2e_expose_storm_${mode} ${E2E_SCRIPTS}/expose_storm.sh ${E2E_PROGRAM} ${E2E_TOOL}
                  ${E2E_STRESS} ${mode})
  vexmor_e2e_test(e2e_press_flood_${mode} ${E2E_SCRIPTS}/press_flood.sh ${E2E_PROGRAM} ${E2E_TOOL} ${mode})
endforeach()

# Memcheck cannot run a program built with AddressSanitizer.
if(NOT VEXMOR_SANITIZE)
  vexmor_e2e_test(e2e_valgrind ${E2E_SCRIPTS}/valgrind.sh ${E2E_PROGRAM} ${E2E_TOOL})
endif()
