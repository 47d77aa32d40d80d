# The guard of floating_compare.h holds: guarded_compares.cpp compiles as it
# is, and with REFUSED every line marked "refused" is named by an error.
#   cmake -DCXX=<compiler> -DINCLUDES=<dirs> -DSOURCE_DIR=<tests/support> -P check.cmake
set(source ${SOURCE_DIR}/floating_compare/guarded_compares.cpp)
set(flags -std=c++20 -fsyntax-only -include ${SOURCE_DIR}/floating_compare.h)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -isystem ${dir})
endforeach()

execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE rc ERROR_VARIABLE out OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the allowed compares do not compile:\n${out}")
endif()

execute_process(COMMAND ${CXX} ${flags} -DREFUSED ${source} RESULT_VARIABLE rc ERROR_VARIABLE out OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "exact compares of floating-point values compile")
endif()
file(STRINGS ${source} lines)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "// refused$" AND NOT out MATCHES "guarded_compares.cpp:${number}:")
    message(FATAL_ERROR "line ${number} compiles:${line}\n${out}")
  endif()
endforeach()
