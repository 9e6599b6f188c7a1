# Helpers of the consumer and package tests, run in CMake's script mode.
cmake_minimum_required(VERSION 3.25)

# run(COMMAND...): runs a command and stops the test when it fails; its output goes to the
# variable run_output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " line)
    message(FATAL_ERROR "failed (${rc}): ${line}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# expect(TEXT REGEX WHAT): stops the test unless TEXT matches REGEX.
function(expect text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: expected to match '${regex}', got:\n${text}")
  endif()
endfunction()
