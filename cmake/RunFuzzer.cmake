# Runs one fuzz target for a bounded number of inputs (ctest label "fuzz"): -DFUZZER=<program>
# -DCORPUS=<seed folder> -DSCRATCH=<folder>. FUZZ_RUNS in the environment sets the number (2000 by default).
# New inputs go to the scratch folder, emptied first (libFuzzer writes into the first folder it is given), never
# into the seed corpus.
set(runs 2000)
if(DEFINED ENV{FUZZ_RUNS})
    set(runs $ENV{FUZZ_RUNS})
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(folders ${SCRATCH})
if(IS_DIRECTORY ${CORPUS})
    list(APPEND folders ${CORPUS})
endif()
# The output goes to ctest, which shows it when the run fails; libFuzzer's last line says how many inputs ran.
execute_process(COMMAND ${FUZZER} -runs=${runs} -max_len=65536 -rss_limit_mb=2048 ${folders} RESULT_VARIABLE status)
file(REMOVE_RECURSE ${SCRATCH})
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed: ${status}")
endif()
