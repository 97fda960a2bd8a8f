# Writes the manual the sysop gets: the UTF-8 source as it is, with LF line ends. The program's own
# texts are code page 437, and so is every character of the manual: one that code page 437 lacks
# stops the build, so that the manual never shows a sign the program could not.
# Usage: cmake -DICONV=<iconv> -DIN=<TAVR.DOK.in> -DOUT=<TAVR.DOK> -P dok.cmake
execute_process(
  COMMAND ${ICONV} -f UTF-8 -t CP437 ${IN}
  OUTPUT_QUIET
  RESULT_VARIABLE result
  ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "TAVR.DOK: ${IN} does not convert to code page 437: ${error}")
endif()
# file(READ) as text would drop the CRs, so look at the bytes: one hex pair each, space-separated.
file(READ ${IN} bytes HEX)
string(REGEX REPLACE "(..)" " \\1" bytes "${bytes}")
string(FIND "${bytes}" " 0d" cr)
if(NOT cr EQUAL -1)
  message(FATAL_ERROR "TAVR.DOK: ${IN} has a CR; the manual keeps LF line ends")
endif()
configure_file(${IN} ${OUT} COPYONLY)
