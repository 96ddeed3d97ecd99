# limiter_add_qtest(<name> SOURCES ... LIBS ...)
# One QtTest executable, registered with CTest, run headless.
function(limiter_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test)
  add_test(NAME ${name} COMMAND ${name})
  limiter_test_environment(${name})
endfunction()

# Environment every test runs in: offscreen Qt, sanitizers that fail on the first finding,
# and the suppressions for what Qt's own plugins leak at exit.
function(limiter_test_environment name)
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
    "LIMITER_ARTIFACT_DIR=${PROJECT_BINARY_DIR}/artifacts")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
