# Read by CTest after the discovered tests: each test that lays a document
# out in an office suite or a browser counts as four of the run's jobs.
# Those programs spread over several processes and threads, and a run that
# started one such test per job would leave every test a fraction of the
# machine it is owed. The tests are found in the sources at each run, so a
# new one is counted without a list to keep.
file(GLOB _vorn_sources "${VORN_TESTS_SOURCE_DIR}/*/*.cpp")
set(_vorn_heavy)
foreach(_vorn_file IN LISTS _vorn_sources)
  file(READ "${_vorn_file}" _vorn_text)
  string(REGEX MATCHALL "\nTEST(_F|_P)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)" _vorn_heads "${_vorn_text}")
  set(_vorn_from 0)
  set(_vorn_name "")
  foreach(_vorn_head IN LISTS _vorn_heads)
    string(FIND "${_vorn_text}" "${_vorn_head}" _vorn_at)
    # The body of the test before this head.
    if(_vorn_name)
      math(EXPR _vorn_length "${_vorn_at} - ${_vorn_from}")
      string(SUBSTRING "${_vorn_text}" ${_vorn_from} ${_vorn_length} _vorn_body)
      if(_vorn_body MATCHES "OfficeRender::|BrowserRender::|WebKitRender::|OfficeEdit::")
        list(APPEND _vorn_heavy "${_vorn_name}")
      endif()
    endif()
    string(REGEX REPLACE "\nTEST(_F|_P)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)" "\\2.\\3" _vorn_name "${_vorn_head}")
    string(LENGTH "${_vorn_head}" _vorn_length)
    math(EXPR _vorn_from "${_vorn_at} + ${_vorn_length}")
  endforeach()
  if(_vorn_name)
    string(SUBSTRING "${_vorn_text}" ${_vorn_from} -1 _vorn_body)
    if(_vorn_body MATCHES "OfficeRender::|BrowserRender::|WebKitRender::|OfficeEdit::")
      list(APPEND _vorn_heavy "${_vorn_name}")
    endif()
  endif()
endforeach()
if(_vorn_heavy)
  set_tests_properties(${_vorn_heavy} PROPERTIES PROCESSORS 4)
endif()
