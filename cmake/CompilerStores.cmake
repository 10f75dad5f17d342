# Guards the build against a compiler that drops stores it must keep.
#
# vorn_probe_compiler_stores(<compiler> <flags-list> <result-var> <output-var>)
#   builds cmake/CompilerStoreProbe.cpp with exactly those flags, runs it and
#   sets <result-var> to TRUE when every field came out as written.
#
# vorn_guard_compiler_stores()
#   Where the compiler shows the fault, turns its RTL dead-store elimination
#   off (-fno-dse) for every target, whatever the optimisation level, then runs
#   the probe again with the build's own flags and stops the configure if the
#   result is still wrong.

set(_vorn_store_probe_src ${CMAKE_CURRENT_LIST_DIR}/CompilerStoreProbe.cpp)

function(vorn_probe_compiler_stores compiler flags result output)
  string(MD5 _tag "${compiler};${flags}")
  set(_dir ${CMAKE_BINARY_DIR}/CompilerStoreProbe)
  file(MAKE_DIRECTORY ${_dir})
  set(_exe ${_dir}/probe-${_tag})
  execute_process(COMMAND ${compiler} ${flags} -std=c++20 ${_vorn_store_probe_src} -o ${_exe}
                  RESULT_VARIABLE _built OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _built EQUAL 0)
    message(FATAL_ERROR "The compiler check could not be built with the flags `${flags}`:\n${_out}")
  endif()
  execute_process(COMMAND ${_exe} RESULT_VARIABLE _ran OUTPUT_VARIABLE _printed ERROR_VARIABLE _printed
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_ran EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
  set(${output} "${_printed}" PARENT_SCOPE)
endfunction()

function(vorn_guard_compiler_stores)
  set(_level_flags "${CMAKE_CXX_FLAGS}")
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" _bt)
    string(APPEND _level_flags " ${CMAKE_CXX_FLAGS_${_bt}}")
  endif()
  separate_arguments(_flags UNIX_COMMAND "${_level_flags}")

  set(_guard "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Whether the compiler has the fault at all is asked at -O2 (the probe
    # forces the inlining), not only at the level this tree is built at, so a
    # later -O2 or -O3 build of the same tree cannot meet it either.
    vorn_probe_compiler_stores(${CMAKE_CXX_COMPILER} "${_flags};-O2" _sound _printed)
    if(NOT _sound)
      set(_guard -fno-dse)
      message(STATUS "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} drops stores it must keep "
                     "(probe printed \"${_printed}\"): building with -fno-dse")
    endif()
  endif()

  vorn_probe_compiler_stores(${CMAKE_CXX_COMPILER} "${_flags};${_guard}" _sound _printed)
  if(NOT _sound)
    message(FATAL_ERROR
      "The compiler ${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}) "
      "miscompiles cmake/CompilerStoreProbe.cpp with the flags `${_level_flags} ${_guard}`: it printed "
      "\"${_printed}\" instead of \"0 10 0x05 160\". A program built by it could lose values read from "
      "cards without a word. Use another compiler or other flags.")
  endif()
  if(_guard)
    add_compile_options(${_guard})
  endif()
  set(VORN_COMPILER_STORE_GUARD "${_guard}" PARENT_SCOPE)
  set(VORN_COMPILER_STORE_FLAGS "${_level_flags}" PARENT_SCOPE)
endfunction()
