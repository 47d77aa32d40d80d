// Sanitizer defaults compiled into every test program, so that a test run
// directly (not through ctest) behaves as under ctest. Environment variables
// still take precedence.
extern "C" {

// Drawing tests leave the leak check out: the OpenGL driver's allocations
// cannot be told from leaks (cmake/Halvane.cmake).
#ifdef HALVANE_NO_LEAK_CHECK
const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=0"; }
#else
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }
#endif

// Thread-local storage is not taken as a root of the leak check: this
// compiler's LeakSanitizer reads the dynamic TLS block of a plugin Qt loads
// (an image format's) with a range of garbage under some layouts of the
// libraries, and its tracer then crashes at the exit of a test that passed.
// Without those roots the check can only report more, never hide a leak.
const char* __lsan_default_options() {
    return "suppressions=" HALVANE_SOURCE_DIR "/tools/lsan.supp:print_suppressions=0:use_tls=0";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
