# Runs the layer check on a small tree with one include of every refused kind and a layer with
# no folder, and expects each to be named with its file and line, and nothing else.
#   cmake -DCHECKER=... -DTREE=... -P check_layers_test.cmake
execute_process(COMMAND "${CHECKER}" "${TREE}" OUTPUT_VARIABLE output RESULT_VARIABLE result)
set(expected
  "src/high/cycle_b.h:2: closes a cycle of includes: high/cycle_a.h -> high/cycle_b.h -> high/cycle_a.h"
  "src/high/missing.cpp:1: includes \"high/not_there.h\": no such file under src/"
  "src/low/upward.cpp:2: includes \"high/top.h\": high is above low (an upward include)"
  "src/mid1/sideways.cpp:1: includes \"mid2/other.h\": mid2 is beside mid1 (a sideways include)"
  "src/platform/portable.cpp:1: includes \"platform/posix/backend.h\": only platform/posix/ itself may include its files"
  "src/platform/win32/other_backend.cpp:1: includes \"platform/posix/backend.h\": only platform/posix/ itself may include its files"
  "src/layers.txt: planned/ has no folder under src/"
  "6 include(s) against the layers of src/layers.txt")
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the check exited with ${result}, not 1:\n${output}")
endif()
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the check's output: ${line}\n--- output:\n${output}")
  endif()
endforeach()
string(REGEX MATCHALL "\n" lines "${output}")
list(LENGTH lines count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "${count} lines where ${wanted} were expected:\n${output}")
endif()
