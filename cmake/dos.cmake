# The DOS programs: build/dos/TARNVIK.EXE, KORVANE.EXE, FLASHSVC.COM and
# KEYFEED.COM, from the same core sources as the host programs, compiled by
# g++ -m16 for a 386 in real mode and linked by tools/dosbuild/dosbuild.py
# (GNU ld with our linker scripts). Skipped with a message when the compiler
# cannot make 16-bit code or GNU ld or python3 is missing.

set(KORVANE_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(KORVANE_DOS_OK OFF)

find_program(KORVANE_DOS_CXX NAMES g++ g++-14 g++-13 g++-12)
find_program(KORVANE_DOS_LD NAMES ld.bfd ld)
find_program(KORVANE_DOS_OBJCOPY NAMES objcopy)
find_program(KORVANE_DOS_AR NAMES ar)
find_package(Python3 COMPONENTS Interpreter QUIET)

if(KORVANE_DOS_CXX AND KORVANE_DOS_LD AND KORVANE_DOS_OBJCOPY AND KORVANE_DOS_AR AND Python3_Interpreter_FOUND)
  execute_process(COMMAND ${KORVANE_DOS_CXX} -print-file-name=include
                  OUTPUT_VARIABLE KORVANE_DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _rc)
  set(_probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/dos-probe)
  file(MAKE_DIRECTORY ${_probe_dir})
  file(WRITE ${_probe_dir}/probe.cpp "int probe(int x) { return x * 3; }\n")
  execute_process(COMMAND ${KORVANE_DOS_CXX} -m16 -march=i386 -ffreestanding -fno-pie -c probe.cpp -o probe.o
                  WORKING_DIRECTORY ${_probe_dir} RESULT_VARIABLE _cc_rc OUTPUT_QUIET ERROR_QUIET)
  if(_cc_rc EQUAL 0)
    execute_process(COMMAND ${KORVANE_DOS_LD} -m elf_i386 -r -o probe2.o probe.o
                    WORKING_DIRECTORY ${_probe_dir} RESULT_VARIABLE _ld_rc OUTPUT_QUIET ERROR_QUIET)
    if(_ld_rc EQUAL 0 AND EXISTS ${KORVANE_DOS_GCC_INCLUDE}/stdint.h)
      set(KORVANE_DOS_OK ON)
    endif()
  endif()
endif()

if(NOT KORVANE_DOS_OK)
  message(STATUS "DOS programs: skipped (needs g++ with -m16, GNU ld for elf_i386, objcopy, ar and python3)")
  return()
endif()
message(STATUS "DOS programs: ${KORVANE_DOS_DIR} (${KORVANE_DOS_CXX})")

set(KORVANE_DOS_CXXFLAGS
  -m16 -march=i386 -Os -mregparm=3 -mpreferred-stack-boundary=2 -std=c++17
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
  -fcf-protection=none -mno-sse -mno-mmx -mno-80387 -ffunction-sections -fdata-sections
  -fno-builtin-printf -Wall -Wextra -Wno-missing-field-initializers
  -nostdinc -isystem ${CMAKE_SOURCE_DIR}/platform/dos/libc -isystem ${KORVANE_DOS_GCC_INCLUDE}
  -I${CMAKE_SOURCE_DIR})
set(KORVANE_DOS_ASFLAGS -m32 -x assembler-with-cpp -I${CMAKE_SOURCE_DIR})

# korvane_dos_objects(<out-var> <sources...>): one object per source under build/dos/obj.
function(korvane_dos_objects out)
  set(objs)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(obj ${KORVANE_DOS_DIR}/obj/${rel}.o)
    get_filename_component(objdir ${obj} DIRECTORY)
    if(src MATCHES "\\.S$")
      set(flags ${KORVANE_DOS_ASFLAGS})
    else()
      set(flags ${KORVANE_DOS_CXXFLAGS})
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
      COMMAND ${KORVANE_DOS_CXX} ${flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "DOS: ${rel}"
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set(${out} ${objs} PARENT_SCOPE)
endfunction()

# The runtime: start-up objects apart, everything else in one archive so that
# a program links only what it calls.
file(GLOB KORVANE_DOS_RT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/dos/*.cpp ${CMAKE_SOURCE_DIR}/platform/dos/*.S)
list(FILTER KORVANE_DOS_RT_SOURCES EXCLUDE REGEX "/crt0_[a-z]+\\.S$")
korvane_dos_objects(_rt_objs ${KORVANE_DOS_RT_SOURCES})
korvane_dos_objects(_crt0_exe ${CMAKE_SOURCE_DIR}/platform/dos/crt0_exe.S)
korvane_dos_objects(_crt0_com ${CMAKE_SOURCE_DIR}/platform/dos/crt0_com.S)
set(KORVANE_DOS_LIB ${KORVANE_DOS_DIR}/obj/libdos.a)
add_custom_command(OUTPUT ${KORVANE_DOS_LIB}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KORVANE_DOS_LIB}
  COMMAND ${KORVANE_DOS_AR} rcs ${KORVANE_DOS_LIB} ${_rt_objs}
  DEPENDS ${_rt_objs}
  COMMENT "DOS: runtime library"
  VERBATIM)

set(KORVANE_DOSBUILD ${CMAKE_SOURCE_DIR}/tools/dosbuild/dosbuild.py)
set(_link_deps ${KORVANE_DOSBUILD} ${KORVANE_DOS_LIB})

# TARNVIK.EXE: one code segment.
korvane_dos_objects(_common_objs ${KORVANE_COMMON_SOURCES})
korvane_dos_objects(_tarnvik_objs ${KORVANE_TARNVIK_SOURCES})
add_custom_command(OUTPUT ${KORVANE_DOS_DIR}/TARNVIK.EXE
  COMMAND ${Python3_EXECUTABLE} ${KORVANE_DOSBUILD} --out ${KORVANE_DOS_DIR}/TARNVIK.EXE
          --seg tarnvik ${_crt0_exe} ${_tarnvik_objs} ${_common_objs} --lib ${KORVANE_DOS_LIB}
  DEPENDS ${_crt0_exe} ${_tarnvik_objs} ${_common_objs} ${_link_deps}
  COMMENT "DOS: linking TARNVIK.EXE"
  VERBATIM)

# KORVANE.EXE: one code segment per group of subsystems; calls between them
# go through the stubs that dosbuild.py generates. A source that belongs to
# no group below joins korvane/flash's.
set(_korvane_groups "ui_window:korvane/ui/window/|korvane/ui/screen/" "ui_input:korvane/ui/input/"
                    "screens:korvane/screens/" "flash:")
set(_rest ${KORVANE_CORE_SOURCES})
set(_seg_args --seg base ${_crt0_exe} ${_common_objs})
set(_korvane_objs ${_common_objs})
set(_flash_sources)
foreach(group ${_korvane_groups})
  string(REPLACE ":" ";" parts "${group}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(sources)
  if(name STREQUAL "flash")
    set(sources ${_rest})
  else()
    list(GET parts 1 pattern)
    foreach(src ${_rest})
      if(src MATCHES "${pattern}")
        list(APPEND sources ${src})
      endif()
    endforeach()
    if(sources)
      list(REMOVE_ITEM _rest ${sources})
    endif()
  endif()
  set(KORVANE_DOS_GROUP_${name})
  if(sources)
    korvane_dos_objects(objs ${sources})
    list(APPEND _seg_args --seg ${name} ${objs})
    list(APPEND _korvane_objs ${objs})
    set(KORVANE_DOS_GROUP_${name} ${objs})  # for test programs built from the same groups
  endif()
endforeach()
add_custom_command(OUTPUT ${KORVANE_DOS_DIR}/KORVANE.EXE
  COMMAND ${Python3_EXECUTABLE} ${KORVANE_DOSBUILD} --out ${KORVANE_DOS_DIR}/KORVANE.EXE
          ${_seg_args} --lib ${KORVANE_DOS_LIB}
  DEPENDS ${_crt0_exe} ${_korvane_objs} ${_link_deps}
  COMMENT "DOS: linking KORVANE.EXE"
  VERBATIM)

# The resident tools (.COM). FLASHSVC reads its machine profile only before
# it goes resident: the parser's code and constants are discarded then.
set(_transient_flashsvc --transient ${KORVANE_DOS_DIR}/obj/common/machine_profile.cpp.o
                                    ${KORVANE_DOS_DIR}/obj/common/cp437.cpp.o)
set(_transient_keyfeed)
foreach(tool flashsvc keyfeed)
  file(GLOB _tool_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tools/${tool}/*.cpp ${CMAKE_SOURCE_DIR}/tools/${tool}/*.S)
  string(TOUPPER ${tool} _upper)
  if(_tool_sources)
    korvane_dos_objects(_tool_objs ${_tool_sources})
    add_custom_command(OUTPUT ${KORVANE_DOS_DIR}/${_upper}.COM
      COMMAND ${Python3_EXECUTABLE} ${KORVANE_DOSBUILD} --out ${KORVANE_DOS_DIR}/${_upper}.COM
              --com ${_crt0_com} ${_tool_objs} ${_common_objs} ${_transient_${tool}}
              --lib ${KORVANE_DOS_LIB}
      DEPENDS ${_crt0_com} ${_tool_objs} ${_common_objs} ${_link_deps}
      COMMENT "DOS: linking ${_upper}.COM"
      VERBATIM)
    list(APPEND _dos_outputs ${KORVANE_DOS_DIR}/${_upper}.COM)
  endif()
endforeach()

add_custom_target(dos_programs ALL DEPENDS
  ${KORVANE_DOS_DIR}/TARNVIK.EXE ${KORVANE_DOS_DIR}/KORVANE.EXE ${_dos_outputs})
set(KORVANE_DOS_PROGRAMS_DIR ${KORVANE_DOS_DIR} CACHE INTERNAL "")
