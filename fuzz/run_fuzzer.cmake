# Runs one fuzzer for 5 seconds on a fresh copy of its seed corpus.
# -DFUZZER=<binary> -DCORPUS=<seed folder> -DWORK=<scratch folder>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts" "${WORK}/tmp")
file(GLOB seeds "${CORPUS}/*")
if(seeds)
  file(COPY ${seeds} DESTINATION "${WORK}/corpus")
endif()
execute_process(
  # Whatever a fuzzer writes stays in this run's folder.
  COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK}/tmp"
          "${FUZZER}" -max_total_time=5 -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/" "${WORK}/corpus"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); inputs in ${WORK}/artifacts")
endif()
