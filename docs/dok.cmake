# Turns the manual's UTF-8 source into the file the sysop gets: code page 437, CR LF line ends.
# Usage: cmake -DICONV=<iconv> -DIN=<TAVR.DOK.in> -DOUT=<TAVR.DOK> -P dok.cmake
execute_process(
  COMMAND ${ICONV} -f UTF-8 -t CP437 ${IN}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE result
  ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  # A character that code page 437 lacks must not slip into the manual as a question mark.
  message(FATAL_ERROR "TAVR.DOK: ${IN} does not convert to code page 437: ${error}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
