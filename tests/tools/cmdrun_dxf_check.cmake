# The runner's round trip of a drawing from another program gives it back
# byte for byte, and a damaged drawing is refused with the reader's message
# naming its line.
file(MAKE_DIRECTORY ${OUT})
foreach(name comments padded_mixed escapes_1252 handseed_eof)
  execute_process(
    COMMAND ${CMDRUN} --drawing ${FIXTURES}/${name}.dxf --save ${OUT}/${name}.dxf
    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmdrun failed on ${name}: ${rc}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FIXTURES}/${name}.dxf ${OUT}/${name}.dxf
    RESULT_VARIABLE same TIMEOUT 300)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${name}.dxf did not come back byte for byte")
  endif()
endforeach()
file(WRITE ${OUT}/bad.dxf "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\nabc\n  0\nENDSEC\n  0\nEOF\n")
execute_process(
  COMMAND ${CMDRUN} --drawing ${OUT}/bad.dxf --save ${OUT}/bad_saved.dxf
  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 300)
if(rc EQUAL 0 OR NOT err MATCHES "bad.dxf” 不是有效的 DXF 文件：第 10 行的组码 10 的值 \"abc\" 不是数。")
  message(FATAL_ERROR "the damaged drawing was not refused with its line: ${rc}\n${err}")
endif()
