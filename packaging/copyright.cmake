# cmake -DLICENSE=... -DOUTPUT=... -P copyright.cmake
# Writes the package's copyright file in Debian's machine-readable format from the
# repository's LICENSE: its copyright line, and the licence text from "Permission".
cmake_minimum_required(VERSION 3.25)
file(READ "${LICENSE}" text)
if(NOT text MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "${LICENSE}: no copyright line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(FIND "${text}" "Permission" start)
if(start LESS 0)
  message(FATAL_ERROR "${LICENSE}: no licence text")
endif()
string(SUBSTRING "${text}" ${start} -1 body)
string(STRIP "${body}" body)
# Continuation lines start with a space; an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quillon

Files: *
Copyright: ${holder}
License: Expat
 ${body}
")
