# cmake -DVERSION=x.y.z -DSOURCE=dir -P version.cmake
#   Fails unless the manual's title line and every mention of a version in
#   the README give VERSION.  Only upstream's files are judged: what
#   debian/changelog says is checked where a package is made.

set(bad "")
file(STRINGS ${SOURCE}/rcheck.1 th REGEX "^\\.TH ")
if(NOT th MATCHES "\"rcheck ${VERSION}\"")
  string(APPEND bad "\n  rcheck.1: ${th}")
endif()
file(READ ${SOURCE}/README.md readme)
string(REGEX MATCHALL "rcheck[ _][0-9]+\\.[0-9]+\\.[0-9]+" mentions "${readme}")
if(NOT mentions)
  string(APPEND bad "\n  README.md: no mention of rcheck ${VERSION}")
endif()
foreach(m IN LISTS mentions)
  string(SUBSTRING "${m}" 7 -1 v)
  if(NOT v STREQUAL VERSION)
    string(APPEND bad "\n  README.md: ${m}")
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "the version is ${VERSION}, but:${bad}")
endif()
message(STATUS "version ${VERSION} in CMake, rcheck.1 and README.md")
