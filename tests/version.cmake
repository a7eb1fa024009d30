# cmake -DVERSION=x.y.z -DSOURCE=dir -P version.cmake
#   Fails unless the manual's title line, every mention of a version in the
#   README and, where the tree has debian/, the upstream part of the
#   changelog's head give VERSION.

# The upstream part of the version in a changelog head, or "" if the head
# has none: what stands after any epoch and before any Debian revision,
# binNMU, NMU, backport or repack suffix.
function(upstream head out)
  set(v "")
  if(head MATCHES "^rcheck \\(([0-9]+:)?([0-9]+\\.[0-9]+\\.[0-9]+)((-|\\+b[0-9]|\\+nmu[0-9]|~bpo[0-9]|\\+ds|\\+dfsg)[^) ]*)?\\) ")
    set(v ${CMAKE_MATCH_2})
  endif()
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

set(bad "")
if(EXISTS ${SOURCE}/debian/changelog)
  file(STRINGS ${SOURCE}/debian/changelog head LIMIT_COUNT 1)
  upstream("${head}" v)
  if(NOT v STREQUAL VERSION)
    string(APPEND bad "\n  debian/changelog: ${head}")
  endif()
  set(where "debian/changelog, ")
else()
  set(where "")
  message(STATUS "no debian/: the changelog is not compared")
endif()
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
message(STATUS "version ${VERSION} in CMake, ${where}rcheck.1 and README.md")
