# Every subsystem is an object library; vdz_runtime gathers them into one
# static archive. Programs link it whole and export its symbols so that
# dlopened game libraries and BIOS modules bind to the C interface by name.
# Test programs instead share vdz_runtime_shared, one shared library of the same
# objects: a copy of the whole runtime in each of a hundred test programs made
# most of the build tree and most of a relink.

set_property(GLOBAL PROPERTY VDZ_RUNTIME_PARTS "")

# STANDIN names the one file that stands in for the parts of the subsystem not written
# yet (empty bodies, constant answers); the real code replaces that file as a whole.
function(vdz_subsystem name)
  cmake_parse_arguments(A "" "" "SOURCES;STANDIN;LIBS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES} ${A_STANDIN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VDZ_RUNTIME_PARTS ${name})
endfunction()

function(vdz_finish_runtime)
  get_property(parts GLOBAL PROPERTY VDZ_RUNTIME_PARTS)
  set(objs "")
  foreach(p ${parts})
    list(APPEND objs $<TARGET_OBJECTS:${p}>)
  endforeach()
  # Every part's objects with its folder, for the link-order check (scripts/check_link_layers.py).
  set(listing "")
  foreach(p ${parts})
    get_target_property(dir ${p} SOURCE_DIR)
    string(APPEND listing "${p}\t${dir}\t$<JOIN:$<TARGET_OBJECTS:${p}>,\n${p}\t${dir}\t>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/runtime_objects.txt CONTENT "${listing}")
  add_library(vdz_runtime STATIC ${objs})
  add_library(vdz_runtime_shared SHARED ${objs})
  set_target_properties(vdz_runtime_shared PROPERTIES OUTPUT_NAME vdz_runtime)
  foreach(lib vdz_runtime vdz_runtime_shared)
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    foreach(p ${parts})
      get_target_property(libs ${p} INTERFACE_LINK_LIBRARIES)
      if(libs)
        target_link_libraries(${lib} PUBLIC ${libs})
      endif()
    endforeach()
    target_link_libraries(${lib} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  endforeach()
endfunction()

# Link the whole runtime into a program and export its symbols.
function(vdz_link_runtime target)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vdz_runtime>")
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# A test program: the shared runtime; its own symbols exported as the product's are, for
# the dlopened code some tests load. The runtime stays needed even when the program itself
# calls none of it: a plugin it loads binds to the runtime's names.
function(vdz_link_runtime_shared target)
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
  target_link_libraries(${target} PRIVATE vdz_runtime_shared)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
