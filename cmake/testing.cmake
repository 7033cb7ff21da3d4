# recslice_test(NAME SECONDS FILE_KIB COMMAND...): a test whose every run
# works in a fresh folder of its own, removed when it ends, with its files
# capped at FILE_KIB KiB and its time at SECONDS (tests/sandbox.sh); CTest's
# own timeout stands behind that.
function(recslice_test name seconds kib)
    math(EXPR kib "${kib}")
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sandbox.sh ${seconds} ${kib} ${ARGN})
    math(EXPR backstop "${seconds} + 30")
    # 77: skipped, with a word why (tests/sandbox.sh, and the tests' own).
    set_tests_properties(${name} PROPERTIES TIMEOUT ${backstop} SKIP_RETURN_CODE 77)
endfunction()
