// A library that needs TVXDEP.DLL (marking_library.cpp): which copy of it the loader takes
// shows where a library's dependencies are looked for.
extern "C" __declspec(dllimport) int TarvexMarkingAnswer();

extern "C" __declspec(dllexport) int TarvexDependentAnswer() { return TarvexMarkingAnswer(); }
