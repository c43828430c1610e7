# cmake -DTOOL=checker -DFILE=file [-DARGS=a;b] -P RunSilentCheck.cmake
# Runs a checker that reports findings as text but may still exit 0; fails on either.
execute_process(COMMAND ${TOOL} ${ARGS} ${FILE} RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "${TOOL} ${FILE} (exit ${result}):\n${out}")
endif()
