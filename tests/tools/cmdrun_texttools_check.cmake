# Runs the text tools, masking, the note walk and the temporary blocks
# through cmdrun on the small CASS drawing and looks at what they leave.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(run out)
  execute_process(COMMAND ${CMDRUN} ${ARGN} OUTPUT_VARIABLE transcript RESULT_VARIABLE rc
                  ERROR_QUIET TIMEOUT 300)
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
# A text ezdxf wrote without its style group has the style its table spells
# "Standard": asked for that style, it is left alone and goes back as read.
run(t --drawing ${FIXTURES}/text_default_style.dxf --save ${OUT}/text_style.dxf --work ${OUT}/work
    --answers ${FIXTURES}/textstyle.answers texttools_Click)
expect("${t}" "cmdline: 共处理0个")
file(READ ${FIXTURES}/text_default_style.dxf drawn)
file(READ ${OUT}/text_style.dxf saved)
if(NOT saved STREQUAL drawn)
  message(FATAL_ERROR "the drawing the text tools left alone is not saved as read")
endif()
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

function(expect_match text regex)
  string(REGEX MATCH "${regex}" found "${text}")
  if(found STREQUAL "")
    message(FATAL_ERROR "lacks ${regex}")
  endif()
endfunction()

# The note walk over two overlapping notes (the second typed beside the
# first): MOVE takes the points given, the first note goes up 30, and the
# second, no longer covered, stays.
run(t --drawing ${small} --save ${OUT}/walked.dxf --work ${OUT}/work
    --send "-layer\\rs\\rKZD\\r\\r" --send "text\\r402.5,100.2\\r1\\r0\\r12.31\\r"
    --answers ${FIXTURES}/notewalk_move.answers shougongzhenshigaocheng_Click)
expect("${t}" "prompt: 指定第二个点")
expect("${t}" "cmdline: 程序已完成！")
file(READ ${OUT}/walked.dxf walked)
expect_match("${walked}" " 10\r?\n402\r?\n 20\r?\n130\r?\n")
expect_match("${walked}" " 10\r?\n402.5\r?\n 20\r?\n100.2\r?\n")

# The image clip on a picture attached by -IMAGE from the work folder
# (40 × 20 pixels, 20 units wide at 400,80) and a closed polyline drawn
# over it: the saved drawing holds the definition and the five-vertex
# polygonal boundary in pixels.
file(COPY ${FIXTURES}/scan.png DESTINATION ${OUT}/work)
run(t --drawing ${small} --save ${OUT}/clipped.dxf --work ${OUT}/work
    --send "-image\\rA\\rd:\\scan.png\\r400,80\\r20\\r0\\r"
    --send "pline\\r402,82\\r410,82\\r410,88\\r402,88\\rc\\r"
    --answers ${FIXTURES}/imageclip.answers tuxiangcaijian_Click)
expect("${t}" "prompt: 请选择范围线：")
file(READ ${OUT}/clipped.dxf clipped)
expect_match("${clipped}" "AcDbRasterImageDef\r?\n 90\r?\n0\r?\n  1\r?\n[^\r\n]*/work/scan.png\r?\n 10\r?\n40\r?\n 20\r?\n20")
expect_match("${clipped}" " 71\r?\n2\r?\n 91\r?\n5\r?\n 14\r?\n3.5\r?\n 24\r?\n15.5\r?\n 14\r?\n19.5\r?\n 24\r?\n15.5\r?\n 14\r?\n19.5\r?\n 24\r?\n3.5\r?\n 14\r?\n3.5\r?\n 24\r?\n3.5\r?\n 14\r?\n3.5\r?\n 24\r?\n15.5\r?\n")

# The same clip on a drawing another program made, whose definition names
# the picture "d:\scan.png": the clip works on its image, and the saved
# drawing keeps the definition's name as it was.
run(t --drawing ${FIXTURES}/image_small.dxf --save ${OUT}/clipped_small.dxf --work ${OUT}/work
    --answers ${FIXTURES}/imageclip_small.answers tuxiangcaijian_Click)
file(READ ${OUT}/clipped_small.dxf clipped)
expect_match("${clipped}" "  1\r?\nd:\\\\scan.png\r?\n")
# (its pixel vectors are not exact binary fractions: 3.5 may be written 3.4999…)
expect_match("${clipped}" " 71\r?\n2\r?\n 91\r?\n5\r?\n 14\r?\n3\\.(5|49999)[0-9]*\r?\n 24\r?\n15\\.5")
