# Helpers shared by every subsystem's CMakeLists.txt.
include(GoogleTest)

# Simulation code must replay bit for bit: no contraction into fused multiply-adds,
# no fast-math.
set(ORVANE_SIM_FLAGS -ffp-contract=off -fno-fast-math)

# orvane_sim_library(name SOURCES...): a static library of plain C++ (no Qt, GL or X11).
function(orvane_sim_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${ORVANE_SIM_FLAGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# orvane_test(name SOURCES a.cpp b.cpp LIBS lib... [LABELS x11 gl ...] [TIMEOUT s])
# A GoogleTest executable; each test case becomes its own CTest test. Every test also
# carries the name of its folder under tests/ (platform, tools, ...), so that none
# goes without a label and `ctest -L <folder>` runs a whole subsystem.
function(orvane_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${ORVANE_SIM_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  if(folder AND NOT folder MATCHES "^\\.\\.")
    list(PREPEND T_LABELS ${folder})
  endif()
  list(REMOVE_DUPLICATES T_LABELS)
  # Test discovery passes properties on as a flat list, which would split a list of
  # labels; one label joined by commas still answers `ctest -L x11` (a regex search).
  string(JOIN "," labels ${T_LABELS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}")
endfunction()

# orvane_add_subfolders(): adds every folder beside the calling CMakeLists.txt that
# has a CMakeLists.txt of its own (one library per platform layer, one per tool...).
function(orvane_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS entries)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
