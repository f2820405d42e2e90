# The predecoded interpreter compiled with GCC's profile feedback. Its run is one large
# function with hundreds of rarely taken exits; without counts GCC spreads registers and
# block order evenly over them, with counts it keeps the hot paths together and in
# registers. The counts come from a build step: a program linking an instrumented copy of
# the interpreter runs guest programs through it (tests/pgo), and the interpreter part is
# compiled after it with the counts beside its object. The benchmarked program (cpu_mix)
# is not among them, so its figure shows what programs outside the training get.
#
# Both copies compile without the compiler cache, each a compile of seconds: the part's
# compile reads the counts, an input the cache would have to find on its own, and the
# instrumented copy bakes in where its counts go.

option(VDZ_INTERPRETER_PROFILE "Compile the predecoded interpreter with a profile of guest programs' runs" ON)

set(VDZ_INTERPRETER_PROFILE_ACTIVE OFF)
if(VDZ_INTERPRETER_PROFILE AND VDZ_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VDZ_SANITIZE
   AND NOT VDZ_SANITIZE_THREAD AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(VDZ_INTERPRETER_PROFILE_ACTIVE ON)
endif()

# In the machine's folder: the interpreter's own part, compiled (profile on) after the
# training with its counts, and again whenever they change.
function(vdz_interpreter_part source)
  vdz_subsystem(vdz_predecode SOURCES ${source})
  if(NOT VDZ_INTERPRETER_PROFILE_ACTIVE)
    return()
  endif()
  # Paths the training never took keep their ordinary optimisation, not the size of cold code.
  # Functions are known in the counts by their order in the file: by default GCC mixes the
  # object's name into a local function's, and the training's object has another name. A
  # profile that no longer fits the source (a function missing from it) fails the build
  # rather than leave the interpreter compiled without it unnoticed.
  target_compile_options(vdz_predecode PRIVATE -fprofile-use -fprofile-partial-training
    --param=profile-func-internal-id=1 -Werror=missing-profile)
  set_target_properties(vdz_predecode PROPERTIES CXX_COMPILER_LAUNCHER "")
  get_filename_component(name ${source} NAME)
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${source})
  get_filename_component(rel_dir ${rel} DIRECTORY)
  # Where GCC looks for the counts of the part's object (<object dir>/<source name>.gcda).
  set(data ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/vdz_predecode.dir/${rel_dir}/${name}.gcda)
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${data})
  set(VDZ_INTERPRETER_SOURCE ${source} CACHE INTERNAL "")
  set(VDZ_INTERPRETER_PROFILE_DATA ${data} CACHE INTERNAL "")
endfunction()

# The training program and its run, once the runtime's parts, the test support and the
# guest programs exist: every part's objects but the interpreter's, then its instrumented
# copy. The counts go where the part's compile reads them.
function(vdz_interpreter_training driver)
  cmake_parse_arguments(A "" "" "PROGRAMS" ${ARGN})
  if(NOT VDZ_INTERPRETER_PROFILE_ACTIVE)
    return()
  endif()
  # The instrumented copy, in this folder so that the part's dependence on the counts is not
  # its own (source properties are a folder's); the flags are the same but the profile's.
  add_library(vdz_predecode_training OBJECT ${VDZ_INTERPRETER_SOURCE})
  target_include_directories(vdz_predecode_training PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(vdz_predecode_training PRIVATE -fprofile-generate -fprofile-update=single
    --param=profile-func-internal-id=1)
  set_target_properties(vdz_predecode_training PROPERTIES CXX_COMPILER_LAUNCHER "")
  get_property(parts GLOBAL PROPERTY VDZ_RUNTIME_PARTS)
  list(REMOVE_ITEM parts vdz_predecode)
  vdz_parts_link_inputs(objs libs ${parts})
  add_executable(interpreter_training ${driver} ${objs} $<TARGET_OBJECTS:vdz_predecode_training>)
  target_link_libraries(interpreter_training PRIVATE vdz_test_support ${libs} gcov Threads::Threads ${CMAKE_DL_LIBS})
  set(exes "")
  set(targets "")
  foreach(prog ${A_PROGRAMS})
    list(APPEND exes ${VDZ_GUEST_DIR}/${prog}.exe)
    list(APPEND targets guest_${prog})
  endforeach()
  string(JOIN " " names ${A_PROGRAMS})
  get_filename_component(name ${VDZ_INTERPRETER_SOURCE} NAME)
  set(name ${name}.gcda)
  # The counts are written at exit under GCOV_PREFIX, the object's own folders stripped.
  set(out ${CMAKE_CURRENT_BINARY_DIR}/interpreter_profile)
  add_custom_command(OUTPUT ${VDZ_INTERPRETER_PROFILE_DATA}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
    COMMAND ${CMAKE_COMMAND} -E env GCOV_PREFIX=${out} GCOV_PREFIX_STRIP=4096 $<TARGET_FILE:interpreter_training> ${exes}
    COMMAND ${CMAKE_COMMAND} -E copy ${out}/${name} ${VDZ_INTERPRETER_PROFILE_DATA}
    DEPENDS interpreter_training ${targets} ${exes}
    COMMENT "Profiling the predecoded interpreter on ${names}"
    VERBATIM)
  add_custom_target(interpreter_profile DEPENDS ${VDZ_INTERPRETER_PROFILE_DATA})
  add_dependencies(vdz_predecode interpreter_profile)
endfunction()
