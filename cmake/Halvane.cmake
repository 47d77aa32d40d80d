# Helpers that give every source folder the same shape:
#   src/<folder>/*.cpp      -> halvane_<folder>      (model code: no Qt Gui/Widgets)
#   src/<folder>/ui/*.cpp   -> halvane_<folder>_ui   (windows, views, dialogs)
#   tests/<folder>/test_*.cpp      -> the folder's model test program, linked to the model library
#   tests/<folder>/ui/test_*.cpp   -> its widget test program, linked to the UI library, Qt
#                                     offscreen platform
#   tests/<folder>/gl/test_*.cpp   -> its drawing test program, linked to the UI library, Qt xcb
#                                     platform on a private Xvfb (tools/with-xvfb.sh)
#   Each test program chooses its Qt platform itself (tests/support/ui/qt_test_main.cpp), so
#   DISPLAY, the locale and the working folder of the caller change nothing.

set(HALVANE_WARNINGS -Wall -Wextra)
# GCC 12 at -O3 (the Release build of ./run.sh, and of the benchmarks) warns
# inside the standard library and Eigen: std::string concatenation and copies
# (-Wrestrict, -Warray-bounds, -Wstringop-overflow, -Wstringop-overread), a
# moved std::optional of Eigen members (-Wmaybe-uninitialized) and vector
# storage (-Wfree-nonheap-object), all false alarms of that compiler. None of
# them points at our code; the test build, which gates every change, compiles
# at -O2 (its tests at -O1) and keeps all six.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  foreach(flag -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
               -Wno-maybe-uninitialized -Wno-free-nonheap-object)
    list(APPEND HALVANE_WARNINGS $<$<CONFIG:Release>:${flag}>)
  endforeach()
endif()
if(HALVANE_SHARED_LIBS)
  set(HALVANE_LIBRARY_TYPE SHARED)
else()
  set(HALVANE_LIBRARY_TYPE STATIC)
endif()

# halvane_folder(<folder> [DEPENDS libs...] [UI_DEPENDS libs...])
function(halvane_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  set(lib halvane_${folder})
  file(GLOB model_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(model_sources)
    add_library(${lib} ${HALVANE_LIBRARY_TYPE} ${model_sources})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${lib} PRIVATE ${HALVANE_WARNINGS})
    target_link_libraries(${lib} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${lib} INTERFACE ${ARG_DEPENDS})
  endif()

  file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h
                                           ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)
  if(ui_sources)
    add_library(${lib}_ui ${HALVANE_LIBRARY_TYPE} ${ui_sources})
    set_target_properties(${lib}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
    # A configure run (a source file was added or removed) makes the moc step
    # scan the headers again; otherwise an incremental build can miss the
    # meta-object code of a newly added header.
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${lib}_ui_autogen/timestamp)
    target_compile_options(${lib}_ui PRIVATE ${HALVANE_WARNINGS})
    target_link_libraries(${lib}_ui PUBLIC ${lib} ${ARG_UI_DEPENDS}
                          Qt6::Core Qt6::Gui Qt6::Widgets)
  endif()
endfunction()

