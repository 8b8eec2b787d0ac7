// Empty on purpose: built only to give the stand-ins a DT_NEEDED entry
// naming the real library's link (see CMakeLists.txt); never loaded.
