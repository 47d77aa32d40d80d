# Helpers that give every source folder the same shape:
#   src/<folder>/*.cpp      -> halvane_<folder>      (model code: no Qt Gui/Widgets)
#   src/<folder>/ui/*.cpp   -> halvane_<folder>_ui   (windows, views, dialogs)
#   tests/<folder>/test_*.cpp      -> one test program each, linked to the model library
#   tests/<folder>/ui/test_*.cpp   -> linked to the UI library, Qt offscreen platform
#   tests/<folder>/gl/test_*.cpp   -> linked to the UI library, Qt xcb platform on a private
#                                     Xvfb (tools/with-xvfb.sh)
#   Each test program chooses its Qt platform itself (tests/support/ui/qt_test_main.cpp), so
#   DISPLAY, the locale and the working folder of the caller change nothing.

set(HALVANE_WARNINGS -Wall -Wextra)

# halvane_folder(<folder> [DEPENDS libs...] [UI_DEPENDS libs...])
function(halvane_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  set(lib halvane_${folder})
  file(GLOB model_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(model_sources)
    add_library(${lib} STATIC ${model_sources})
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
    add_library(${lib}_ui STATIC ${ui_sources})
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

# halvane_tests(<folder> [EXTRA libs...]): one program per test file.
function(halvane_tests folder)
  cmake_parse_arguments(ARG "" "" "EXTRA" ${ARGN})
  file(GLOB model_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB ui_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/test_*.cpp)
  file(GLOB gl_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gl/test_*.cpp)
  foreach(src IN LISTS model_tests ui_tests gl_tests)
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(kind ${dir} NAME)
    if(kind STREQUAL "ui" OR kind STREQUAL "gl")
      set(target ${folder}_${kind}_${name})
      set(libs halvane_${folder}_ui Qt6::Test)
    else()
      set(kind "model")
      set(target ${folder}_${name})
      set(libs halvane_${folder})
    endif()
    add_executable(${target} ${src} ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${folder})
    target_compile_options(${target} PRIVATE ${HALVANE_WARNINGS})
    target_compile_definitions(${target} PRIVATE HALVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${libs} ${ARG_EXTRA} halvane_test_support
                          GTest::gtest GTest::gmock)
    # Sanitizer defaults live in the programs themselves (sanitizer_options.cpp)
    # and the Qt platform in the Qt test main, so a test behaves the same run
    # through ctest or directly.
    if(kind STREQUAL "ui")
      target_link_libraries(${target} PRIVATE halvane_test_support_ui)
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ui)
    elseif(kind STREQUAL "gl")
      target_link_libraries(${target} PRIVATE halvane_test_support_gl)
      # One private X server for the whole program; its display number is
      # chosen by the server itself, so parallel tests never collide.
      add_test(NAME ${target}
               COMMAND ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh $<TARGET_FILE:${target}>)
      # The OpenGL driver is unloaded before the leak check runs, so its
      # process-wide allocations show up as leaks of an unknown module that
      # no suppression can name: drawing tests check memory errors only.
      target_compile_definitions(${target} PRIVATE HALVANE_NO_LEAK_CHECK)
      set_tests_properties(${target} PROPERTIES LABELS gl)
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS model)
    endif()
  endforeach()
endfunction()

# halvane_benchmark(<name> LIBS ...): the program built from <name>.cpp.
function(halvane_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_options(${name} PRIVATE ${HALVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
