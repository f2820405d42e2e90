# Debug info kept once per object instead of once per program: with split DWARF each object's
# debug info stays in a .dwo beside it (gdb finds it there through the program), and the debug
# sections left in objects and programs are compressed. Every test and benchmark program links
# the whole runtime, and a full copy of its debug info in each of them made most of the tree.
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-gsplit-dwarf> $<$<COMPILE_LANGUAGE:C,CXX>:-gz=zlib>)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