# Test code: the test programs, their support libraries and the validation
# program. Qt's interface compiles its users with -fPIC; all test code is, so
# that one precompiled header (made with the same flags) serves every program
# of a kind.
function(halvane_test_code target)
  target_compile_options(${target} PRIVATE ${HALVANE_WARNINGS} -fPIC ${HALVANE_TEST_CODE_OPTIMISATION})
  target_compile_definitions(${target} PRIVATE HALVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()

# Every test source gets tests/support/floating_compare.h first: exact compares
# of floating-point values do not compile there (see the header). With
# precompiled headers it is the first header of the kind's precompiled set
# (tests/support/CMakeLists.txt: model, or qt for widget and drawing tests),
# which then comes first on the command line; without, it is forced in.
function(halvane_test_headers target kind)
  halvane_test_code(${target})
  if(HALVANE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM halvane_test_headers_${kind})
  else()
    target_compile_options(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/floating_compare.h>")
  endif()
endfunction()

# Test programs: one per folder and kind, so that a few hundred test files make
# a few dozen programs to link. CTest still lists every test by its GoogleTest
# name, and ctest runs each in a process of its own.
#   tests/<folder>/test_*.cpp      -> <folder>_tests     (label model)
#   tests/<folder>/ui/test_*.cpp   -> <folder>_ui_tests  (label ui)
#   tests/<folder>/gl/test_*.cpp   -> <folder>_gl_tests  (label gl)
# A file that needs a process set up for it alone -- its own main(), a global
# test environment, environment variables set before the application object
# exists -- is named under OWN_PROGRAM (its path below the folder) and makes
# a program of its own, named as the file: <folder>[_<kind>]_<file name>.
# A file holding main(), a global test environment or an environment variable
# set at file scope (a statement from the first column) and not so named stops
# the configure run. A definition that only some files need is set on those
# files (set_source_files_properties in the folder's CMakeLists.txt).
#
# CTest starts the costliest tests first, by the times it recorded in the
# build folder; a fresh build folder has none and would run the tests in the
# order they are declared, leaving the longest -- the drawing tests of the
# application, declared last -- to run nearly alone at the end. The programs
# named under FIRST (by target name) have their tests started first there.
#
# halvane_tests(<folder> [OWN_PROGRAM files...] [FIRST programs...])
function(halvane_tests folder)
  cmake_parse_arguments(ARG "" "" "OWN_PROGRAM;FIRST" ${ARGN})
  set(first_programs ${ARG_FIRST})
  set(own "")
  foreach(file IN LISTS ARG_OWN_PROGRAM)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "halvane_tests(${folder}): OWN_PROGRAM ${file} does not exist")
    endif()
    list(APPEND own ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  foreach(kind model ui gl)
    if(kind STREQUAL "model")
      file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
      set(prefix ${folder})
    else()
      file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${kind}/test_*.cpp)
      set(prefix ${folder}_${kind})
    endif()
    set(shared "")
    foreach(src IN LISTS sources)
      if(src IN_LIST own)
        get_filename_component(name ${src} NAME_WE)
        _halvane_test_program(${prefix}_${name} ${kind} ${folder} ${src})
      else()
        _halvane_check_shared_test_source(${src})
        list(APPEND shared ${src})
      endif()
    endforeach()
    if(shared)
      _halvane_test_program(${prefix}_tests ${kind} ${folder} ${shared})
    endif()
  endforeach()
endfunction()

# A file that would change the process of every test beside it in a shared
# program.
function(_halvane_check_shared_test_source src)
  file(STRINGS ${src} found REGEX "^(int|auto)[ \t]+main[ \t]*\\(|AddGlobalTestEnvironment|^[^ \t/#].*(setenv|qputenv)[ \t]*\\(")
  if(found)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${src})
    message(FATAL_ERROR "${name} has its own main(), a global test environment or an environment variable "
                        "set at file scope, which would hold for every test of the program it shares: name it "
                        "under OWN_PROGRAM in halvane_tests().")
  endif()
endfunction()

# _halvane_test_program(<target> <model|ui|gl> <folder> <sources...>)
function(_halvane_test_program target kind folder)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${folder})
  target_link_libraries(${target} PRIVATE halvane_test_support GTest::gtest GTest::gmock)
  # Sanitizer defaults live in the programs themselves (sanitizer_options.cpp)
  # and the Qt platform in the Qt test main, so a test behaves the same run
  # through ctest or directly. Discovery lists the tests when ctest starts; a
  # sanitised program on a loaded machine may take more than a few seconds.
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  set(cost 0)
  if(target IN_LIST first_programs)
    set(cost ${HALVANE_FIRST_TEST_COST})
  endif()
  if(kind STREQUAL "model")
    target_link_libraries(${target} PRIVATE halvane_${folder} halvane_sanitizer_options GTest::gtest_main)
    halvane_test_headers(${target} model)
    gtest_discover_tests(${target} ${discovery} PROPERTIES LABELS model COST ${cost})
  elseif(kind STREQUAL "ui")
    target_link_libraries(${target} PRIVATE halvane_${folder}_ui Qt6::Test halvane_sanitizer_options
                          halvane_test_support_ui)
    halvane_test_headers(${target} qt)
    gtest_discover_tests(${target} ${discovery} PROPERTIES LABELS ui COST ${cost})
  else()
    # The OpenGL driver is unloaded before the leak check runs, so its
    # process-wide allocations show up as leaks of an unknown module that no
    # suppression can name: drawing tests check memory errors only.
    target_link_libraries(${target} PRIVATE halvane_${folder}_ui Qt6::Test halvane_sanitizer_options_drawing
                          halvane_test_support_gl)
    halvane_test_headers(${target} qt)
    # Each test (and the listing of them) runs against a private X server; its
    # display number is chosen by the server itself, so parallel tests never
    # collide.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh)
    gtest_discover_tests(${target} ${discovery} PROPERTIES LABELS gl COST ${cost})
  endif()
