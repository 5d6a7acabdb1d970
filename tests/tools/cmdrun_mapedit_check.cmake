# Runs one command of each map-editing family through cmdrun on the small
# CASS drawing, compares each transcript with the one kept beside the
# answers, and looks for what each command leaves in the saved drawing or
# in the work folder.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(families
  "attributes findxdataxtype_Click"
  "balcony danbianyangtai_Click"
  "notes CASSTEXTZJ1_Click:0"
  "elevation addgcd_Click"
  "road crooslinetext_Click"
  "select Select_layer_Click"
  "distance caldist_Click"
  "boundary addareaatboxboundary_Click"
  "region addnewgroup_Click")
foreach(family ${families})
  separate_arguments(parts UNIX_COMMAND "${family}")
  list(GET parts 0 name)
  list(GET parts 1 command)
  execute_process(
    COMMAND ${CMDRUN} --drawing ${FIXTURES}/cass_small.dxf --save ${OUT}/${name}.dxf
            --work ${OUT}/work --answers ${FIXTURES}/${name}.answers ${command}
    OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: cmdrun failed: ${rc}")
  endif()
  file(READ ${FIXTURES}/${name}.transcript expected)
  if(NOT transcript STREQUAL expected)
    message(FATAL_ERROR "${name}: transcript differs:\n${transcript}\nexpected:\n${expected}")
  endif()
endforeach()
# What the drawings hold afterwards.
foreach(check "balcony.dxf 140001" "elevation.dxf 12.50" "elevation.dxf 202101"
              "notes.dxf 141101-2" "boundary.dxf 310000" "region.dxf AcDbModelerGeometry")
  separate_arguments(parts UNIX_COMMAND "${check}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  file(READ ${OUT}/${file} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} lacks ${text}")
  endif()
endforeach()
# House side lengths write the side ends; the sort orders them.
execute_process(COMMAND ${CMDRUN} --drawing ${FIXTURES}/cass_small.dxf --work ${OUT}/work
                        setjmdlenght_Click RESULT_VARIABLE rc TIMEOUT 300)
execute_process(COMMAND ${CMDRUN} --work ${OUT}/work shandianpaixu_Click RESULT_VARIABLE rc2 TIMEOUT 300)
file(STRINGS ${OUT}/work/2.txt sorted)
list(GET sorted 0 first)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT first MATCHES "^0000 110")
  message(FATAL_ERROR "side ends or sort: ${rc} ${rc2} ${first}")
endif()
