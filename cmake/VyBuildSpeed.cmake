# What keeps a build from scratch short on a small machine: precompiled headers
# for the headers nearly every file parses (the standard library, Qt's widgets,
# GoogleTest), unity batches for the test programs, a faster linker where one
# is installed, and line tables instead of full debug information.

option(VY_PCH "Precompile the widest headers of each library and test program" ON)
option(VY_UNITY "Compile the test programs in unity batches" ON)

set(VY_PCH_STD
  <algorithm> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view> <thread> <vector>)
set(VY_PCH_QT <QApplication> <QPainter> <QPointer> <QTimer> <QWidget> <QMouseEvent> <QKeyEvent>)
set(VY_PCH_TEST <gtest/gtest.h>)

# A precompiled header costs about as much as two ordinary files: a target with
# fewer sources than this compiles faster without one.
set(VY_PCH_MIN_SOURCES 4)

# vy_precompile(TARGET [QT] [TEST]): the precompiled header of one target.
function(vy_precompile target)
  cmake_parse_arguments(A "QT;TEST" "" "" ${ARGN})
  if(NOT VY_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS VY_PCH_MIN_SOURCES)
    return()
  endif()
  set(headers ${VY_PCH_STD})
  if(A_QT)
    list(APPEND headers ${VY_PCH_QT})
  endif()
  if(A_TEST)
    list(APPEND headers ${VY_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# vy_unity(TARGET): compile the target's sources in batches. A test's fixture in
# an anonymous namespace is then defined in an included file, which gcc takes
# for a header and warns about; in a batch that warning means nothing.
function(vy_unity target)
  if(VY_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# mold links the large test programs several times faster than the default
# linker; gcc 12 and clang know it by name.
find_program(VY_MOLD mold)
if(VY_MOLD)
  target_link_options(vy_options INTERFACE -fuse-ld=mold)
endif()

# Backtraces and sanitizer reports need function names and lines, not
# variables: line tables alone cost a quarter less to compile and a sixth of
# the object size. A debugger session wants -DVY_DEBUG_INFO=full.
set(VY_DEBUG_INFO "lines" CACHE STRING "Debug information where the build type has it: lines or full")
set_property(CACHE VY_DEBUG_INFO PROPERTY STRINGS lines full)
if(VY_DEBUG_INFO STREQUAL "lines")
  target_compile_options(vy_options INTERFACE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(NOT VY_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VY_DEBUG_INFO is lines or full, not ${VY_DEBUG_INFO}")
endif()
