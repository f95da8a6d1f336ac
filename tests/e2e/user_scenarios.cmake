# What a user does with the window and its box, seen on screen.

# Lays a plain window over part of the screen and takes it away on a signal.
add_executable(e2e_cover cover.cpp)
target_link_libraries(e2e_cover PRIVATE PkgConfig::X11)

foreach(mode openbox nowm)
  foreach(group resizing box_caption box_dismiss box_repaint)
    vexmor_e2e_test(e2e_${group}_${mode} ${E2E_SCRIPTS}/${group}.sh ${E2E_PROGRAM} ${E2E_TOOL} ${mode})
  endforeach()
  vexmor_e2e_test(e2e_uncovering_${mode} ${E2E_SCRIPTS}/uncovering.sh ${E2E_PROGRAM} ${E2E_TOOL}
                  $<TARGET_FILE:e2e_cover> ${mode})
endforeach()
