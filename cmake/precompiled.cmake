# Precompiled headers: the Qt and standard headers nearly every file includes, and
# GoogleTest for the tests, compiled once per build rather than once per file (the test
# files spend most of their compile time in those headers). Each set is compiled once, in
# a target of its own, and every target that uses it reuses that one.
#
# Off by default where a compiler cache is configured: a cache cannot reuse the compile of
# a file that reads a precompiled header without settings of its own, so every file would
# be compiled afresh. -DZIRF_PCH=ON or OFF decides either way.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(zirf_pch_default OFF)
else()
  set(zirf_pch_default ON)
endif()
option(ZIRF_PCH "Precompile the Qt, standard and GoogleTest headers" ${zirf_pch_default})

set(zirf_pch_common <QByteArray> <QImage> <QString> <QStringList> <algorithm> <cstdint> <cstring> <functional>
    <memory> <string> <vector>)

# zirf_pch(target core|tests): target compiles with the precompiled headers of that set.
function(zirf_pch target set)
  if(NOT ZIRF_PCH)
    return()
  endif()
  if(NOT TARGET zirf_pch_${set})
    add_library(zirf_pch_${set} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp)
    if(set STREQUAL "tests")
      target_link_libraries(zirf_pch_${set} PRIVATE Qt6::Core Qt6::Gui GTest::gtest)
      target_precompile_headers(zirf_pch_${set} PRIVATE ${zirf_pch_common} <gtest/gtest.h>)
    else()
      target_link_libraries(zirf_pch_${set} PRIVATE Qt6::Core Qt6::Gui)
      target_precompile_headers(zirf_pch_${set} PRIVATE ${zirf_pch_common})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM zirf_pch_${set})
endfunction()
