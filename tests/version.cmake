# cmake -DVERSION=x.y.z -DSOURCE=dir -P version.cmake
#   Fails unless the manual's title line, every mention of a version in the
#   README and, where the tree has debian/, the upstream part of the
#   changelog's head give VERSION.
# cmake -DVERSION=x.y.z -DFORMS=ON -P version.cmake
#   Fails unless the upstream part is found in the changelog heads of every
#   form that Debian writes (revisions, binNMUs, NMUs, backports, epochs),
#   and that heads of another version, or of none, are not taken for it.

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

if(FORMS)
  set(bad "")
  foreach(full "${VERSION}" "${VERSION}-1" "${VERSION}-1+b1" "${VERSION}+b1"
          "${VERSION}+nmu1" "${VERSION}~bpo12+1" "${VERSION}-1~bpo12+1"
          "${VERSION}-0.1" "1:${VERSION}-2" "${VERSION}+ds-1"
          "${VERSION}+dfsg1-1" "${VERSION}-1.1")
    upstream("rcheck (${full}) unstable; urgency=medium" v)
    if(NOT v STREQUAL VERSION)
      string(APPEND bad "\n  ${full}: '${v}'")
    endif()
  endforeach()
  foreach(other "${VERSION}.1" "${VERSION}1" "${VERSION}+git1" "${VERSION}~rc1"
          "v${VERSION}" "")
    upstream("rcheck (${other}) unstable; urgency=medium" v)
    if(v STREQUAL VERSION)
      string(APPEND bad "\n  ${other}: taken for ${VERSION}")
    endif()
  endforeach()
  if(bad)
    message(FATAL_ERROR "upstream versions read wrongly:${bad}")
  endif()
  message(STATUS "the upstream version read from every form of changelog head")
  return()
endif()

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
