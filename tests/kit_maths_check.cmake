# Fails when the kit's code reaches the C library's inexact maths (sin, exp,
# pow, ...), whose last bits differ between libraries and processors, instead
# of the kit's own functions (kit/kmath.h): both in the kit library's
# undefined symbols (what the linker would take from libm) and in the
# sources, where a call with constant arguments may have been folded by the
# compiler and left no symbol.
#   cmake -DNM=nm -DLIB=libvelmora_kitlib.a -DSRC=kit -P kit_maths_check.cmake
cmake_minimum_required(VERSION 3.20)
set(names sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh exp exp2 exp10
    expm1 log log2 log10 log1p pow hypot cbrt erf erfc lgamma tgamma sincos)
set(bad "")

execute_process(COMMAND ${NM} -u ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${LIB} failed")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(member "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+\\.o):$")
    set(member "${CMAKE_MATCH_1}")
  elseif(line MATCHES "U ([A-Za-z0-9_]+)")
    set(sym "${CMAKE_MATCH_1}")
    # sinf, sinl, __sin_finite, __sincos and the like name the same functions.
    string(REGEX REPLACE "^__" "" base "${sym}")
    string(REGEX REPLACE "_finite$" "" base "${base}")
    string(REGEX REPLACE "^(.+)[fl]$" "\\1" short "${base}")
    if(base IN_LIST names OR short IN_LIST names)
      list(APPEND bad "${member} calls ${sym}")
    endif()
  endif()
endforeach()

list(JOIN names "|" alt)
file(GLOB_RECURSE sources ${SRC}/*.cpp ${SRC}/*.h)
foreach(src IN LISTS sources)
  if(src MATCHES "/kmath\\.(h|cpp)$")
    continue()
  endif()
  file(STRINGS ${src} text)
  set(n 0)
  foreach(line IN LISTS text)
    math(EXPR n "${n} + 1")
    string(REGEX REPLACE "//.*" "" line "${line}")
    string(REPLACE "kmath::" "kmath_" line "${line}")
    # A call of a name on the list (or its float or long double form), alone
    # or through std:: or ::, not a member or another namespace's function.
    if(line MATCHES "(^|[^A-Za-z0-9_:.>])((std)?::)?(${alt})[fl]?[ \t]*\\(")
      string(REPLACE ";" "," line "${line}")
      list(APPEND bad "${src}:${n}: ${line}")
    endif()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n  " report)
  message(FATAL_ERROR "the kit calls the C library's maths; use kmath:: (kit/kmath.h, scripts/kit-maths):\n  ${report}")
endif()
message(STATUS "the kit's code uses its own maths only")
