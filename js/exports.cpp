// The WebAssembly module is the library itself: its C interface is
// exported by the link (see CMakeLists.txt), so this unit has nothing to add.
