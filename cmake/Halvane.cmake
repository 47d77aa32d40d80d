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
