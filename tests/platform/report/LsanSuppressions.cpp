// Fontconfig keeps its configuration for the life of the process (Qt never
// calls FcFini), which LeakSanitizer reports as a leak. Only that is silenced.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