endfunction()

# Start-up costs of the tests named to run first in a fresh build folder
# (halvane_tests FIRST, the validation cases, the benchmarks' smoke runs); the other
# tests have 0.
set(HALVANE_FIRST_TEST_COST 1000)
set(HALVANE_SMOKE_TEST_COST 100)
set(HALVANE_VALIDATION_TEST_COST 500)

# halvane_benchmark(<name> LIBS ...): the program built from <name>.cpp, with
# the benchmarks' main (bench/bench_main.cpp: the exit status says whether
# every benchmark ran). With the tests, CTest runs it once at its smallest size
# (tools/bench-smoke.sh, label bench_smoke) without a display, and a program
# named under DRAWING a second time on a private X server.
function(halvane_benchmark name)
  cmake_parse_arguments(ARG "DRAWING" "" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_options(${name} PRIVATE ${HALVANE_WARNINGS} ${HALVANE_TEST_CODE_OPTIMISATION})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} halvane_bench_main benchmark::benchmark)
  if(HALVANE_TESTS)
    set(smoke_tests bench_smoke_${name})
    add_test(NAME bench_smoke_${name}
             COMMAND env -u DISPLAY ${PROJECT_SOURCE_DIR}/tools/bench-smoke.sh $<TARGET_FILE:${name}>)
    if(ARG_DRAWING)
      list(APPEND smoke_tests bench_smoke_${name}_display)
      add_test(NAME bench_smoke_${name}_display
               COMMAND ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh ${PROJECT_SOURCE_DIR}/tools/bench-smoke.sh
                       $<TARGET_FILE:${name}>)
    endif()
    # Memory errors and undefined behaviour end the run; leaks are the tests' concern.
    # The smoke runs are declared after the tests and last several seconds
    # each: started early, beside the drawing tests (see halvane_tests).
    set_tests_properties(${smoke_tests} PROPERTIES LABELS bench_smoke COST ${HALVANE_SMOKE_TEST_COST}
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
endfunction()

# Model code stays free of Qt Gui and Widgets. At the end of the configure run
# every model library -- each halvane_* library declared under src/ that is not
# a _ui library, however it was declared -- is followed through its link
# libraries, directly and transitively; one that reaches Qt Gui or Widgets
# stops the configure run, naming the chain.
function(_halvane_directory_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _halvane_directory_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(halvane_check_model_libraries dir)
  _halvane_directory_targets(${dir} targets)
  foreach(lib IN LISTS targets)
    get_target_property(type ${lib} TYPE)
    if(NOT lib MATCHES "^halvane_" OR lib MATCHES "_ui$" OR NOT type MATCHES "LIBRARY$")
      continue()
    endif()
    # Depth-first over chains "a>b>c"; the last name is the target to open.
    set(chains ${lib})
    set(seen ${lib})
    while(chains)
      list(POP_BACK chains chain)
      string(REGEX REPLACE "^.*>" "" target "${chain}")
      set(links "")
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES ALIASED_TARGET)
        get_target_property(value ${target} ${property})
        if(value)
          list(APPEND links "${value}")
        endif()
      endforeach()
      # Names and paths inside generator expressions count too, whatever
      # their condition.
      string(REGEX MATCHALL "[A-Za-z0-9_.+/-]+(::[A-Za-z0-9_.+/-]+)*" names "${links}")
      foreach(name IN LISTS names)
        if(name MATCHES "^Qt[0-9]*::(Gui|Widgets)" OR name MATCHES "(^|/)libQt[0-9]*(Gui|Widgets)[.]")
          string(REPLACE ">" " -> " chain "${chain}>${name}")
          message(FATAL_ERROR "${lib} is model code but links Qt Gui or Widgets: ${chain}.\n"
                  "Model libraries are plain C++ (Qt Core at most); code that needs Qt Gui or "
                  "Widgets belongs in the folder's ui/ library.")
        endif()
        if(name MATCHES "^Qt[0-9]*::" AND NOT TARGET ${name})
          message(FATAL_ERROR "${lib} links ${name}, which the check of model libraries cannot "
                  "follow: find Qt packages in the top-level CMakeLists.txt.")
        endif()
        if(TARGET ${name} AND NOT name IN_LIST seen)
          list(APPEND seen ${name})
          list(APPEND chains "${chain}>${name}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL halvane_check_model_libraries ${PROJECT_SOURCE_DIR}/src)
