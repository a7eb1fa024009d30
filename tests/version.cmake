# cmake -DVERSION=x.y.z -DSOURCE=dir -P version.cmake
#   Fails unless the first entry of NEWS is of VERSION (or the one after an
#   entry of a later version "(unreleased)"), the manuals' title
#   lines give VERSION and the date of that entry, and every mention of a
#   version in the README gives VERSION.  Only upstream's files are judged:
#   what debian/changelog says is checked where a package is made.

set(bad "")
# An entry "rcheck X.Y.Z (unreleased)" may stand first, for changes made
# since the release: X.Y.Z must come after VERSION, and the entry below it
# is the release's.
file(STRINGS ${SOURCE}/NEWS entries REGEX "^rcheck [0-9]" LIMIT_COUNT 2)
list(GET entries 0 news)
if(news MATCHES "^rcheck ([0-9.]+) \\(unreleased\\)$")
  if(NOT CMAKE_MATCH_1 VERSION_GREATER VERSION)
    string(APPEND bad "\n  NEWS: ${news}, not after ${VERSION}")
  endif()
  list(LENGTH entries n)
  if(n GREATER 1)
    list(GET entries 1 news)
  endif()
endif()
if(news MATCHES "^rcheck ([0-9.]+) \\(([0-9-]+)\\)$")
  set(news_version ${CMAKE_MATCH_1})
  set(news_date ${CMAKE_MATCH_2})
  if(NOT news_version STREQUAL VERSION)
    string(APPEND bad "\n  NEWS: ${news}")
  endif()
else()
  string(APPEND bad "\n  NEWS: no first entry \"rcheck ${VERSION} (YYYY-MM-DD)\"")
endif()
foreach(page rcheck.1 rcheck-csv.1)
  file(STRINGS ${SOURCE}/${page} th REGEX "^\\.TH ")
  if(NOT th MATCHES " ${news_date} \"rcheck ${VERSION}\" ")
    string(APPEND bad "\n  ${page}: ${th}")
  endif()
endforeach()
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
  message(FATAL_ERROR "the version is ${VERSION} (NEWS: ${news_date}), but:${bad}")
endif()
message(STATUS "version ${VERSION} of ${news_date} in CMake, NEWS, the manuals and README.md")
