# The land-class commands through the runner, one run per family, on a small
# drawing of patches: the transcript and, where it shows, the saved drawing.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

# run(NAME ANSWERS COMMAND [IN drawing]) -> transcript_NAME, ${OUT}/NAME.dxf
function(run name answers command)
  set(in ${FIXTURES}/patches.dxf)
  if(ARGC GREATER 3)
    set(in ${ARGV3})
  endif()
  file(WRITE ${OUT}/${name}.answers "${answers}")
  execute_process(
    COMMAND ${CMDRUN} --drawing ${in} --save ${OUT}/${name}.dxf --answers ${OUT}/${name}.answers
            ${command}
    OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: cmdrun failed: ${rc}\n${transcript}")
  endif()
  set(transcript_${name} "${transcript}" PARENT_SCOPE)
endfunction()

function(expect name text regex)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${name}: no match for ${regex} in:\n${text}")
  endif()
endfunction()

# The saved drawing of run NAME holds `count` lines matching the regex.
function(expect_lines name regex count what)
  file(STRINGS ${OUT}/${name}.dxf lines REGEX "${regex}")
  list(LENGTH lines n)
  if(NOT n EQUAL count)
    message(FATAL_ERROR "${name}: ${n} ${what}, not ${count}")
  endif()
endfunction()

# Classify, then the class search finds the patch and flags it.
run(classify "entity 30 5,5\nstring 022\nentity 0\n" BHXtoSX_Click)
expect(classify "${transcript_classify}" "请输入地类编码：\nprompt: 请选择地类边界:\n$")
run(search "select 30 31\nstring 022\n" Findzddl_Click ${OUT}/classify.dxf)
expect(search "${transcript_search}" "程序运行完成！")
expect_lines(search "^POLYLINE$" 1 "locator lines")

# Labels: the class code of the patch's layer at its centre.
run(label "select 36\n" Adddlzj1_Click)
expect_lines(label "^021$" 1 "labels")

# Fills, then their erasure.
run(fill "select 30 31 32\nstring Y\n" CHONGxtbm_Click)
expect_lines(fill "^AcDbHatch$" 2 "hatches (the open polyline takes none)")
run(erase "" DeleteTBM_Click ${OUT}/fill.dxf)
expect_lines(erase "^AcDbHatch$" 0 "hatches left")

run(closure "select 30 31 32 33\n" Xbhxjc_Click)
expect(closure "${transcript_closure}" "msgbox: Varnoth \\| 共发现: 2条不封闭的线！")

run(retrace "entity 33 55,5\n" Jccfxd_Click)
expect(retrace "${transcript_retrace}" "请稍候...\ncmdline: 程序运行结束\n$")
expect_lines(retrace "^LWPOLYLINE$" 8 "lightweight polylines (seven and one locator line)")

run(overlap "select 30 31 34\n" Lwpolylinejiao_Click)
expect(overlap "${transcript_overlap}" "msgbox: 提示 \\| 根据选择多边形的多少,可能需要较长时间。\r?操作前请将图面最大化。")
expect(overlap "${transcript_overlap}" "程序运行结束.\\|开始:[0-9][0-9]:[0-9][0-9]:[0-9][0-9]  \\|结束:")
expect_lines(overlap "^POLYLINE$" 1 "locator lines")

run(merge "entity 30 1,1\nentity 31 11,1\nesc\n" HB2FHX_Click)
expect(merge "${transcript_merge}" "cmdline: 5 条线段已添加到多段线")

run(break "entity 36 205,0.1\nentity 0\n" DKXD_Click)
expect(break "${transcript_break}" "请选择线:\nprompt: 请选择线:\n$")

run(boundary "string y\npoint 2,8\npoint 500,500\nesc\n" BoundaryZQ_Click)
expect(boundary "${transcript_boundary}" "SOUTH")
expect(boundary "${transcript_boundary}" "未发现有效的边界。")
expect_lines(boundary "^TEXT$" 1 "area texts")

run(densify "select 35\nenter\n" HutoXD_Click)
expect_lines(densify "^ARC$" 0 "arcs")
