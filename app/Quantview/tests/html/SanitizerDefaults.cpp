// The browser engine inside Qt WebEngine frees some of its own objects through a pointer of
// another size, which the address sanitizer's new/delete size check reports from inside that
// library. This test program, the only one that starts a browser, runs with that one check
// off; every other check stays on.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif
