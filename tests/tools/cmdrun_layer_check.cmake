# Runs a host procedure that sends a command string through the host's
# command line and saves the drawing; the saved file shows the new current
# layer and the line drawn on it.
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${CMDRUN} --drawing ${FIXTURES}/small.dxf --save ${OUT}/backup.dxf hostBackupLayer
  OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmdrun failed: ${rc}")
endif()
if(transcript MATCHES "未知命令")
  message(FATAL_ERROR "the command string was not run:\n${transcript}")
endif()
if(NOT transcript MATCHES "cmdline: 当前图层:BAK1\n")
  message(FATAL_ERROR "transcript:\n${transcript}")
endif()
file(READ ${OUT}/backup.dxf saved)
string(REPLACE "\r" "" saved "${saved}")
if(NOT saved MATCHES "\n\\$CLAYER\n *8\nBAK1\n")
  message(FATAL_ERROR "the current layer is not BAK1")
endif()
if(NOT saved MATCHES "\n *2\nBAK1\n *70\n")
  message(FATAL_ERROR "the layer table has no BAK1")
endif()
if(NOT saved MATCHES "\n *0\nLINE\n *5\n[0-9A-F]+\n *8\nBAK1\n")
  message(FATAL_ERROR "no line on the layer BAK1")
endif()
