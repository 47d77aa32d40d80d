// Sanitizer defaults compiled into every test program, so that a test run
// directly (not through ctest) behaves as under ctest. Environment variables
// still take precedence.
extern "C" {

const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }

const char* __lsan_default_options() {
    return "suppressions=" HALVANE_SOURCE_DIR "/tools/lsan.supp:print_suppressions=0";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
