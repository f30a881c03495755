# Appends the execution-level trailer to a linked program:
#   cmake -DFILE=path/to/program -P execution_level.cmake
#
# The program's "Make non elevated KorvuA" command copies the executable and
# replaces the 19-byte text ="highestAvailable" in the copy's last 8 KiB by
# ="asInvoker" and seven blanks. An ELF file carries no manifest, so the text
# travels as a small manifest-like trailer after the last byte of the ELF
# image; the loader maps only what the program headers name and ignores it.
#
# Run as a POST_BUILD step: every link writes a fresh file without the
# trailer. Running the script twice on the same file appends nothing the
# second time. `strip` or `cmake --install --strip` drops the trailer.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED FILE OR NOT EXISTS "${FILE}")
  message(FATAL_ERROR "execution_level.cmake: FILE is not an existing file: '${FILE}'")
endif()

set(level_text "=\"highestAvailable\"")
set(trailer "\n<!-- korvu execution level -->\n<assembly><trustInfo><security><requestedPrivileges><requestedExecutionLevel level${level_text} uiAccess=\"false\"/></requestedPrivileges></security></trustInfo></assembly>\n")

# The last `count` bytes of the file as lower-case hex.
function(read_tail_hex path count out_var)
  file(SIZE "${path}" size)
  set(offset 0)
  if(size GREATER count)
    math(EXPR offset "${size} - ${count}")
  endif()
  file(READ "${path}" hex OFFSET ${offset} HEX)
  set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

# How many times `needle_hex` occurs in `hex` at byte boundaries.
function(count_hex hex needle_hex out_var)
  set(found 0)
  while(TRUE)
    string(FIND "${hex}" "${needle_hex}" at)
    if(at EQUAL -1)
      break()
    endif()
    # `hex` always starts on a byte boundary: a match at an odd digit is
    # skipped by one digit, a real one by one byte.
    math(EXPR odd "${at} % 2")
    if(odd EQUAL 0)
      math(EXPR found "${found} + 1")
      math(EXPR next "${at} + 2")
    else()
      math(EXPR next "${at} + 1")
    endif()
    string(SUBSTRING "${hex}" ${next} -1 hex)
  endwhile()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

string(HEX "${trailer}" trailer_hex)
string(LENGTH "${trailer}" trailer_length)
string(HEX "${level_text}" level_hex)

read_tail_hex("${FILE}" ${trailer_length} end_hex)
if(NOT end_hex STREQUAL trailer_hex)
  file(APPEND "${FILE}" "${trailer}")
endif()

# The copy is patched at the occurrence nearest to the end; there must be
# exactly one in the tail the program searches.
read_tail_hex("${FILE}" 8192 tail_hex)
count_hex("${tail_hex}" "${level_hex}" occurrences)
if(NOT occurrences EQUAL 1)
  message(FATAL_ERROR "execution_level.cmake: ${FILE} holds the execution-level text ${occurrences} times in its last 8192 bytes")
endif()
