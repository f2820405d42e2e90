# Guest programs: small C and assembly programs for the emulated R3000A,
# built with Debian's mipsel cross compiler and packed into PS-X EXE files.
#
#   vdz_add_guest_program(<name> SOURCES a.c b.S [OPT -O2] [DEFINES X=1] [CRT crt.S])
#
# produces ${VDZ_GUEST_DIR}/<name>.exe (and .elf beside it).

find_program(VDZ_MIPS_CC NAMES mipsel-linux-gnu-gcc mipsel-linux-gnu-gcc-12)
set(VDZ_GUEST_DIR ${CMAKE_BINARY_DIR}/guest CACHE INTERNAL "")
set(VDZ_GUEST_TOOLS ${PROJECT_SOURCE_DIR}/tools/guest)
set_property(GLOBAL PROPERTY VDZ_GUEST_PROGRAMS "")

# The Debian cross gcc defaults to PIE (hence -static -no-pie). Loop
# distribution is off so that libguest's memset cannot become a call to itself.
# Its libgcc is not built for R3000: programs must not need it (no 64-bit
# division, no floating point, no __builtin_clz).
set(VDZ_GUEST_CFLAGS
  -march=r3000 -mabi=32 -EL -mno-abicalls -fno-pic -G0 -msoft-float
  -mno-llsc -ffreestanding -fno-builtin -nostdlib -nostartfiles
  -static -no-pie -fno-stack-protector -fno-asynchronous-unwind-tables
  -fno-tree-loop-distribute-patterns -Wall -I${VDZ_GUEST_TOOLS})

function(vdz_add_guest_program name)
  cmake_parse_arguments(A "" "OPT;CRT" "SOURCES;DEFINES" ${ARGN})
  if(NOT VDZ_MIPS_CC)
    message(FATAL_ERROR "mipsel-linux-gnu-gcc not found: run scripts/install-deps.sh")
  endif()
  if(NOT A_OPT)
    set(A_OPT -O2)
  endif()
  if(NOT A_CRT)
    set(A_CRT crt0.S)
  endif()
  set(srcs "")
  foreach(s ${A_SOURCES})
    if(IS_ABSOLUTE ${s})
      list(APPEND srcs ${s})
    else()
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endif()
  endforeach()
  set(defs "")
  foreach(d ${A_DEFINES})
    list(APPEND defs -D${d})
  endforeach()
  set(elf ${VDZ_GUEST_DIR}/${name}.elf)
  set(exe ${VDZ_GUEST_DIR}/${name}.exe)
  add_custom_command(
    OUTPUT ${exe} ${elf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VDZ_GUEST_DIR}
    COMMAND ${VDZ_MIPS_CC} ${VDZ_GUEST_CFLAGS} ${A_OPT} ${defs}
            -T ${VDZ_GUEST_TOOLS}/psx.ld ${VDZ_GUEST_TOOLS}/${A_CRT} ${srcs}
            ${VDZ_GUEST_TOOLS}/libguest.c
            -Wl,--no-warn-rwx-segments -Wl,--build-id=none -Wl,-e,_start
            -o ${elf}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/psxexe.py ${elf} ${exe}
    DEPENDS ${srcs} ${VDZ_GUEST_TOOLS}/psx.ld ${VDZ_GUEST_TOOLS}/${A_CRT}
            ${VDZ_GUEST_TOOLS}/libguest.c ${VDZ_GUEST_TOOLS}/guest_abi.h
            ${PROJECT_SOURCE_DIR}/tools/psxexe.py
    COMMENT "Guest program ${name}"
    VERBATIM)
  add_custom_target(guest_${name} ALL DEPENDS ${exe})
  set_property(GLOBAL APPEND PROPERTY VDZ_GUEST_PROGRAMS ${name})
endfunction()
