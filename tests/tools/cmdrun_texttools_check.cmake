# Runs the text tools, masking, the note walk and the temporary blocks
# through cmdrun on the small CASS drawing and looks at what they leave.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(run out)
  execute_process(COMMAND ${CMDRUN} ${ARGN} OUTPUT_VARIABLE transcript RESULT_VARIABLE rc
                  ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmdrun ${ARGN} failed: ${rc}")
  endif()
  set(${out} "${transcript}" PARENT_SCOPE)
endfunction()

function(expect text what)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "lacks ${what}:\n${text}")
  endif()
endfunction()

function(count_lines file out)
  file(READ ${file} content)
  string(REGEX MATCHALL "AcDbLine" found "${content}")
  list(LENGTH found n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

set(small ${FIXTURES}/cass_small.dxf)

# Text editing and the text list.
run(t --drawing ${small} --save ${OUT}/text.dxf --work ${OUT}/work
    --answers ${FIXTURES}/textedit.answers texttools_Click)
expect("${t}" "cmdline: 共处理2个")
run(t --drawing ${small} --work ${OUT}/work --answers ${FIXTURES}/textlist.answers
    DWGtextoutput_Click)
expect("${t}" "opened: ")
file(READ ${OUT}/work/watch.txt listed)
expect("${listed}" "12.30")

# Masking and the note walk.
run(t --drawing ${small} --save ${OUT}/mask.dxf --work ${OUT}/work
    --answers ${FIXTURES}/mask.answers Textorder_Click)
file(READ ${OUT}/mask.dxf masked)
expect("${masked}" "WIPEOUT")
run(t --drawing ${small} --work ${OUT}/work --answers ${FIXTURES}/notewalk.answers
    shougongzhenshigaocheng_Click)
expect("${t}" "prompt: 请选择注记所在图层:")

# A temporary block made in one drawing arrives in another at its place.
run(t --drawing ${small} --save ${OUT}/made.dxf --work ${OUT}/work
    --answers ${FIXTURES}/tempmake.answers shengchenglinshikuai_Click:0)
expect("${t}" "cmdline: 操作完成！")
if(NOT EXISTS ${OUT}/work/TempDwg.dxf)
  message(FATAL_ERROR "no temporary block file")
endif()
run(t --drawing ${OUT}/made.dxf --save ${OUT}/inserted.dxf --work ${OUT}/work
    shengchenglinshikuai_Click:1)
count_lines(${small} before)
count_lines(${OUT}/made.dxf made)
count_lines(${OUT}/inserted.dxf inserted)
math(EXPR expected_made "${before} - 1")
if(NOT made EQUAL expected_made OR NOT inserted EQUAL before)
  message(FATAL_ERROR "lines: ${before} before, ${made} after the make, ${inserted} after the insert")
endif()
file(READ ${OUT}/inserted.dxf inserted_text)
expect("${inserted_text}" "320.0")
