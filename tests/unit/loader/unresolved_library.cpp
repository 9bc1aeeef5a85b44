// An injected library that cannot be loaded: it calls a function that no
// library defines, so binding its symbols at load fails.
extern "C" void loader_test_function_defined_nowhere();

__attribute__((constructor)) static void neverRuns() {
  loader_test_function_defined_nowhere();
}
