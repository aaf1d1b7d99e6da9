# The step runner of the install checks (check_install.cmake, check_consumer.cmake).

# Runs a command and fails the check, with what it printed, unless it ends
# with status 0; `what` names the step in that message. Sets `run_output` to
# what the command wrote on standard output.
function(run what)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (status ${status}):\n${output}${errors}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()
