# Keeps the layers of ARCHITECTURE.md apart: every #include "..." in the source folders must name
# a header of its own folder or of a lower layer (or, where a layer allows it, of its own layer).
# Run as a test: cmake -DPV_SOURCE_DIR=<tree> -P CheckLayers.cmake
# Tests and benchmarks sit above everything and are not checked.

cmake_minimum_required(VERSION 3.25)

if(NOT PV_SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: PV_SOURCE_DIR not set")
endif()

# Bottom up: "rank|peers|folder folder ...". peers=1: folders of this layer may include each other.
# A folder not listed here belongs to the most specific listed folder above it (cli/tools to cli).
set(layers
  "1|0|frame"
  "2|0|uikit/ktcontrol"
  "3|0|uikit"
  "4|1|hostapi host"
  "5|0|moduleframe loanbook/core demand/core bookkeeping/core statistics/core"
  "6|0|loanbook demand bookkeeping statistics"
  "7|0|app cli")
set(unchecked tests bench cmake scripts build)

set(groups "")
foreach(layer ${layers})
  string(REPLACE "|" ";" parts "${layer}")
  list(GET parts 0 rank)
  list(GET parts 1 peers)
  list(GET parts 2 folders)
  string(REPLACE " " ";" folders "${folders}")
  foreach(f ${folders})
    list(APPEND groups ${f})
    set(rank_${f} ${rank})
    set(peers_${f} ${peers})
  endforeach()
endforeach()

# The listed folder a path (relative to the tree) belongs to: the longest listed prefix.
function(group_of path out)
  set(best "")
  foreach(g ${groups})
    string(LENGTH "${g}" n)
    string(FIND "${path}/" "${g}/" pos)
    if(pos EQUAL 0)
      string(LENGTH "${best}" m)
      if(n GREATER m)
        set(best ${g})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(failures "")

# Every top-level folder with sources must have its place, so a new one is placed on purpose.
file(GLOB top RELATIVE ${PV_SOURCE_DIR} LIST_DIRECTORIES true ${PV_SOURCE_DIR}/*)
foreach(d ${top})
  if(NOT IS_DIRECTORY ${PV_SOURCE_DIR}/${d} OR d MATCHES "^\\." OR d IN_LIST unchecked
     OR EXISTS ${PV_SOURCE_DIR}/${d}/CMakeCache.txt)
    continue()
  endif()
  file(GLOB_RECURSE src ${PV_SOURCE_DIR}/${d}/*.h ${PV_SOURCE_DIR}/${d}/*.cpp)
  group_of(${d} g)
  if(src AND g STREQUAL "")
    string(APPEND failures "  ${d}/ is in no layer: add it to cmake/CheckLayers.cmake and ARCHITECTURE.md\n")
  endif()
endforeach()

# Where each header lives: its file, or the folder of the pv_library that generates <name>_export.h.
set(sources "")
set(topgroups "")
foreach(g ${groups})
  string(REGEX REPLACE "/.*" "" t ${g})
  list(APPEND topgroups ${t})
endforeach()
list(REMOVE_DUPLICATES topgroups)
foreach(t ${topgroups})
  file(GLOB_RECURSE s RELATIVE ${PV_SOURCE_DIR} ${PV_SOURCE_DIR}/${t}/*.h ${PV_SOURCE_DIR}/${t}/*.cpp)
  list(APPEND sources ${s})
  file(GLOB_RECURSE lists RELATIVE ${PV_SOURCE_DIR} ${PV_SOURCE_DIR}/${t}/CMakeLists.txt)
  foreach(l ${lists})
    file(STRINGS ${PV_SOURCE_DIR}/${l} calls REGEX "pv_library\\([A-Za-z0-9_]+")
    get_filename_component(dir ${l} DIRECTORY)
    foreach(c ${calls})
      string(REGEX REPLACE ".*pv_library\\(([A-Za-z0-9_]+).*" "\\1" name "${c}")
      string(TOLOWER "${name}_export.h" header)
      set(where_${header} ${dir})
    endforeach()
  endforeach()
endforeach()
foreach(f ${sources})
  get_filename_component(name ${f} NAME)
  get_filename_component(dir ${f} DIRECTORY)
  list(APPEND where_${name} ${dir})
endforeach()

foreach(f ${sources})
  get_filename_component(dir ${f} DIRECTORY)
  group_of(${dir} from)
  file(STRINGS ${PV_SOURCE_DIR}/${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
    if(EXISTS ${PV_SOURCE_DIR}/${dir}/${inc})
      get_filename_component(full ${PV_SOURCE_DIR}/${dir}/${inc} ABSOLUTE)
      file(RELATIVE_PATH rel ${PV_SOURCE_DIR} ${full})
      get_filename_component(candidates ${rel} DIRECTORY)
    else()
      get_filename_component(name ${inc} NAME)
      set(candidates ${where_${name}})
    endif()
    if(NOT candidates)
      continue()  # generated (moc) or outside the tree
    endif()
    # A name found in several folders counts as the most permitted of them.
    set(ok FALSE)
    set(to "")
    foreach(c ${candidates})
      group_of(${c} g)
      if(g STREQUAL "")
        continue()
      endif()
      set(to ${g})
      if(g STREQUAL from OR rank_${g} LESS rank_${from}
         OR (rank_${g} EQUAL rank_${from} AND peers_${from}))
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok AND NOT to STREQUAL "")
      string(APPEND failures "  ${f} includes \"${inc}\" from ${to}/ (layer ${rank_${to}}), above or beside its own ${from}/ (layer ${rank_${from}})\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layer order (ARCHITECTURE.md):\n${failures}")
endif()
list(LENGTH sources n)
message(STATUS "Layers hold: ${n} files checked")
