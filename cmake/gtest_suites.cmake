# Run at ctest time (a TEST_INCLUDE_FILES script): lists the cases of one
# GoogleTest program and adds one ctest entry per test suite, which runs all
# the suite's cases in one process. A failing entry's output names the case.
# In: XUT_EXE, XUT_SUITES_FILE, XUT_FOLDER, XUT_TIMEOUT, XUT_WORKDIR, and
# XUT_CASE_SUITES: suites whose cases still need a process each.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${XUT_SUITES_FILE}" OR "${XUT_EXE}" IS_NEWER_THAN "${XUT_SUITES_FILE}")
  set(saved_platform "$ENV{QT_QPA_PLATFORM}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(
    COMMAND "${XUT_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${XUT_WORKDIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_err
    RESULT_VARIABLE result
    TIMEOUT 600)
  set(ENV{QT_QPA_PLATFORM} "${saved_platform}")
  get_filename_component(exe_name "${XUT_EXE}" NAME)
  if(NOT result EQUAL 0)
    # An entry that fails and says why, rather than a silently empty program.
    file(WRITE "${XUT_SUITES_FILE}.tmp"
      "add_test([==[${XUT_FOLDER}/listing]==] /bin/sh -c [==[echo '${exe_name} --gtest_list_tests failed'; exit 1]==])\n")
    message(WARNING "${exe_name} --gtest_list_tests failed (${result}): ${listing_err}")
  else()
    string(REPLACE "\n" ";" lines "${listing}")
    set(script "")
    set(suite "")
    foreach(line IN LISTS lines)
      set(entry "")
      # A suite line starts in column 0 and ends with '.', maybe followed by
      # a comment naming the type parameter; its cases follow indented.
      if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        if(NOT suite IN_LIST XUT_CASE_SUITES)
          set(entry "${suite}")
          set(filter "${suite}.*")
        endif()
      elseif(suite IN_LIST XUT_CASE_SUITES AND line MATCHES "^  ([A-Za-z0-9_/]+)")
        set(entry "${suite}.${CMAKE_MATCH_1}")
        set(filter "${entry}")
      endif()
      if(entry)
        set(name "${XUT_FOLDER}/${entry}")
        string(APPEND script
          "add_test([==[${name}]==] \"${XUT_EXE}\" [==[--gtest_filter=${filter}]==] --gtest_color=no)\n"
          "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${XUT_WORKDIR}\" "
          "ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${XUT_TIMEOUT} LABELS ${exe_name})\n")
      endif()
    endforeach()
    file(WRITE "${XUT_SUITES_FILE}.tmp" "${script}")
  endif()
  file(RENAME "${XUT_SUITES_FILE}.tmp" "${XUT_SUITES_FILE}")
endif()
include("${XUT_SUITES_FILE}")
