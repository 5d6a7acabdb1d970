# Runs cmdrun on the small fixture with an answers file and compares the
# transcript; then checks that the saved drawing reads back with the change.
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${CMDRUN} --drawing ${FIXTURES}/small.dxf --save ${OUT}/coloured.dxf
          --answers ${FIXTURES}/colour.answers hostColourSelection
  OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmdrun failed: ${rc}")
endif()
file(READ ${FIXTURES}/colour.transcript expected)
if(NOT transcript STREQUAL expected)
  message(FATAL_ERROR "transcript differs:\n${transcript}\nexpected:\n${expected}")
endif()
# Without --drawing the host is not running: the standard message, nothing else.
execute_process(COMMAND ${CMDRUN} hostColourSelection OUTPUT_VARIABLE none RESULT_VARIABLE rc TIMEOUT 300)
if(NOT none STREQUAL "msgbox: 本功能需先启动AutoCAD系统 | AutoCAD 没有运行或版本不符合！\n")
  message(FATAL_ERROR "no-host transcript: ${none}")
endif()
# The saved drawing runs again: the line was red already, the text is now red too.
execute_process(
  COMMAND ${CMDRUN} --drawing ${OUT}/coloured.dxf --answers ${FIXTURES}/colour.answers
          hostColourSelection
  OUTPUT_VARIABLE again RESULT_VARIABLE rc TIMEOUT 300)
if(NOT again STREQUAL expected)
  message(FATAL_ERROR "second run differs:\n${again}")
endif()
# An answer the runner does not know (here a message-box button) is refused
# with its line, never taken as some other answer.
file(WRITE ${OUT}/bad.answers "enter\nmsgbox maybe\n")
execute_process(COMMAND ${CMDRUN} --answers ${OUT}/bad.answers hostColourSelection
                OUTPUT_VARIABLE badOut ERROR_VARIABLE badErr RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 2 OR NOT badErr MATCHES "bad.answers:2: unknown answer: msgbox maybe")
  message(FATAL_ERROR "bad answer accepted: ${rc} ${badErr}")
endif()
