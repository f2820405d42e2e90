# Every subsystem is an object library. The subsystems of one layer (docs/architecture.md)
# make one static library, vdz_layer_<name>, which links the layers below it and none
# above, so a test program of a low layer links only what it exercises. Programs link
# every layer whole (vdz_link_runtime) and export its symbols so that dlopened game
# libraries and BIOS modules bind to the C interface by name. Most test programs instead
# share vdz_runtime_shared, one shared library of the same objects: a copy of the whole
# runtime in each of a hundred test programs made most of the build tree and of a relink.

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

# The layers bottom up as "<library> <folder>..." lines, from the include check's own table.
execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check_layers.py --libraries
  OUTPUT_VARIABLE vdz_layer_lines COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" VDZ_LAYER_LINES "${vdz_layer_lines}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check_layers.py)

# The layer library a subsystem belongs to: the layer of the longest folder its source
# folder starts with.
function(vdz_layer_of part out)
  get_target_property(dir ${part} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(best "")
  set(best_len 0)
  foreach(line ${VDZ_LAYER_LINES})
    string(REPLACE " " ";" fields "${line}")
    list(POP_FRONT fields lib)
    foreach(folder ${fields})
      string(LENGTH "${folder}" len)
      if((rel STREQUAL folder OR rel MATCHES "^${folder}/") AND len GREATER best_len)
        set(best ${lib})
        set(best_len ${len})
      endif()
    endforeach()
  endforeach()
  if(NOT best)
    message(FATAL_ERROR "${part}: ${rel} has no layer in scripts/check_layers.py")
  endif()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# The objects of the parts named and the libraries they link, for a binary made of them.
function(vdz_parts_link_inputs objs_out libs_out)
  set(objs "")
  set(libs "")
  foreach(p ${ARGN})
    list(APPEND objs $<TARGET_OBJECTS:${p}>)
    get_target_property(plibs ${p} INTERFACE_LINK_LIBRARIES)
    if(plibs)
      list(APPEND libs ${plibs})
    endif()
  endforeach()
  set(${objs_out} ${objs} PARENT_SCOPE)
  set(${libs_out} ${libs} PARENT_SCOPE)
endfunction()

function(vdz_finish_runtime)
  get_property(parts GLOBAL PROPERTY VDZ_RUNTIME_PARTS)
  vdz_parts_link_inputs(objs part_libs ${parts})
  # Every part's objects with its folder, for the link-order check (scripts/check_link_layers.py).
  set(listing "")
  foreach(p ${parts})
    get_target_property(dir ${p} SOURCE_DIR)
    string(APPEND listing "${p}\t${dir}\t$<JOIN:$<TARGET_OBJECTS:${p}>,\n${p}\t${dir}\t>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/runtime_objects.txt CONTENT "${listing}")

  # One static library a layer that has parts, linking the nearest layer below it.
  set(layers "")
  set(below "")
  foreach(line ${VDZ_LAYER_LINES})
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 layer)
    set(layer_objs "")
    set(layer_libs "")
    foreach(p ${parts})
      vdz_layer_of(${p} of)
      if(of STREQUAL layer)
        list(APPEND layer_objs $<TARGET_OBJECTS:${p}>)
        get_target_property(libs ${p} INTERFACE_LINK_LIBRARIES)
        if(libs)
          list(APPEND layer_libs ${libs})
        endif()
      endif()
    endforeach()
    if(NOT layer_objs)
      continue()
    endif()
    set(lib vdz_layer_${layer})
    add_library(${lib} STATIC ${layer_objs})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC ${below} ${layer_libs} Threads::Threads ${CMAKE_DL_LIBS})
    list(APPEND layers ${lib})
    set(below ${lib})
  endforeach()
  set_property(GLOBAL PROPERTY VDZ_LAYER_LIBRARIES ${layers})

  # The whole runtime as programs link it: every layer whole, then the top layer's chain
  # again for the libraries the layers need.
  add_library(vdz_runtime INTERFACE)
  target_include_directories(vdz_runtime INTERFACE ${PROJECT_SOURCE_DIR})
  set(files "")
  foreach(lib ${layers})
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  target_link_libraries(vdz_runtime INTERFACE -Wl,--whole-archive ${files} -Wl,--no-whole-archive ${below})

  add_library(vdz_runtime_shared SHARED ${objs})
  set_target_properties(vdz_runtime_shared PROPERTIES OUTPUT_NAME vdz_runtime)
  target_include_directories(vdz_runtime_shared PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vdz_runtime_shared PUBLIC ${part_libs} Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# Link the whole runtime into a program and export its symbols.
function(vdz_link_runtime target)
  target_link_libraries(${target} PRIVATE vdz_runtime)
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
