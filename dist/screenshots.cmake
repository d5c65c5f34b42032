# The store screenshots: screenshots.script run headless in a folder of its own (so that a game
# running from the build tree keeps its lock and its table), each picture doubled into a PNG.
# cmake -DPROGRAM=... -DASSETGEN=... -DASSETS=build-dir -DSCRIPT=... -DOUT=dir -P screenshots.cmake
set(run ${OUT}/run)
file(REMOVE_RECURSE ${run})
file(MAKE_DIRECTORY ${run})
foreach(f my.bmp zako.bmp boss.bmp op.mid bgm.mid boss.mid Bak1.wav)
  file(COPY ${ASSETS}/${f} DESTINATION ${run})
endforeach()
file(READ ${SCRIPT} text)
string(REPLACE "screenshot " "screenshot ${run}/" text "${text}")
file(WRITE ${run}/script "${text}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy --unset=DISPLAY
          ${PROGRAM} --headless --folder ${run} ${run}/script
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the headless run for the screenshots failed (${status})")
endif()
string(REGEX MATCHALL "screenshot [^\n]+\\.bmp" shots "${text}")
foreach(shot ${shots})
  string(REGEX REPLACE "^screenshot (.*)\\.bmp$" "\\1" bmp "${shot}")
  get_filename_component(name ${bmp} NAME)
  execute_process(COMMAND ${ASSETGEN} screenshot ${bmp}.bmp ${OUT}/${name}.png RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot make ${OUT}/${name}.png")
  endif()
endforeach()
file(REMOVE_RECURSE ${run})
