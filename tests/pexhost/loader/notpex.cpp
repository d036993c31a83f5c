// notpex.cpp - a shared object that is no plug-in: it exports neither descriptor nor entry.
extern "C" __attribute__((visibility("default"))) int some_function() { return 42; }
