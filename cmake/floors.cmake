# The floor check: no file includes a header of a floor above its own.
#
# Included by the top CMakeLists.txt, tovin_add_floor_check() writes where each file sits and adds a
# target that every floor library waits for; run as a script (cmake -P) this file does the check and
# fails the build on the first floor crossed upwards.
#
# Ranks: 0 resources (ids only, any floor may read them), 1 platform and include, 2 framework,
# 3 document, 4 engines, 5 windows, 6 shell. A source compiled into a floor's library takes that
# library's rank; every other file the rank of its top folder. Within a ranked floor (engines: audio,
# video, transport, script) the folders are ranked as listed, so the engine under the transport
# reaches it only through the hooks it fills.

# Upward includes let through while being taken apart (none now): "<includer relative to the root>|<included folder>".
set(TOVIN_FLOOR_ALLOWED)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(tovin_add_floor_check)
    set(out "set(TOVIN_RANK_resources 0)\nset(TOVIN_RANK_platform 1)\nset(TOVIN_RANK_include 1)\n")
    set(rank 2)
    foreach(floor IN LISTS TOVIN_FLOORS)
      set(sub 0)
      foreach(dir IN LISTS TOVIN_FLOOR_${floor})
        string(APPEND out "set(TOVIN_RANK_${dir} ${rank})\n")
        if(floor IN_LIST TOVIN_RANKED_FLOORS)
          string(APPEND out "set(TOVIN_SUBRANK_${dir} ${sub})\n")
          math(EXPR sub "${sub} + 1")
        endif()
      endforeach()
      get_target_property(srcs tovin_${floor} SOURCES)
      foreach(src IN LISTS srcs)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
        string(MAKE_C_IDENTIFIER "${rel}" id)
        string(APPEND out "set(TOVIN_SRCRANK_${id} ${rank})\n")
      endforeach()
      string(APPEND out "list(APPEND TOVIN_CHECKED_DIRS ${TOVIN_FLOOR_${floor}})\n")
      math(EXPR rank "${rank} + 1")
    endforeach()
    set(list_file ${CMAKE_BINARY_DIR}/tovin_floors.cmake)
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${out}")
    add_custom_target(tovin_floor_check ALL
      COMMAND ${CMAKE_COMMAND} -DTOVIN_ROOT=${CMAKE_SOURCE_DIR} -DTOVIN_FLOOR_LIST=${list_file}
              -P ${CMAKE_SOURCE_DIR}/cmake/floors.cmake
      COMMENT "Checking that no floor includes a header of a floor above it"
      VERBATIM)
    foreach(floor IN LISTS TOVIN_FLOORS)
      add_dependencies(tovin_${floor} tovin_floor_check)
    endforeach()
    add_dependencies(tovin50k tovin_floor_check)
  endfunction()
  return()
endif()

# ---- The check (script mode) ----
cmake_minimum_required(VERSION 3.25)
include(${TOVIN_FLOOR_LIST})

function(tovin_rank_of rel out)
  string(MAKE_C_IDENTIFIER "${rel}" id)
  if(DEFINED TOVIN_SRCRANK_${id})
    set(${out} ${TOVIN_SRCRANK_${id}} PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "/.*" "" top "${rel}")
  if(DEFINED TOVIN_RANK_${top})
    set(${out} ${TOVIN_RANK_${top}} PARENT_SCOPE)
  else()
    set(${out} -1 PARENT_SCOPE)   # outside the floors (tests, benchmarks, system headers)
  endif()
endfunction()

set(files)
foreach(dir IN LISTS TOVIN_CHECKED_DIRS ITEMS platform include)
  file(GLOB_RECURSE found ${TOVIN_ROOT}/${dir}/*.cpp ${TOVIN_ROOT}/${dir}/*.h)
  list(APPEND files ${found})
endforeach()

set(faults "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel ${TOVIN_ROOT} ${file})
  tovin_rank_of("${rel}" own)
  get_filename_component(here ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    set(target "")
    foreach(base IN ITEMS ${here} ${TOVIN_ROOT} ${TOVIN_ROOT}/include ${TOVIN_ROOT}/platform/include)
      if(EXISTS ${base}/${name})
        set(target ${base}/${name})
        break()
      endif()
    endforeach()
    if(NOT target)
      continue()
    endif()
    file(REAL_PATH ${target} target)
    file(RELATIVE_PATH trel ${TOVIN_ROOT} ${target})
    tovin_rank_of("${trel}" theirs)
    string(REGEX REPLACE "/.*" "" ttop "${trel}")
    if(theirs GREATER own)
      if("${rel}|${ttop}" IN_LIST TOVIN_FLOOR_ALLOWED)
        continue()
      endif()
      string(APPEND faults "  ${rel} includes ${trel}, a header of a higher floor\n")
    elseif(theirs EQUAL own AND DEFINED TOVIN_SUBRANK_${ttop})
      string(REGEX REPLACE "/.*" "" top "${rel}")
      if(DEFINED TOVIN_SUBRANK_${top} AND TOVIN_SUBRANK_${ttop} GREATER TOVIN_SUBRANK_${top})
        string(APPEND faults "  ${rel} includes ${trel}, a header of a higher folder of its floor\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "A lower floor reaches up; call a hook the higher floor installs instead:\n${faults}")
endif()

# Per-thread objects with destructors go in a CThreadSlot (include/thread_slot.h): a thread_local
# one is torn down after its thread's storage and can leave the thread library's key lock taken.
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "thread_local[ \t]+(static[ \t]+)?(std::[^;*&]*|C[A-Z][A-Za-z0-9_]*)[ \t]+[A-Za-z_]")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH rel ${TOVIN_ROOT} ${file})
    string(STRIP "${line}" line)
    string(APPEND faults "  ${rel}: ${line}\n")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A thread_local object with a destructor; use a CThreadSlot:\n${faults}")
endif()
