// libTarvex's native methods live in the files beside this one; this unit keeps the library
// buildable before the first of them exists.
