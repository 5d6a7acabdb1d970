# Fills the index of a record book through the runner: the book is chosen in
# the document dialog, its result saved beside it and opened on the desktop;
# the result's cells hold the stations and their pages.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/work)
file(COPY ${FIXTURES}/record_book.docx DESTINATION ${OUT})
file(WRITE ${OUT}/index.answers "file ${OUT}/record_book.docx\n")
execute_process(
  COMMAND ${CMDRUN} --answers ${OUT}/index.answers --work ${OUT}/work cezhanymtobiaoge_Click
  OUTPUT_VARIABLE transcript RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmdrun failed: ${rc}\n${transcript}")
endif()
set(expected "desktop: ${OUT}/record_book-结果.docx\nmsgbox:  | 已成功处理！请检查。\n")
if(NOT transcript STREQUAL expected)
  message(FATAL_ERROR "transcript:\n${transcript}\nexpected:\n${expected}")
endif()
file(ARCHIVE_EXTRACT INPUT ${OUT}/record_book-结果.docx DESTINATION ${OUT}/result)
file(READ ${OUT}/result/word/document.xml body)
# Each station's name and, in the next cell, its page: one page a block
# (the first page an estimate of the index tables' height); 25 ends the first
# column pair, 26 starts the second.
set(cell "</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW[^>]*/></w:tcPr><w:p><w:r><w:t[^>]*>")
string(REGEX MATCH ">K1${cell}([0-9]+)</w:t>" found "${body}")
if(NOT found)
  message(FATAL_ERROR "station K1 and its page are not in the result")
endif()
set(first ${CMAKE_MATCH_1})
foreach(station 25 26 30)
  math(EXPR page "${first} + ${station} - 1")
  string(REGEX MATCH ">K${station}${cell}${page}</w:t>" found "${body}")
  if(NOT found)
    message(FATAL_ERROR "station K${station} with page ${page} is not in the result")
  endif()
endforeach()
# The source stays as it was.
file(SIZE ${FIXTURES}/record_book.docx before)
file(SIZE ${OUT}/record_book.docx after)
if(NOT before EQUAL after)
  message(FATAL_ERROR "the source document changed")
endif()
