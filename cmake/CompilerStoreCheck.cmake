# Run by CTest: cmake -DCXX=<compiler> -DFLAGS=<flags> -DGUARD=<guard> -P CompilerStoreCheck.cmake
# The build's own flags must give the probe's values back; where the configure
# found the fault and turned the pass off, the same probe with the pass on must
# still show it, or the check would pass whatever the compiler did.
include(${CMAKE_CURRENT_LIST_DIR}/CompilerStores.cmake)
separate_arguments(_flags UNIX_COMMAND "${FLAGS}")

vorn_probe_compiler_stores(${CXX} "${_flags};${GUARD}" _sound _printed)
if(NOT _sound)
  message(FATAL_ERROR "The build's flags lose stores: the probe printed \"${_printed}\"")
endif()
message(STATUS "Build flags: \"${_printed}\"")

if(GUARD)
  vorn_probe_compiler_stores(${CXX} "${_flags};-O2;-fdse" _sound _printed)
  if(_sound)
    message(FATAL_ERROR "With dead-store elimination on, the probe no longer shows the fault it was made for")
  endif()
  message(STATUS "Pass on: \"${_printed}\" (caught)")
endif()
