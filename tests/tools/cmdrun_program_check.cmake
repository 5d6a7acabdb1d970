# Runs commands of the program (not the host's test procedures) through the
# runner: a text tool that numbers the lines of the file chosen in its file
# dialog, and a procedure that opens a modal window, which the runner names
# and closes instead of waiting for a person.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/number.answers "file ${FIXTURES}/points.txt\n")
execute_process(
  COMMAND ${CMDRUN} --answers ${OUT}/number.answers --work ${OUT}/work setnumber_Click
  OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmdrun failed: ${rc}\n${transcript}")
endif()
if(NOT transcript MATCHES "opened: ${OUT}/work/watch.txt\n")
  message(FATAL_ERROR "transcript:\n${transcript}")
endif()
file(READ ${OUT}/work/watch.txt numbered)
string(REPLACE "\r" "" numbered "${numbered}")
if(NOT numbered STREQUAL "1       A 100.000 200.000\n2       B 101.500 201.250\n3       C 99.750 198.000\n")
  message(FATAL_ERROR "numbered file:\n${numbered}")
endif()

execute_process(
  COMMAND ${CMDRUN} systemset_Click
  OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmdrun failed on a modal window: ${rc}\n${transcript}")
endif()
if(NOT transcript MATCHES "window: ")
  message(FATAL_ERROR "the modal window is not named:\n${transcript}")
endif()

execute_process(
  COMMAND ${CMDRUN} noSuchCommand_Click
  OUTPUT_VARIABLE transcript ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 2 OR NOT err MATCHES "unknown command noSuchCommand_Click")
  message(FATAL_ERROR "an unknown name: ${rc} ${err}")
endif()

# The game: the built-in levels are written to the (scratch) data folder and
# the game window opens on them.
execute_process(
  COMMAND ${CMDRUN} youxishou_Click
  OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0 OR NOT transcript MATCHES "window: 游戏\n" OR transcript MATCHES "msgbox:")
  message(FATAL_ERROR "the game window: ${rc}\n${transcript}")
endif()
