# The area commands end to end through the runner, one run per family:
# measurement, reconciliation, land-class totals into a workbook, the area
# table, and a sheet table drawn into the drawing.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(run name expected)
  cmake_parse_arguments(R "" "ANSWERS" "ARGS" ${ARGN})
  file(WRITE ${OUT}/${name}.answers "${R_ANSWERS}")
  execute_process(
    COMMAND ${CMDRUN} --drawing ${FIXTURES}/area.dxf --answers ${OUT}/${name}.answers ${R_ARGS}
    OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: cmdrun failed: ${rc}\n${transcript}")
  endif()
  string(REPLACE "\r" "" transcript "${transcript}")
  foreach(line IN LISTS expected)
    string(FIND "${transcript}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: no [${line}] in\n${transcript}")
    endif()
  endforeach()
endfunction()

# 32 地类_011 12000 m², 33 地类_012 3000, 34 宗地岛_012_011 500, 35 a square
# with an arc side, 36 an old-style polyline of 200.
run(measure "共获取实体数: 5 个 : 其中无效实体: 0\n\n面积:15760.73平方米(合23.641亩)"
    ANSWERS "select 32 33 34 35 36\n" ARGS arealiangshan_Click)
run(reconcile "msgbox:  | 差别:39.2699081698724平方米;msgbox:  | 共发现:1个。红色线为面积不相符!"
    ANSWERS "real 0.5\nselect 32 35\n" ARGS --save ${OUT}/reconciled.dxf Areahedui_Click)
run(totals "cell: 面积表!C5 = 011;cell: 面积表!D5 = 1.1500;cell: 面积表!D6 = 0.3500;总面积:1.5000公顷"
    ANSWERS "select 32 33 34\n"
    ARGS --workbook ${FIXTURES}/area_table.xlsx --cell C5 --save-workbook ${OUT}/totals.xlsx
         TongjiareaSelect_Click)
run(totals_no_sheet "011,1.1500;msgbox: 提示 | 表格窗口没有打开，面积没有写入工作表。"
    ANSWERS "select 32 33 34\n" ARGS TongjiareaSelect_Click)
run(area_table "cell: 面积表!E5 = 1.1500;cell: 面积表!E8 = 0.3500;总面积：15000"
    ANSWERS "msgbox ok\nentity 32\nselect 32 33 34\n"
    ARGS --workbook ${FIXTURES}/area_table.xlsx --cell E3 --save-workbook ${OUT}/table.xlsx
         AreascExcel_Click)
# The area analysis dialog's button, pressed by name without the dialog.
run(area_check_button "prompt: 选择对象:" ANSWERS "select 32 33 34\n" ARGS AreaCheck.Command1_Click)
run(table_to_drawing "" ANSWERS ""
    ARGS --workbook ${FIXTURES}/table.xlsx --range A1:B2 --save ${OUT}/table.dxf exceltoautocad_Click)
file(STRINGS ${OUT}/table.dxf entities REGEX "^(LINE|TEXT)$")
list(FILTER entities INCLUDE REGEX "^LINE$")
list(LENGTH entities lines)
if(NOT lines EQUAL 12)
  message(FATAL_ERROR "table_to_drawing: ${lines} lines, not 12")
endif()
foreach(book totals table)
  if(NOT EXISTS ${OUT}/${book}.xlsx)
    message(FATAL_ERROR "${book}.xlsx was not saved")
  endif()
endforeach()
