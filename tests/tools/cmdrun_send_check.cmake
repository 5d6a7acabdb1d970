# Sends two -PLOT strings (detailed and not) to the loaded drawing from the shell (--send, "\r" for
# CR): the plot is a PDF in the --plots folder and the transcript says so;
# the --data folder stays after the run.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data)
file(WRITE ${OUT}/data/keep.txt "kept")
execute_process(
  COMMAND ${CMDRUN} --drawing ${FIXTURES}/parcels_gbk_r2000.dxf --plots ${OUT}/plots
          --data ${OUT}/data
          --send "-plot\\ry\\r\\rPDF\\rA4\\rm\\rp\\rn\\re\\rf\\rc\\ry\\rmonochrome.ctb\\ry\\r\\rn\\rn\\ry\\r"
          --send "-plot\\rn\\r\\r\\r\\rn\\rn\\ry\\r"
  OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmdrun failed: ${rc}\n${transcript}")
endif()
foreach(n 1 2)
  if(NOT transcript MATCHES "cmdline: 打印已写入文件“[^\n]*parcels_gbk_r2000-${n}.pdf”。")
    message(FATAL_ERROR "transcript:\n${transcript}")
  endif()
  if(NOT EXISTS ${OUT}/plots/parcels_gbk_r2000-${n}.pdf)
    message(FATAL_ERROR "plot ${n} not written")
  endif()
endforeach()
if(transcript MATCHES "未知命令")
  message(FATAL_ERROR "an answer was taken for a command:\n${transcript}")
endif()
if(NOT EXISTS ${OUT}/data/keep.txt)
  message(FATAL_ERROR "the data folder was removed")
endif()
